#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** A full-window overlay: the help text box, or the about starfield. Any click closes it. */
class OverlayPanel : public juce::Component
{
public:
    OverlayPanel();
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

    juce::String title;
    juce::String body;
    bool aboutMode = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayPanel)
};
} // namespace vesk
