#pragma once

#include "processor/dsp/Lane4.h"

namespace vesk
{
/** One step of a filter coefficient's one-pole glide toward its target.

    In float, a step of (target - current) * g rounds to nothing long before current reaches the
    target, so the coefficient would stall up to a few hundred ulps short; near 20 Hz that is
    enough to leave a band-pass pole outside the unit circle. A step that changes nothing lands on
    the target instead, so every glide ends exactly on the designed filter. */
inline float glideStep (float current, float target, float g) noexcept
{
    const float next = current + (target - current) * g;
    return next == current ? target : next;
}

inline Lane4 glideStep (Lane4 current, Lane4 target, float g) noexcept
{
    const Lane4 next = current + (target - current) * lane4Fill (g);
    Lane4 result = next;
    for (int i = 0; i < 4; ++i)
        if (next[i] == current[i])
            result[i] = target[i];
    return result;
}
} // namespace vesk
