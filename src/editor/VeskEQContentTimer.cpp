/*
 * Drives the content's periodic refresh. The timer updates the editor model and refreshes
 * everything, while model notifications refresh only the parts they report. refreshFromModel
 * re-places the band controls, follows the undo history, and rebuilds the modulation rings when
 * their recorded place or the assignments are out of date. It then pushes modulation amounts into
 * the target knobs and raises the floating panels. The timer stops once no pointer glow is moving,
 * and a mouse-up restarts it.
 */
#include "editor/look/PointerGlow.h"
#include "editor/look/StyleProperties.h"
#include "editor/VeskEQContent.h"
#include "processor/VeskEQProcessor.h"

#include <cmath>

namespace vesk
{
namespace
{
// True while any mouse source is dragging with the pointer on the area or one of its children.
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
    model.update();
    refreshFromModel (EditorModel::everything);
    // The timer keeps running only while stepPointerGlows reports a glow still moving.
    if (! stepPointerGlows())
        stopTimer();
}

void VeskEQContent::editorModelChanged (unsigned changes)
{
    // Either "shown" or "analyserMoved" wakes the display, and the bands are passed on every call.
    if ((changes & EditorModel::shown) != 0)
        display.wake();
    if ((changes & EditorModel::analyserMoved) != 0)
        display.wake();
    if ((changes & EditorModel::stateChanged) != 0)
        display.followStoredRange();
    display.showBands (model.getBands());
    // A change that is only "analyserMoved" stops here, without a full refresh.
    if ((changes & ~(unsigned) EditorModel::analyserMoved) != 0)
        refreshFromModel (changes);
}

void VeskEQContent::refreshFromModel (unsigned changes)
{
    // A held band panel stays put while its node moves; it catches up after the release.
    if (selection.primary >= 0 && bandPanel.isVisible() && ! heldOnOrInside (bandPanel))
        placeBandPanel();
    // Dragging the strip's frequency knob moves the node and with it the strip: hold it still.
    if (bottomStrip.isVisible() && ! isHeldByMouse (stripKnobs.getKnob (StripKnobs::freq)))
        layoutBandStrip();
    if (bandPanel.isVisible())
        bandPanel.refresh();
    if (bottomStrip.isVisible())
        bottomStrip.followBands();

    header.followUndoHistory();

    syncBandKnobs();

    // Ring rebuilds, macro names and the mini map are checked only for state or undo changes.
    if ((changes & (EditorModel::stateChanged | EditorModel::undoChanged)) != 0)
    {
        // The count alone misses a retarget undone or a state restored with as many assignments.
        if (assigner.ringsOutOfDate())
            rebuildModRings();
        refreshMacroNames();
        // A wave or curve edited, or restored: the map's preview follows.
        modulationSection.miniMap.repaint();
    }
    // Rebuilds the rings if any input to their placement moved since the last build.
    refreshRings();

    // With no assignments at all, every target's offset is driven to 0 without asking the
    // processor per parameter.
    updateModTargetKnobs (processor.hasAssignments());
    if (const auto& modRings = assigner.getRings(); ! modRings.isEmpty())
    {
        const auto assignments = processor.getAssignments();
        for (auto* ring : modRings)
            ring->refresh (assignments);
    }
    masterSection.timerCallback();
    modulationSection.timerCallback();
    serialPanel.followChanges();
    matrixPanel.followChanges();
    // Raising the floating panels last keeps them above anything the steps above brought forward.
    bringFloatingPanelsToFront();
}

VeskEQContent::RingPlace VeskEQContent::ringPlace() const
{
    // Captures every input that decides where rings go. rebuildModRings stores it, and
    // refreshRings compares against it.
    RingPlace place;
    place.bandPanel = bandPanel.getBounds();
    place.highlightedSource = highlightedSource;
    place.primary = selection.primary;
    place.source = modulationSection.currentSource();
    place.lfo = modulationSection.selectedLfo;
    place.bandPanelShown = bandPanel.isVisible();
    place.stripShown = bottomStrip.isVisible();
    place.footer = footerOpen;
    return place;
}

void VeskEQContent::refreshRings()
{
    if (! (ringPlace() == builtRingPlace))
        rebuildModRings();
}

bool VeskEQContent::stepPointerGlows()
{
    bool moving = false;
    for (const auto& target : assigner.getTargets())
        if (target.component != nullptr)
            moving = updatePointerGlow (*target.component) || moving;
    return moving;
}

void VeskEQContent::mouseUp (const juce::MouseEvent&)
{
    // A release on a modulation target lets its glow fade.
    startTimer (33);
}

void VeskEQContent::updateModTargetKnobs (bool anyAssignments)
{
    for (const auto& target : assigner.getTargets())
    {
        auto* knob = target.component;
        if (knob == nullptr)
            continue;
        const double m = anyAssignments ? (double) processor.getModulationFor (target.paramId) : 0.0;
        // The tolerance skips the property write and repaint when the offset has not really
        // changed.
        if (std::abs (m - StyleProperties::modulationOffset (*knob)) > 0.0001)
        {
            knob->getProperties().set (StyleProperties::modNorm, m);
            knob->repaint();
        }
    }
}

void VeskEQContent::bringFloatingPanelsToFront()
{
    // The floating panels are raised first, then the footer button, then the overlays. The drag
    // overlay goes last, so it stays on top while a drag runs.
    for (auto* panel : { static_cast<juce::Component*> (&curveEditor), static_cast<juce::Component*> (&namePrompt),
                         static_cast<juce::Component*> (&matrixPanel), static_cast<juce::Component*> (&serialPanel) })
        if (panel->isVisible())
            panel->toFront (false);
    footerButton.toFront (false);
    for (auto* overlay : { &helpOverlay, &aboutOverlay })
        if (overlay->isVisible())
            overlay->toFront (false);
    if (assigner.isDragActive())
        assigner.getDragOverlay().toFront (false);
}
} // namespace vesk
