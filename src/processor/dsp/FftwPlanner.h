#pragma once

#include <fftw3.h>

#include <mutex>

namespace vesk
{
class RealFft;

/** The real FFTs the audio thread runs, as FFTW plans that can be executed without allocating.

    FFTW's buffered solvers allocate a scratch buffer on every execution, so these plans are made
    with FFTW_NO_BUFFERING and for out-of-place transforms only. Plans are made once per size and
    kind, kept for the life of the program, and executed on arrays of FftwBuffer's alignment.
    Executing a plan is thread-safe; making one is not, and FFTW's planner is global to the process:
    the planner lock below is installed as FFTW's planner hook, so that every planner call in the
    process (JUCE's FFT and the FIR designer's included) runs under it. */
class FftwPlanner
{
public:
    /** Out of place and never buffered: the solvers that FFTW_NO_BUFFERING excludes allocate a
        scratch buffer on every execution. FFTW_ESTIMATE keeps planning cheap, leaves the arrays
        untouched and makes the same plan in every run. */
    static constexpr unsigned planFlags = FFTW_ESTIMATE | FFTW_NO_BUFFERING;

    /** Forward (r2c) and inverse (c2r, unscaled) transforms of one size. */
    struct Plans
    {
        fftwf_plan forward = nullptr;
        fftwf_plan inverse = nullptr;
    };

    /** Real input, half spectrum as n/2 + 1 interleaved complex values. Run with
        fftwf_execute_dft_r2c / fftwf_execute_dft_c2r. Allocates and plans on first use of a size:
        never from the audio thread. */
    static const Plans& interleaved (int n);

    /** The faster real transform of one size (see RealFft), same layout and scale. Allocates and
        plans on first use of a size: never from the audio thread. */
    static const RealFft& real (int n);

    /** Held by every FFTW planner call in the process. Recursive: our own planning holds it
        across the planner call that takes it again through the hook. */
    static std::recursive_mutex& lock() noexcept;

    /** Makes sure the planner hooks are in place (they are installed when the program or module
        loads, and removed when it unloads). */
    static void installPlannerLock();
};
} // namespace vesk
