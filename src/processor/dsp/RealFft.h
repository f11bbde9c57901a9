#pragma once

#include "processor/dsp/FftwBuffer.h"

#include <fftw3.h>

namespace vesk
{
/** A real FFT of a power-of-two size n, computed as a complex FFT of n / 2 points (FFTW, never
    buffered, so it allocates nothing when run) and one pass that splits the half-size spectrum
    into the real signal's. FFTW's complex transforms run on its vector kernels even from an
    estimated plan, where its real ones do not: this is about twice as fast, with plans that are
    cheap to make and the same in every run.

    The spectrum is FFTW's r2c layout: n / 2 + 1 interleaved complex bins. Both directions are
    unscaled (inverse (forward (x)) is n x). Arrays come from FftwBuffer (the plans are made for
    its alignment) and a transform never runs in place. Made through FftwPlanner::real(), once per
    size; running one is thread-safe. */
class RealFft
{
public:
    /** Plans (under FftwPlanner's lock) and allocates: never on the audio thread. */
    explicit RealFft (int n);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getSize() const noexcept { return size; }

    /** signal: n floats; spectrum: n + 2 floats. No allocation. */
    void forward (const float* signal, float* spectrum) const noexcept;

    /** spectrum: n + 2 floats, used as scratch (its contents are lost); signal: n floats. The
        imaginary parts of the first and last bin are ignored. No allocation. */
    void inverse (float* spectrum, float* signal) const noexcept;

private:
    int size;
    fftwf_plan forwardPlan = nullptr, inversePlan = nullptr;
    FftwBuffer twiddles; // e^(-2 pi i k / n) for k <= n / 4, interleaved
};
} // namespace vesk
