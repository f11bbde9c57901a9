#pragma once

#include "processor/dsp/Lane4.h"

#include <algorithm>
#include <type_traits>

namespace vesk
{
namespace detail
{
// The [11/10] continued-fraction approximant of tanh, as a polynomial ratio in y = x^2. Always
// inlined, so that code built for wider vector instructions keeps them in its own loops.
template <typename T>
[[gnu::always_inline]] inline T constant (float k) noexcept
{
    if constexpr (std::is_same_v<T, float>)
        return k;
    else if constexpr (std::is_same_v<T, Lane4>)
        return lane4Fill (k);
    else
        return T {} + k; // wider GNU vectors
}

/** The ratio's numerator (without its factor x) and denominator. */
template <typename T>
[[gnu::always_inline]] inline void tanhTerms (T y, T& num, T& den) noexcept
{
    num = constant<T> (1.0f)
          + y
                * (constant<T> (1.0f / 7.0f)
                   + y
                         * (constant<T> (4.0f / 855.0f)
                            + y
                                  * (constant<T> (1.0f / 20349.0f)
                                     + y * (constant<T> (1.0f / 6409935.0f) + y * constant<T> (1.0f / 13749310575.0f)))));
    den = constant<T> (1.0f)
          + y
                * (constant<T> (10.0f / 21.0f)
                   + y
                         * (constant<T> (4.0f / 133.0f)
                            + y
                                  * (constant<T> (8.0f / 14535.0f)
                                     + y * (constant<T> (1.0f / 305235.0f) + y * constant<T> (2.0f / 416645775.0f)))));
}

template <typename T>
[[gnu::always_inline]] inline T tanhRatio (T x, T y) noexcept
{
    T num, den;
    tanhTerms (y, num, den);
    return x * num / den;
}
} // namespace detail

/** tanh within 5e-7 of the true value everywhere, odd, exactly 0 at 0 and bounded to +-1. The
    band engines need several per band and sample, where the library tanh costs more than the
    filters around it. */
inline float fastTanh (float x) noexcept
{
    x = std::min (std::max (x, -9.0f), 9.0f);
    return std::min (std::max (detail::tanhRatio (x, x * x), -1.0f), 1.0f);
}

/** fastTanh of four values at once, as one vector. */
inline void fastTanh4 (float* v) noexcept
{
    const Lane4 one = lane4Fill (1.0f), limit = lane4Fill (9.0f);
    const Lane4 x = lane4Min (lane4Max (lane4Load (v), -limit), limit);
    lane4Store (v, lane4Min (lane4Max (detail::tanhRatio (x, x * x), -one), one));
}

/** Every band's output passes this soft limiter before it is added to the signal: about unity for
    small signals, bounded at +-1.25 so no band, whatever its feedback or resonance, can run away. */
inline float shapeBandOutput (float x) noexcept
{
    return fastTanh (0.8f * x) * 1.25f;
}
} // namespace vesk
