#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** Shows a floating panel by growing it from a start rectangle (often the button that opened it)
    to its final bounds while fading it in, over 140 ms. Any running animation of the component
    is cancelled first. */
void animatePopIn (juce::Component& component, juce::Rectangle<int> start, juce::Rectangle<int> final);
} // namespace vesk
