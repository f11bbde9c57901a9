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

    The spectrum is packed and split, n floats: the real parts of bins 0 .. n / 2 - 1, then their
    imaginary parts, except that the first bin's imaginary part (always zero) holds the last bin's
    real part. Products of spectra are then plain vector arithmetic, bin by bin, with only those
    two ends to treat apart. Both directions are unscaled (inverse (forward (x)) is n x). Arrays
    come from FftwBuffer (the plans are made for its alignment). Made through FftwPlanner::real(),
    once per size; running one is thread-safe. */
class RealFft
{
public:
    /** Plans (under FftwPlanner's lock) and allocates: never on the audio thread. */
    explicit RealFft (int n);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getSize() const noexcept { return size; }

    /** signal, spectrum and scratch: n floats each, three different arrays. No allocation. */
    void forward (const float* signal, float* spectrum, float* scratch) const noexcept;

    /** spectrum, scratch and signal: n floats each; the signal may overwrite the spectrum, the
        scratch is apart from both. No allocation. */
    void inverse (const float* spectrum, float* scratch, float* signal) const noexcept;

private:
    int size;
    int twiddleStride = 0;
    fftwf_plan forwardPlan = nullptr, inversePlan = nullptr;
    FftwBuffer twiddles; // e^(-2 pi i k / n) for k <= n / 4: real parts, then imaginary parts
};
} // namespace vesk
