#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** The editor's tooltips: a white box with black bold text, placed under the component the mouse
    is over (see tooltipBoxBounds). The same in both looks and every skin. */
struct TooltipPainter
{
    static juce::Rectangle<int> bounds (const juce::String& tipText, juce::Point<int> screenPos, juce::Rectangle<int> parentArea);
    static void draw (juce::Graphics&, const juce::String& text, int width, int height);
};
} // namespace vesk
