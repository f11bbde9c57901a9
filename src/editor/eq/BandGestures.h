#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace vesk
{
class VeskEQProcessor;

/** Makes a knob's drag one change gesture on each band it writes: the drag start opens a gesture
    on the parameter of every band `bandsToWrite` names (a missing parameter is skipped), and the
    drag end closes exactly those, whatever the selection does meanwhile. Replaces the knob's
    onDragStart and onDragEnd. */
void attachBandDragGestures (juce::Slider& knob, VeskEQProcessor& processor, const juce::String& suffix,
                             std::function<std::vector<int>()> bandsToWrite);
} // namespace vesk
