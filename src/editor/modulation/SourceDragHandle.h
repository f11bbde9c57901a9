#pragma once

#include "editor/modulation/SourceDragGate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** A component pressed and dragged as a modulation source: the chips of the source section and of
    the macros. A press fires onPress; the pointer reaches onDrag only once the press has become a
    drag (SourceDragGate), while dragging and once more on release. */
class SourceDragHandle : public juce::Component
{
public:
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Fired on press. */
    std::function<void()> onPress;
    /** The pointer's screen position while dragging (isUp false), and once more on release. */
    std::function<void (juce::Point<int>, bool isUp)> onDrag;

protected:
    SourceDragHandle();
    /** Called on every press, before onPress. */
    virtual void pressed() {}

private:
    SourceDragGate gate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SourceDragHandle)
};

/** The white plus of a source chip, centred on a point with arms of length arm, over its shadow. */
void drawSourcePlus (juce::Graphics&, juce::Point<float> centre, float arm);
} // namespace vesk
