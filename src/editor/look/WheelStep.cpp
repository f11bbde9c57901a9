/*
 * Turns wheel events into single steps gated by time, and supplies the millisecond clock those
 * times come from.
 */
#include "editor/look/WheelStep.h"

#include <cmath>

namespace vesk
{
MillisecondClock systemMillisecondClock()
{
    return [] { return juce::Time::getMillisecondCounter(); };
}

int takeWheelStep (juce::uint32& lastWheelMs, juce::uint32 now, const juce::MouseWheelDetails& wheel)
{
    constexpr juce::uint32 minimumIntervalMs = 90;
    // Unsigned difference: a last step at 4294967290 and now = 50 give 56, still inside the gate.
    if (now - lastWheelMs < minimumIntervalMs)
        return 0;

    const float delta = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;
    if (std::abs (delta) < 0.01f)
        return 0;

    lastWheelMs = now;
    return delta > 0.0f ? -1 : 1;
}
} // namespace vesk
