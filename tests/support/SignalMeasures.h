#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace vesk::test
{
/** Complex amplitude of the component at `freq` in x[from .. from + count), Hann-windowed so that
    neighbouring components a few bins away do not leak in. |result| is the peak amplitude of a
    sine, arg(result) its phase relative to a cosine starting at `from`. */
inline std::complex<double> toneAt (const std::vector<float>& x, double freq, double rate, size_t from, size_t count)
{
    const double twoPi = 6.283185307179586476925;
    std::complex<double> acc {};
    double windowSum = 0.0;
    for (size_t n = 0; n < count; ++n)
    {
        const double w = 0.5 - 0.5 * std::cos (twoPi * (double) n / (double) count);
        const double angle = twoPi * freq * (double) n / rate;
        acc += w * (double) x[from + n] * std::complex<double> (std::cos (angle), -std::sin (angle));
        windowSum += w;
    }
    return 2.0 * acc / windowSum;
}

/** Peak amplitude of the component at `freq` (see toneAt). */
inline double amplitudeOf (const std::vector<float>& x, double freq, double rate, size_t from, size_t count)
{
    return std::abs (toneAt (x, freq, rate, from, count));
}

inline double dbOf (double amplitude)
{
    return 20.0 * std::log10 (std::max (amplitude, 1.0e-30));
}

inline double rmsOf (const std::vector<float>& x, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t n = from; n < from + count; ++n)
        sum += (double) x[n] * (double) x[n];
    return std::sqrt (sum / (double) std::max<size_t> (count, 1));
}
} // namespace vesk::test
