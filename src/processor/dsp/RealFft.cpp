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

// Four interleaved complex values at a time: bins k.. k + 3 and their mirrors m - k - 3.. m - k.
constexpr Indices8 reversed { 6, 7, 4, 5, 2, 3, 0, 1 }, realParts { 0, 0, 2, 2, 4, 4, 6, 6 },
    imaginaryParts { 1, 1, 3, 3, 5, 5, 7, 7 }, swapped { 1, 0, 3, 2, 5, 4, 7, 6 };
constexpr Floats8 conjugateSigns { 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f };
constexpr Floats8 productSigns { -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f };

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

inline Floats8 multiply (Floats8 x, Floats8 y) noexcept
{
    // (xr + i xi)(yr + i yi) = xr (yr, yi) + xi (-yi, yr)
    return __builtin_shuffle (x, realParts) * y + __builtin_shuffle (x, imaginaryParts) * __builtin_shuffle (y, swapped) * productSigns;
}

/** i x; its conjugate sign flipped, -i x. */
inline Floats8 timesI (Floats8 x) noexcept
{
    return __builtin_shuffle (x, swapped) * productSigns;
}

struct Complex
{
    float re, im;
};

inline Complex at (const float* p, int k) noexcept
{
    return { p[2 * k], p[2 * k + 1] };
}

inline void put (float* p, int k, Complex c) noexcept
{
    p[2 * k] = c.re;
    p[2 * k + 1] = c.im;
}

/** The spectrum of n = 2m real samples from the m-point spectrum z of the samples taken as m
    complex values, in place: bin k and bin m - k come from z's bins k and m - k. */
__attribute__ ((target_clones ("arch=x86-64-v3", "default"))) void splitSpectrum (float* __restrict x, const float* __restrict w,
                                                                                 int m) noexcept
{
    const int half = m / 2;
    const float re0 = x[0], im0 = x[1];
    put (x, 0, { re0 + im0, 0.0f });
    put (x, m, { re0 - im0, 0.0f });
    int k = 1;
    for (; k + 3 < half; k += 4)
    {
        const int j = m - k - 3;
        const Floats8 a = load (x + 2 * k), b = __builtin_shuffle (load (x + 2 * j), reversed) * conjugateSigns;
        // Even samples' spectrum (a + b) / 2, odd samples' -i (a - b) / 2, turned by the twiddle.
        const Floats8 even = (a + b) * 0.5f;
        const Floats8 odd = multiply (load (w + 2 * k), -timesI (a - b) * 0.5f);
        store (x + 2 * k, even + odd);
        store (x + 2 * j, __builtin_shuffle ((even - odd) * conjugateSigns, reversed));
    }
    for (; k < half; ++k)
    {
        const int j = m - k;
        const Complex a = at (x, k), zj = at (x, j);
        const Complex b { zj.re, -zj.im };
        const Complex even { 0.5f * (a.re + b.re), 0.5f * (a.im + b.im) };
        const Complex d { 0.5f * (a.im - b.im), -0.5f * (a.re - b.re) }; // -i (a - b) / 2
        const Complex t = at (w, k);
        const Complex odd { t.re * d.re - t.im * d.im, t.re * d.im + t.im * d.re };
        put (x, k, { even.re + odd.re, even.im + odd.im });
        put (x, j, { even.re - odd.re, odd.im - even.im });
    }
    // Its own mirror: the twiddle is -i.
    put (x, half, { x[2 * half], -x[2 * half + 1] });
}

/** The inverse of splitSpectrum, in place, scaled by two so that the m-point inverse that follows
    gives what an n-point real inverse would. */
__attribute__ ((target_clones ("arch=x86-64-v3", "default"))) void joinSpectrum (float* __restrict x, const float* __restrict w,
                                                                                int m) noexcept
{
    const int half = m / 2;
    const float first = x[0], last = x[2 * m];
    put (x, 0, { first + last, first - last });
    int k = 1;
    for (; k + 3 < half; k += 4)
    {
        const int j = m - k - 3;
        const Floats8 a = load (x + 2 * k), b = __builtin_shuffle (load (x + 2 * j), reversed) * conjugateSigns;
        const Floats8 sum = a + b;
        const Floats8 turned = timesI (multiply (load (w + 2 * k) * conjugateSigns, a - b));
        store (x + 2 * k, sum + turned);
        store (x + 2 * j, __builtin_shuffle ((sum - turned) * conjugateSigns, reversed));
    }
    for (; k < half; ++k)
    {
        const int j = m - k;
        const Complex a = at (x, k), xj = at (x, j);
        const Complex b { xj.re, -xj.im };
        const Complex sum { a.re + b.re, a.im + b.im }, d { a.re - b.re, a.im - b.im };
        const Complex t = at (w, k);
        const Complex p { t.re * d.re + t.im * d.im, t.re * d.im - t.im * d.re }; // conj (t) d
        const Complex turned { -p.im, p.re };
        put (x, k, { sum.re + turned.re, sum.im + turned.im });
        put (x, j, { sum.re - turned.re, turned.im - sum.im });
    }
    put (x, half, { 2.0f * x[2 * half], -2.0f * x[2 * half + 1] });
}
} // namespace

RealFft::RealFft (int n) : size (n)
{
    if (n < 4 || ! std::has_single_bit ((unsigned) n))
        throw std::invalid_argument ("real FFT size must be a power of two of at least 4");

    const int m = n / 2;
    twiddles.allocate ((size_t) FftwBuffer::alignedStride (2 * (m / 2 + 1)));
    for (int k = 0; k <= m / 2; ++k)
    {
        const double angle = -2.0 * std::numbers::pi * k / n;
        twiddles.get()[2 * k] = (float) std::cos (angle);
        twiddles.get()[2 * k + 1] = (float) std::sin (angle);
    }

    FftwBuffer signal ((size_t) n), spectrum ((size_t) (n + 2));
    auto* time = reinterpret_cast<fftwf_complex*> (signal.get());
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.get());
    FftwPlanner::installPlannerLock();
    const std::lock_guard lock (FftwPlanner::lock());
    forwardPlan = fftwf_plan_dft_1d (m, time, bins, FFTW_FORWARD, FftwPlanner::planFlags);
    inversePlan = fftwf_plan_dft_1d (m, bins, time, FFTW_BACKWARD, FftwPlanner::planFlags);
    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::runtime_error ("FFTW could not plan an unbuffered complex transform");
}

RealFft::~RealFft()
{
    const std::lock_guard lock (FftwPlanner::lock());
    fftwf_destroy_plan (forwardPlan);
    fftwf_destroy_plan (inversePlan);
}

void RealFft::forward (const float* signal, float* spectrum) const noexcept
{
    // Out of place, FFTW leaves the input as it was.
    fftwf_execute_dft (forwardPlan, reinterpret_cast<fftwf_complex*> (const_cast<float*> (signal)),
                       reinterpret_cast<fftwf_complex*> (spectrum));
    splitSpectrum (spectrum, twiddles.get(), size / 2);
}

void RealFft::inverse (float* spectrum, float* signal) const noexcept
{
    joinSpectrum (spectrum, twiddles.get(), size / 2);
    fftwf_execute_dft (inversePlan, reinterpret_cast<fftwf_complex*> (spectrum), reinterpret_cast<fftwf_complex*> (signal));
}
} // namespace vesk
