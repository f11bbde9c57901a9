/*
 * Turns presses on a source handle into callbacks, with the gate deciding when movement counts as
 * a drag. mouseDown resets the gate and notifies; mouseDrag forwards positions only once the gate
 * opens; mouseUp sends a final position only after a drag. drawSourcePlus paints the chip's plus
 * sign.
 */
#include "editor/modulation/SourceDragHandle.h"

namespace vesk
{
SourceDragHandle::SourceDragHandle()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void SourceDragHandle::mouseDown (const juce::MouseEvent&)
{
    // pressed runs before gate.press and onPress, so a subclass's press effect comes first.
    pressed();
    gate.press();
    if (onPress)
        onPress();
}

void SourceDragHandle::mouseDrag (const juce::MouseEvent& e)
{
    // The distance is measured from the mouseDown point; once past 6 px the gate stays open until
    // release.
    if (! gate.moved (e.getDistanceFromDragStart()))
        return;
    if (onDrag)
        onDrag (e.getScreenPosition(), false);
}

void SourceDragHandle::mouseUp (const juce::MouseEvent& e)
{
    // release also clears the gate, so a click without a drag sends no drop.
    if (! gate.release())
        return;
    if (onDrag)
        onDrag (e.getScreenPosition(), true);
}

void drawSourcePlus (juce::Graphics& g, juce::Point<float> centre, float arm)
{
    // Each shadow bar is 1.8 px longer and 1.8 px thicker than its white bar and starts 0.9 px
    // before it, so the shadow rims the plus on every side.
    const float cx = centre.x, cy = centre.y, a = arm, shadowLength = juce::jmax (2.0f * a + 1.8f, 0.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 140));
    g.fillRoundedRectangle (cx - a - 0.9f, cy - 1.2f - 0.9f, shadowLength, 4.2f, 1.6f);
    g.fillRoundedRectangle (cx - 1.2f - 0.9f, cy - a - 0.9f, 4.2f, shadowLength, 1.6f);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (cx - a, cy - 1.2f, 2.0f * a, 2.4f, 1.0f);
    g.fillRoundedRectangle (cx - 1.2f, cy - a, 2.4f, 2.0f * a, 1.0f);
}
} // namespace vesk
