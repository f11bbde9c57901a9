#include "processor/dsp/RealFft.h"

#include "processor/dsp/FftwPlanner.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

// The helpers below pass vectors by value; they are internal to this file, so the calling
// convention GCC warns about never reaches another translation unit.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vesk
{
namespace
{
using Floats8 = float __attribute__ ((vector_size (32)));
using Indices8 = int __attribute__ ((vector_size (32)));

// Eight bins at a time, k.. k + 7, with their mirrors m - k.. m - k - 7 (the same lanes in reverse).
constexpr Indices8 evenLanes { 0, 2, 4, 6, 8, 10, 12, 14 }, oddLanes { 1, 3, 5, 7, 9, 11, 13, 15 },
    evenLanesReversed { 14, 12, 10, 8, 6, 4, 2, 0 }, oddLanesReversed { 15, 13, 11, 9, 7, 5, 3, 1 },
    reversed { 7, 6, 5, 4, 3, 2, 1, 0 }, interleavedLow { 0, 8, 1, 9, 2, 10, 3, 11 },
    interleavedHigh { 4, 12, 5, 13, 6, 14, 7, 15 }, interleavedLowReversed { 7, 15, 6, 14, 5, 13, 4, 12 },
    interleavedHighReversed { 3, 11, 2, 10, 1, 9, 0, 8 };

inline Floats8 load (const float* p) noexcept
{
    Floats8 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store (float* p, Floats8 v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

/** The spectrum of n = 2m real samples, in the packed split layout, from the m-point spectrum z
    (interleaved) of the samples taken as m complex values: bins k and m - k come from z's bins k
    and m - k. With a = z[k] and b = conj z[m - k], the even samples' spectrum is (a + b) / 2 and
    the odd samples' -i (a - b) / 2, which the twiddle turns into place. */
__attribute__ ((target_clones ("arch=x86-64-v3", "default"))) void splitSpectrum (const float* __restrict z,
                                                                                  const float* __restrict twiddleRe,
                                                                                  const float* __restrict twiddleIm,
                                                                                  float* __restrict re, float* __restrict im,
                                                                                  int m) noexcept
{
    const int half = m / 2;
    re[0] = z[0] + z[1];
    im[0] = z[0] - z[1]; // the last bin's real part: both ends are real
    int k = 1;
    for (; k + 7 < half; k += 8)
    {
        const int j = m - k - 7;
        const Floats8 low = load (z + 2 * k), high = load (z + 2 * k + 8);
        const Floats8 mirrorLow = load (z + 2 * j), mirrorHigh = load (z + 2 * j + 8);
        const Floats8 ar = __builtin_shuffle (low, high, evenLanes), ai = __builtin_shuffle (low, high, oddLanes);
        const Floats8 br = __builtin_shuffle (mirrorLow, mirrorHigh, evenLanesReversed);
        const Floats8 bi = -__builtin_shuffle (mirrorLow, mirrorHigh, oddLanesReversed);
        const Floats8 er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
        const Floats8 dr = 0.5f * (ai - bi), di = 0.5f * (br - ar);
        const Floats8 tr = load (twiddleRe + k), ti = load (twiddleIm + k);
        const Floats8 odr = tr * dr - ti * di, odi = tr * di + ti * dr;
        store (re + k, er + odr);
        store (im + k, ei + odi);
        store (re + j, __builtin_shuffle (er - odr, reversed));
        store (im + j, __builtin_shuffle (odi - ei, reversed));
    }
    for (; k < half; ++k)
    {
        const int j = m - k;
        const float ar = z[2 * k], ai = z[2 * k + 1], br = z[2 * j], bi = -z[2 * j + 1];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai + bi);
        const float dr = 0.5f * (ai - bi), di = 0.5f * (br - ar);
        const float tr = twiddleRe[k], ti = twiddleIm[k];
        const float odr = tr * dr - ti * di, odi = tr * di + ti * dr;
        re[k] = er + odr;
        im[k] = ei + odi;
        re[j] = er - odr;
        im[j] = odi - ei;
    }
    // Its own mirror: the twiddle is -i.
    re[half] = z[2 * half];
    im[half] = -z[2 * half + 1];
}

/** The inverse of splitSpectrum, scaled by two so that the m-point inverse that follows gives
    what an n-point real inverse would: with a = x[k] and b = conj x[m - k], z[k] is
    (a + b) + i conj (w^k) (a - b). */
__attribute__ ((target_clones ("arch=x86-64-v3", "default"))) void joinSpectrum (const float* __restrict re,
                                                                                 const float* __restrict im,
                                                                                 const float* __restrict twiddleRe,
                                                                                 const float* __restrict twiddleIm,
                                                                                 float* __restrict z, int m) noexcept
{
    const int half = m / 2;
    z[0] = re[0] + im[0];
    z[1] = re[0] - im[0];
    int k = 1;
    for (; k + 7 < half; k += 8)
    {
        const int j = m - k - 7;
        const Floats8 ar = load (re + k), ai = load (im + k);
        const Floats8 br = __builtin_shuffle (load (re + j), reversed), bi = -__builtin_shuffle (load (im + j), reversed);
        const Floats8 sr = ar + br, si = ai + bi, dr = ar - br, di = ai - bi;
        const Floats8 tr = load (twiddleRe + k), ti = load (twiddleIm + k);
        const Floats8 pr = tr * dr + ti * di, pi = tr * di - ti * dr; // conj (w^k) (a - b)
        const Floats8 zr = sr - pi, zi = si + pr, mr = sr + pi, mi = pr - si;
        store (z + 2 * k, __builtin_shuffle (zr, zi, interleavedLow));
        store (z + 2 * k + 8, __builtin_shuffle (zr, zi, interleavedHigh));
        store (z + 2 * j, __builtin_shuffle (mr, mi, interleavedLowReversed));
        store (z + 2 * j + 8, __builtin_shuffle (mr, mi, interleavedHighReversed));
    }
    for (; k < half; ++k)
    {
        const int j = m - k;
        const float ar = re[k], ai = im[k], br = re[j], bi = -im[j];
        const float sr = ar + br, si = ai + bi, dr = ar - br, di = ai - bi;
        const float tr = twiddleRe[k], ti = twiddleIm[k];
        const float pr = tr * dr + ti * di, pi = tr * di - ti * dr;
        z[2 * k] = sr - pi;
        z[2 * k + 1] = si + pr;
        z[2 * j] = sr + pi;
        z[2 * j + 1] = pr - si;
    }
    z[2 * half] = 2.0f * re[half];
    z[2 * half + 1] = -2.0f * im[half];
}
} // namespace

RealFft::RealFft (int n) : size (n)
{
    if (n < 4 || ! std::has_single_bit ((unsigned) n))
        throw std::invalid_argument ("real FFT size must be a power of two of at least 4");

    const int half = n / 4;
    twiddleStride = FftwBuffer::alignedStride (half + 1);
    twiddles.allocate ((size_t) (2 * twiddleStride));
    for (int k = 0; k <= half; ++k)
    {
        const double angle = -2.0 * std::numbers::pi * k / n;
        twiddles.get()[k] = (float) std::cos (angle);
        twiddles.get()[twiddleStride + k] = (float) std::sin (angle);
    }

    FftwBuffer signal ((size_t) n), spectrum ((size_t) n);
    auto* time = reinterpret_cast<fftwf_complex*> (signal.get());
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.get());
    FftwPlanner::installPlannerLock();
    const std::lock_guard lock (FftwPlanner::lock());
    forwardPlan = fftwf_plan_dft_1d (n / 2, time, bins, FFTW_FORWARD, FftwPlanner::planFlags);
    inversePlan = fftwf_plan_dft_1d (n / 2, bins, time, FFTW_BACKWARD, FftwPlanner::planFlags);
    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::runtime_error ("FFTW could not plan an unbuffered complex transform");
}

RealFft::~RealFft()
{
    const std::lock_guard lock (FftwPlanner::lock());
    fftwf_destroy_plan (forwardPlan);
    fftwf_destroy_plan (inversePlan);
}

void RealFft::forward (const float* signal, float* spectrum, float* scratch) const noexcept
{
    // Out of place, FFTW leaves the input as it was.
    fftwf_execute_dft (forwardPlan, reinterpret_cast<fftwf_complex*> (const_cast<float*> (signal)),
                       reinterpret_cast<fftwf_complex*> (scratch));
    splitSpectrum (scratch, twiddles.get(), twiddles.get() + twiddleStride, spectrum, spectrum + size / 2, size / 2);
}

void RealFft::inverse (const float* spectrum, float* scratch, float* signal) const noexcept
{
    joinSpectrum (spectrum, spectrum + size / 2, twiddles.get(), twiddles.get() + twiddleStride, scratch, size / 2);
    fftwf_execute_dft (inversePlan, reinterpret_cast<fftwf_complex*> (scratch), reinterpret_cast<fftwf_complex*> (signal));
}
} // namespace vesk
