#pragma once

#include "editor/modulation/SourceDragHandle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** How much the drag chip is scaled popAge seconds after a press: a damped wobble that starts at
    1, overshoots to about 1.25 and settles; 1 from 0.7 s on. */
float dragChipScale (float popAge);

/** The round chip that is dragged onto a knob to assign the current modulation source; it pops
    when pressed. */
class SourceDragChip : public SourceDragHandle, private juce::Timer
{
public:
    SourceDragChip();
    void paint (juce::Graphics&) override;
    /** One 16 ms step of the pop animation. */
    void timerCallback() override;

    /** The chip's colour; the second accent when not set. */
    std::function<juce::Colour()> getColour;

private:
    void pressed() override;

    /** Seconds since the last press; starts long past, so nothing pops before the first. */
    float popAge = 10.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceDragChip)
};
} // namespace vesk
