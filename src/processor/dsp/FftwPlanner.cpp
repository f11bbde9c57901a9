#include "processor/dsp/FftwPlanner.h"

#include "processor/dsp/FftwBuffer.h"
#include "processor/dsp/RealFft.h"

#include <array>
#include <bit>
#include <stdexcept>

// Part of FFTW's API since 3.3.5 (both precisions share the hook type), though fftw3.h does not
// declare them.
extern "C" void fftwf_set_planner_hooks (void (*before)(), void (*after)());
extern "C" void fftw_set_planner_hooks (void (*before)(), void (*after)());

namespace vesk
{
namespace
{
constexpr int maxLog2 = 24;

void lockPlanner()
{
    FftwPlanner::lock().lock();
}
void unlockPlanner()
{
    FftwPlanner::lock().unlock();
}

struct PlannerHooks
{
    PlannerHooks()
    {
        FftwPlanner::lock(); // constructed first, so it outlives the hooks
        fftwf_set_planner_hooks (lockPlanner, unlockPlanner);
        fftw_set_planner_hooks (lockPlanner, unlockPlanner);
    }

    // A module that is unloaded must not leave FFTW calling into its unmapped code.
    ~PlannerHooks()
    {
        fftwf_set_planner_hooks (nullptr, nullptr);
        fftw_set_planner_hooks (nullptr, nullptr);
    }
};

[[maybe_unused]] const bool hooksInstalledAtLoad = (FftwPlanner::installPlannerLock(), true);

fftwf_plan checked (fftwf_plan plan)
{
    if (plan == nullptr)
        throw std::runtime_error ("FFTW could not plan an unbuffered real transform");
    return plan;
}

int log2Of (int n)
{
    if (n < 2 || n > (1 << maxLog2) || ! std::has_single_bit ((unsigned) n))
        throw std::invalid_argument ("FFT size must be a power of two");
    return std::countr_zero ((unsigned) n);
}

FftwPlanner::Plans makeInterleaved (int n)
{
    FftwBuffer signal ((std::size_t) n), spectrum ((std::size_t) (2 * (n / 2 + 1)));
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.get());
    return { checked (fftwf_plan_dft_r2c_1d (n, signal.get(), bins, FftwPlanner::planFlags)),
             checked (fftwf_plan_dft_c2r_1d (n, bins, signal.get(), FftwPlanner::planFlags)) };
}

template <typename Make>
const FftwPlanner::Plans& cached (std::array<FftwPlanner::Plans, maxLog2 + 1>& cache, int n, Make make)
{
    FftwPlanner::installPlannerLock();
    const std::lock_guard lock (FftwPlanner::lock());
    auto& plans = cache[(size_t) log2Of (n)];
    if (plans.forward == nullptr)
        plans = make (n);
    return plans;
}
} // namespace

std::recursive_mutex& FftwPlanner::lock() noexcept
{
    static std::recursive_mutex mutex;
    return mutex;
}

void FftwPlanner::installPlannerLock()
{
    static PlannerHooks hooks;
}

// Plans live as long as the program: an engine may run on them until its very end.
const FftwPlanner::Plans& FftwPlanner::interleaved (int n)
{
    static std::array<Plans, maxLog2 + 1> cache;
    return cached (cache, n, makeInterleaved);
}

const RealFft& FftwPlanner::real (int n)
{
    static std::array<const RealFft*, maxLog2 + 1> cache {};
    installPlannerLock();
    const std::lock_guard lock (FftwPlanner::lock());
    auto& fft = cache[(size_t) log2Of (n)];
    if (fft == nullptr)
        fft = new RealFft (n); // never freed, as the plans above
    return *fft;
}
} // namespace vesk
