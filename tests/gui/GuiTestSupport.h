#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace vesk::test
{
/** A mouse event at a point of a component, as JUCE would hand it to the component's handlers. */
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position = {},
                                      juce::ModifierKeys modifiers = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                             &component, now, position, now, 1, false);
}

inline juce::MouseWheelDetails wheelDelta (float deltaY, bool reversed = false)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = deltaY;
    wheel.isReversed = reversed;
    return wheel;
}

/** A millisecond counter the test sets by hand. */
struct ManualClock
{
    std::uint32_t now = 1000;
    auto function()
    {
        return [this] { return (juce::uint32) now; };
    }
};

/** Runs the message loop until the condition holds or the time is up; true when it held. */
template <typename Condition>
bool pumpUntil (Condition condition, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}
} // namespace vesk::test
