#include "editor/VeskEQContent.h"

namespace vesk
{
VeskEQContent::MacroChip::MacroChip() = default;

void VeskEQContent::MacroChip::mouseDown (const juce::MouseEvent&)
{
    if (onPress)
        onPress();
}

void VeskEQContent::MacroChip::mouseDrag (const juce::MouseEvent& e)
{
    if (onDrag)
        onDrag (localPointToGlobal (e.getPosition()), false);
}

void VeskEQContent::MacroChip::mouseUp (const juce::MouseEvent& e)
{
    if (onDrag)
        onDrag (localPointToGlobal (e.getPosition()), true);
}

VeskEQContent::DragOverlay::DragOverlay() = default;
} // namespace vesk
