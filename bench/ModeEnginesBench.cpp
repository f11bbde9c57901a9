// Cost of the mode and shape engines on their own, driven the way the band loop drives them:
// per-block set-up, then channel 0 and channel 1 for every sample. Per engine per block, a mixed
// scene, and the worst case of twenty FFT bands at the largest frame, with the worst single block
// as a share of its real-time budget.
#include "processor/dsp/BrownianFilter.h"
#include "processor/dsp/FreqShifter.h"
#include "processor/dsp/RunawayResonator.h"
#include "processor/dsp/ShepVoices.h"
#include "processor/dsp/SpectralBand.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

enum class Engine
{
    freqShift,
    shep,
    fft11,
    fft14,
    brownian,
    runaway
};

struct Runner
{
    virtual ~Runner() = default;
    virtual void setUp() noexcept = 0;
    virtual float processSample (float x, int channel) noexcept = 0;
};

template <typename E, typename SetUp>
struct RunnerOf final : Runner
{
    E engine;
    SetUp setUpFn;

    explicit RunnerOf (SetUp s) : setUpFn (s) {}
    void setUp() noexcept override { setUpFn (engine); }
    float processSample (float x, int channel) noexcept override { return engine.processSample (x, channel); }
};

template <typename E, typename Prepare, typename SetUp>
std::unique_ptr<Runner> make (Prepare prepare, SetUp setUp)
{
    auto r = std::make_unique<RunnerOf<E, SetUp>> (setUp);
    prepare (r->engine);
    return r;
}

/** `stagger` is the FFT bands' frame-stagger index (the band slot in the processor). */
std::unique_ptr<Runner> makeEngine (Engine kind, int stagger)
{
    using namespace vesk;
    switch (kind)
    {
        case Engine::freqShift:
            return make<FreqShifter> ([] (auto& e) { e.prepare (rate); },
                                      [] (auto& e) { e.setTargets (1000.0f, 1.0f, 150.0f, false); });
        case Engine::shep:
            return make<ShepVoices> ([] (auto& e) { e.prepare (rate); }, [] (auto& e) { e.setTargets (1500.0f, 1.0f, 0.5f); });
        case Engine::fft11:
        case Engine::fft14:
        {
            // The widest band (16 kHz) with the rank threshold: the dearest frames there are.
            const int order = kind == Engine::fft11 ? 11 : 14;
            return make<SpectralBand> ([stagger] (auto& e) { e.prepare (rate, stagger); },
                                       [order] (auto& e) { e.setTargets (8000.0f, 0.3f, 0.5f, 1.5f, order); });
        }
        case Engine::brownian:
            return make<BrownianFilter> ([stagger] (auto& e) { e.prepare (rate, BrownianFilter::seedForSlot (stagger)); },
                                         [] (auto& e) { e.setTargets (800.0f, 1.0f, 0.5f, 0.5f); });
        case Engine::runaway:
            return make<RunawayResonator> ([] (auto& e) { e.prepare (rate); },
                                           [] (auto& e) { e.setTargets (600.0f, 6.0f, 0.5f, 1.0f); });
    }
    return nullptr;
}

double threadCpuSeconds() noexcept
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

std::vector<float> benchNoise (int n, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = 0.5f * (2.0f * random.nextFloat() - 1.0f);
    return x;
}

/** One block of every band on a stereo input, summed into `out`. */
void renderBlock (std::vector<std::unique_ptr<Runner>>& bands, const std::vector<float> (&in)[2], std::vector<float> (&out)[2],
                  size_t start, int block)
{
    for (auto& band : bands)
    {
        band->setUp();
        for (int n = 0; n < block; ++n)
            for (int c = 0; c < 2; ++c)
                out[c][(size_t) n] += band->processSample (in[c][start + (size_t) n], c);
    }
}

/** Cost of one engine per stereo block; realtime_x is audio time over CPU time. */
void BM_EngineBlock (benchmark::State& state)
{
    const auto kind = (Engine) state.range (0);
    const int block = (int) state.range (1);
    std::vector<std::unique_ptr<Runner>> bands;
    bands.push_back (makeEngine (kind, 0));
    const int inputLength = 1 << 16;
    const std::vector<float> in[2] { benchNoise (inputLength, 1), benchNoise (inputLength, 2) };
    std::vector<float> out[2] { std::vector<float> ((size_t) block), std::vector<float> ((size_t) block) };
    size_t start = 0;
    for (auto _ : state)
    {
        renderBlock (bands, in, out, start, block);
        start = (start + (size_t) block) % (size_t) (inputLength - block);
        benchmark::DoNotOptimize (out[0].data());
    }
    state.counters["realtime_x"] =
        benchmark::Counter ((double) block / rate * (double) state.iterations(), benchmark::Counter::kIsRate);
}

void engineArgs (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "engine", "block" });
    for (int e = 0; e <= (int) Engine::runaway; ++e)
        for (const int block : { 64, 512 })
            b->Args ({ e, block });
}
BENCHMARK (BM_EngineBlock)->Apply (engineArgs)->Unit (benchmark::kMicrosecond);

enum class Scene
{
    mixed, // 4 Freq Shift, 4 Shep, 4 FFT at order 11, 2 Brownian, 2 Runaway Res
    fft14Staggered, // 20 FFT bands at order 14, frames staggered by band slot
    fft14Aligned // the same with every band at stagger index 0, for comparison
};

/** Ten seconds of a scene in blocks; reports the real-time factor and the worst and mean single
    block as a share of the block's real-time budget. */
void BM_Scene (benchmark::State& state)
{
    const auto scene = (Scene) state.range (0);
    const int block = (int) state.range (1);

    const auto prepareStart = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Runner>> bands;
    int slot = 0;
    auto add = [&] (Engine kind, int count)
    {
        for (int i = 0; i < count; ++i, ++slot)
            bands.push_back (makeEngine (kind, scene == Scene::fft14Aligned ? 0 : slot));
    };
    if (scene == Scene::mixed)
    {
        add (Engine::freqShift, 4);
        add (Engine::shep, 4);
        add (Engine::fft11, 4);
        add (Engine::brownian, 2);
        add (Engine::runaway, 2);
    }
    else
    {
        add (Engine::fft14, 20);
    }
    const double prepareMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - prepareStart).count();

    const int blocks = (int) (10.0 * rate) / block;
    const int inputLength = blocks * block;
    const std::vector<float> in[2] { benchNoise (inputLength, 3), benchNoise (inputLength, 4) };
    std::vector<float> out[2] { std::vector<float> ((size_t) block), std::vector<float> ((size_t) block) };
    const double budgetSeconds = block / rate;
    std::vector<double> blockSeconds, blockCpuSeconds;
    blockSeconds.reserve ((size_t) blocks);
    blockCpuSeconds.reserve ((size_t) blocks);
    for (auto _ : state)
    {
        blockSeconds.clear();
        blockCpuSeconds.clear();
        for (int b = 0; b < blocks; ++b)
        {
            const auto t0 = std::chrono::steady_clock::now();
            const double cpu0 = threadCpuSeconds();
            renderBlock (bands, in, out, (size_t) b * (size_t) block, block);
            blockCpuSeconds.push_back (threadCpuSeconds() - cpu0);
            blockSeconds.push_back (std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count());
            benchmark::DoNotOptimize (out[0].data());
        }
    }
    double total = 0.0;
    for (const double t : blockSeconds)
        total += t;
    // The first block after preparing runs on cold caches and is shown on its own; the worst and
    // the 99.9th percentile are over the blocks after it. The thread's own CPU time shows the
    // dearest block without the odd pre-emption by a busy system, which wall-clock time includes.
    const double first = blockSeconds.front();
    std::sort (blockSeconds.begin() + 1, blockSeconds.end());
    const double p999 = blockSeconds[1 + (size_t) (0.999 * (double) (blockSeconds.size() - 2))];
    state.counters["realtime_x"] = (double) blocks * budgetSeconds / total;
    state.counters["first_block_share"] = first / budgetSeconds;
    state.counters["worst_block_share"] = blockSeconds.back() / budgetSeconds;
    state.counters["worst_block_cpu_share"] =
        *std::max_element (blockCpuSeconds.begin() + 1, blockCpuSeconds.end()) / budgetSeconds;
    state.counters["p999_block_share"] = p999 / budgetSeconds;
    state.counters["mean_block_share"] = total / (double) blocks / budgetSeconds;
    state.counters["prepare_ms"] = prepareMs;
}
BENCHMARK (BM_Scene)
    ->ArgNames ({ "scene", "block" })
    ->ArgsProduct ({ { (int) Scene::mixed, (int) Scene::fft14Staggered, (int) Scene::fft14Aligned }, { 64, 512 } })
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
} // namespace
