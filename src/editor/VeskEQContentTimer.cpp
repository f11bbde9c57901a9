#include "editor/PointerGlow.h"
#include "editor/StyleProperties.h"
#include "editor/VeskEQContent.h"
#include "processor/VeskEQProcessor.h"

#include <cmath>

namespace vesk
{
namespace
{
    bool heldOnOrInside (const juce::Component& area)
    {
        for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        {
            auto* under = source.getComponentUnderMouse();
            if (source.isDragging() && under != nullptr && (under == &area || area.isParentOf (under)))
                return true;
        }
        return false;
    }
} // namespace

void VeskEQContent::timerCallback()
{
    // A held band panel stays put while its node moves; it catches up after the release.
    if (selection.primary >= 0 && bandPanel.isVisible() && ! heldOnOrInside (bandPanel))
        placeBandPanel();
    // Dragging the strip's frequency knob moves the node and with it the strip: hold it still.
    if (bottomStrip.isVisible() && ! isHeldByMouse (freqKnob))
        layoutBandStrip();

    undoButton.setEnabled (processor.undoManager.canUndo());
    redoButton.setEnabled (processor.undoManager.canRedo());

    syncBandKnobs();

    // The assignment list is the model's; its size is read under the model's lock.
    const int assignmentCount = (int) processor.getAssignments().size();
    const auto checksum = interfaceChecksum (assignmentCount);
    if (++tickCounter >= 10)
        tickCounter = 0;
    // The count alone misses a retarget undone or a state restored with as many assignments.
    if (checksum != lastChecksum || tickCounter == 0 || ringsOutOfDate())
    {
        lastChecksum = checksum;
        rebuildModRings();
    }
    if (tickCounter == 0)
        refreshMacroNames();

    updateModTargetKnobs (processor.hasAssignments());
    bringFloatingPanelsToFront();
}

std::int64_t VeskEQContent::interfaceChecksum (int assignmentCount) const
{
    std::int64_t sum = (std::int64_t) bandPanel.getX() * 3 + bandPanel.getY();
    sum += (std::int64_t) highlightedSource * 11;
    sum += (bandPanel.isVisible() ? 17 : 0) + (bottomStrip.isVisible() ? 31 : 0) + (footerOpen ? 7 : 0);
    sum += (std::int64_t) selection.primary * 4093;
    sum += (std::int64_t) modulationSection.currentSource() * 263;
    sum += (std::int64_t) modulationSection.selectedLfo * 257;
    sum += (std::int64_t) assignmentCount * 1000003;
    return sum;
}

void VeskEQContent::updateModTargetKnobs (bool anyAssignments)
{
    for (const auto& target : modTargets)
    {
        auto* knob = target.component;
        if (knob == nullptr)
            continue;
        const double m = anyAssignments ? (double) processor.getModulationFor (target.paramId) : 0.0;
        const bool modChanged = std::abs (m - StyleProperties::modulationOffset (*knob)) > 0.0001;
        if (modChanged)
            knob->getProperties().set (StyleProperties::modNorm, m);
        if (! updatePointerGlow (*knob) && modChanged)
            knob->repaint();
    }
}

void VeskEQContent::bringFloatingPanelsToFront()
{
    for (auto* panel : { static_cast<juce::Component*> (&curveEditor), static_cast<juce::Component*> (&namePrompt),
                         static_cast<juce::Component*> (&matrixPanel), static_cast<juce::Component*> (&serialPanel) })
        if (panel->isVisible())
            panel->toFront (false);
    footerButton.toFront (false);
    for (auto* overlay : { &helpOverlay, &aboutOverlay })
        if (overlay->isVisible())
            overlay->toFront (false);
    if (dragActive)
        dragOverlay.toFront (false);
}
} // namespace vesk
