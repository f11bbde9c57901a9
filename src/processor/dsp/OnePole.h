#pragma once

#include <cmath>

namespace vesk
{
/** Per-sample step of a one-pole smoother with time constant `seconds` at `sampleRate`:
    1 - exp(-1 / (seconds x rate)). Worked out in double, where the difference from 1 keeps its
    digits. */
inline float onePoleFactor (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}
} // namespace vesk
