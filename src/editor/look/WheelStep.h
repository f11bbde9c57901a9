#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** The millisecond counter a widget reads; panels hand in the processor's, so one injected clock
    drives a whole editor in tests. */
using MillisecondClock = std::function<juce::uint32()>;

/** The default clock: JUCE's 32-bit millisecond counter. */
MillisecondClock systemMillisecondClock();

/** One wheel gesture turned into at most one step: -1 (towards the first item) for a positive
    delta, +1 for a negative one, 0 when ignored. Events within 90 ms of the last accepted step are
    dropped (a trackpad fires dozens per flick), as are deltas below 0.01; a reversed wheel counts
    the other way. Times are compared by unsigned difference, so the gate holds across the
    counter's wrap. Updates lastWheelMs when a step is accepted. */
int takeWheelStep (juce::uint32& lastWheelMs, juce::uint32 now, const juce::MouseWheelDetails& wheel);
} // namespace vesk
