#pragma once

#include <algorithm>
#include <cstring>

namespace vesk
{
namespace detail
{
// The [11/10] continued-fraction approximant of tanh, as a polynomial ratio in y = x^2.
template <typename T>
inline T tanhRatio (T x, T y) noexcept
{
    const T num = 1.0f + y * (1.0f / 7.0f + y * (4.0f / 855.0f + y * (1.0f / 20349.0f + y * (1.0f / 6409935.0f + y * (1.0f / 13749310575.0f)))));
    const T den = 1.0f + y * (10.0f / 21.0f + y * (4.0f / 133.0f + y * (8.0f / 14535.0f + y * (1.0f / 305235.0f + y * (2.0f / 416645775.0f)))));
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

/** fastTanh of four values at once, as one vector where the compiler offers one. */
inline void fastTanh4 (float* v) noexcept
{
#if defined(__GNUC__)
    using Float4 = float __attribute__ ((vector_size (16)));
    Float4 x;
    std::memcpy (&x, v, sizeof (x));
    const Float4 lo { -9.0f, -9.0f, -9.0f, -9.0f }, hi { 9.0f, 9.0f, 9.0f, 9.0f };
    const Float4 one { 1.0f, 1.0f, 1.0f, 1.0f };
    x = x < lo ? lo : x;
    x = x > hi ? hi : x;
    Float4 t = detail::tanhRatio (x, x * x);
    t = t > one ? one : t;
    t = t < -one ? -one : t;
    std::memcpy (v, &t, sizeof (t));
#else
    for (int i = 0; i < 4; ++i)
        v[i] = fastTanh (v[i]);
#endif
}

/** Every band's output passes this soft limiter before it is added to the signal: about unity for
    small signals, bounded at +-1.25 so no band, whatever its feedback or resonance, can run away. */
inline float shapeBandOutput (float x) noexcept
{
    return fastTanh (0.8f * x) * 1.25f;
}
} // namespace vesk
