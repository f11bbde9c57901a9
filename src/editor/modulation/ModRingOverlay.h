#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
class VeskEQProcessor;

/** The ring over a modulated knob that shows an assignment's depth and lets it be dragged. */
class ModRingOverlay : public juce::Component
{
public:
    explicit ModRingOverlay (VeskEQProcessor&, juce::Slider* knob, int assignmentIndex);
    ~ModRingOverlay() override;

    VeskEQProcessor& processor;
    juce::Slider* targetKnob;
    int assignment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModRingOverlay)
};
} // namespace vesk
