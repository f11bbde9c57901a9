#pragma once

#include <cmath>

namespace vesk
{
/** Every band's output passes this soft limiter before it is added to the signal: about unity for
    small signals, bounded at +-1.25 so no band, whatever its feedback or resonance, can run away. */
inline float shapeBandOutput (float x) noexcept
{
    return std::tanh (0.8f * x) * 1.25f;
}
} // namespace vesk
