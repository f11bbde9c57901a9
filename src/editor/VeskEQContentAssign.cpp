// Assigning modulation from the content component: the target list, the assign menu, adding and
// removing assignments over the selected bands, the macro labels, the rings and their depth drag,
// and dragging a source onto a knob.
#include "processor/EditorStateProperties.h"
#include "editor/look/SkinPalette.h"
#include "editor/VeskEQContent.h"
#include "editor/modulation/ModTarget.h"
#include "processor/ModulationModel.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>

namespace vesk
{
namespace
{
constexpr float dropDepth = 0.5f;
constexpr int firstAssignItem = 1;
constexpr int firstRemoveItem = 101;
constexpr int dropMargin = 8; // a knob takes a drop this far outside its bounds

std::vector<std::tuple<int, juce::String, int>> assignmentKeys (const std::vector<ModAssignment>& assignments)
{
    std::vector<std::tuple<int, juce::String, int>> keys;
    keys.reserve (assignments.size());
    for (const auto& a : assignments)
        keys.emplace_back (a.source, a.target, a.auxSource);
    return keys;
}

/** A component's bounds in the coordinates of another, wherever each sits. */
juce::Rectangle<int> boundsIn (const juce::Component& space, const juce::Component& c)
{
    return space.getLocalArea (&c, c.getLocalBounds());
}
} // namespace

//==============================================================================
void VeskEQContent::rebuildModTargets()
{
    modTargets.clear();
    modTargets.push_back ({ &masterSection.outKnob, "outGain" });
    modTargets.push_back ({ &masterSection.mixKnob, "mix" });
    for (int n = 0; n < numMacros; ++n)
        modTargets.push_back ({ &macroStrip.getKnob (n), "macro" + juce::String (n + 1) });
    auto& section = modulationSection;
    modTargets.push_back ({ &section.rateKnob, "grate" + juce::String (section.selectedLfo) });
    modTargets.push_back ({ &section.attackKnob, "envatk" + juce::String (section.selectedFollower) });
    modTargets.push_back ({ &section.releaseKnob, "envrel" + juce::String (section.selectedFollower) });

    if (const int p = selection.primary; p >= 0 && p < numBands)
    {
        for (const char* name : { "freq", "gain", "q", "time", "fb" })
            if (auto* knob = bandPanel.getSliderFor (name))
                modTargets.push_back ({ knob, bandParamId (p, name) });
        for (const char* name : { "aux1", "aux2", "fb" })
            if (auto* knob = bottomStrip.getSliderFor (name))
                modTargets.push_back ({ knob, bandParamId (p, name) });
        const std::pair<juce::Slider*, const char*> bandKnobs[] {
            { &freqKnob, "freq" }, { &gainKnob, "gain" }, { &qKnob, "q" }, { &timeKnob, "time" }
        };
        for (const auto& [knob, name] : bandKnobs)
            modTargets.push_back ({ knob, bandParamId (p, name) });
    }

    // The content hears right-clicks on every target knob; a knob is registered once, for good.
    for (const auto& target : modTargets)
        if (target.component != nullptr && listenedKnobs.insert (target.component).second)
            target.component->addMouseListener (this, false);
}

juce::String VeskEQContent::getSourceName (int source) const
{
    if (isLfoSource (source))
        return "Grand LFO " + juce::String (source + 1);
    if (isMacroSource (source))
        return macroStrip.getLabel (source - firstMacroSource).getText();
    if (isFollowerSource (source))
        return "Env Follower " + juce::String (source - firstFollowerSource + 1);
    return {};
}

//==============================================================================
juce::PopupMenu VeskEQContent::buildAssignMenu (const juce::String& paramId, std::array<int, numModSources>& assignedIndices)
{
    assignedIndices.fill (-1);
    const auto assignments = processor.getAssignments();
    for (int i = 0; i < (int) assignments.size(); ++i)
        if (const auto& a = assignments[(size_t) i]; a.target == paramId && isModSource (a.source))
            assignedIndices[(size_t) a.source] = i;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&barLook);
    // A macro is modulated by LFOs only. A follower cannot drive its own times: its item is shown
    // disabled rather than offering what the processor would refuse.
    const int offered = paramId.startsWith ("macro") ? numGrandLfos : numModSources;
    for (int s = 0; s < offered; ++s)
    {
        if (s == firstMacroSource || s == firstFollowerSource)
            menu.addSeparator();
        menu.addItem (firstAssignItem + s, "Assign " + getSourceName (s),
                      assignedIndices[(size_t) s] < 0 && isSourceAllowed (s, paramId), false);
    }
    menu.addSeparator();
    for (int s = 0; s < numModSources; ++s)
        if (assignedIndices[(size_t) s] >= 0)
            menu.addItem (firstRemoveItem + s, "Remove " + getSourceName (s));
    return menu;
}

void VeskEQContent::showAssignMenu (const ModTarget& target)
{
    std::array<int, numModSources> indices {};
    auto menu = buildAssignMenu (target.paramId, indices);
    auto options = juce::PopupMenu::Options().withMousePosition();
    if (target.component != nullptr)
        options = options.withTargetComponent (target.component);
    // The menu can outlive the content (the editor closed while it is open).
    menu.showMenuAsync (options,
                        [safe = juce::Component::SafePointer<VeskEQContent> (this), paramId = target.paramId, indices] (int id)
                        {
        if (safe != nullptr)
            safe->assignMenuResult (id, paramId, indices);
    });
}

void VeskEQContent::assignMenuResult (int itemId, const juce::String& paramId,
                                      const std::array<int, numModSources>& assignedIndices)
{
    if (itemId >= firstAssignItem && itemId < firstAssignItem + numModSources)
        assignModulation (itemId - firstAssignItem, paramId, dropDepth);
    else if (itemId >= firstRemoveItem && itemId < firstRemoveItem + numModSources
             && assignedIndices[(size_t) (itemId - firstRemoveItem)] >= 0)
        removeModulation (itemId - firstRemoveItem, paramId);
    rebuildModRings();
}

void VeskEQContent::assignModulation (int source, const juce::String& paramId, float depth)
{
    const auto suffix = bandTargetSuffix (paramId);
    if (suffix.isEmpty() || selection.count() < 2)
    {
        processor.addAssignment (source, paramId, depth);
        return;
    }
    const auto name = suffix.substring (1);
    processor.getBandSnapshots (snapshots);
    for (int band = 0; band < numBands; ++band)
    {
        const auto& snapshot = snapshots[(size_t) band];
        if (selection.selected[(size_t) band] && snapshot.used && isAuxTargetAvailable (snapshot, name))
            processor.addAssignment (source, bandParamId (band, name), depth);
    }
}

void VeskEQContent::removeModulation (int source, const juce::String& paramId)
{
    const auto suffix = bandTargetSuffix (paramId);
    const bool everySelectedBand = suffix.isNotEmpty() && selection.count() >= 2;
    const auto assignments = processor.getAssignments();
    // Last to first, so the indices still to come stay valid.
    for (int i = (int) assignments.size() - 1; i >= 0; --i)
    {
        const auto& a = assignments[(size_t) i];
        if (a.source != source)
            continue;
        const int band = everySelectedBand ? bandOfTarget (a.target, suffix) : -1;
        if (everySelectedBand ? (band >= 0 && selection.selected[(size_t) band]) : a.target == paramId)
            processor.removeAssignment (i);
    }
}

void VeskEQContent::refreshMacroNames()
{
    macroStrip.refreshNames (processor.getAssignments());
}

//==============================================================================
void VeskEQContent::rebuildModRings()
{
    builtRingPlace = ringPlace();
    rebuildModTargets();
    const int highlight = highlightedSource >= 0 ? highlightedSource : modulationSection.currentSource();
    const auto assignments = processor.getAssignments();
    ringAssignmentKeys = assignmentKeys (assignments);
    const auto entries = modRingEntries (assignments, modTargets, highlight);

    bool keep = modRings.size() == (int) entries.size();
    for (int k = 0; keep && k < modRings.size(); ++k)
        keep = modRings[k]->targetKnob == entries[(size_t) k].knob && modRings[k]->assignment == entries[(size_t) k].assignment;
    if (! keep)
    {
        modRings.clear();
        for (const auto& entry : entries)
            addAndMakeVisible (
                modRings.add (new ModRingOverlay (processor, dynamic_cast<juce::Slider*> (entry.knob), entry.assignment)));
    }

    for (int k = 0; k < modRings.size(); ++k)
    {
        auto* ring = modRings[k];
        const auto& entry = entries[(size_t) k];
        if (ring->stackPosition != 0 || ring->passive != entry.passive)
        {
            ring->stackPosition = 0;
            ring->passive = entry.passive;
            ring->repaint();
        }
        ring->targetId = assignments[(size_t) entry.assignment].target;
        ring->onRightClick = [this, id = ring->targetId] { openAssignMenuFor (id); };
        ring->onPressed = [this] (int assignment) { beginRingDepthDrag (assignment); };
        ring->onDepthDrag = [this] (int assignment, float depth) { ringDepthDragged (assignment, depth); };
        const auto bounds = boundsIn (*this, *entry.knob).expanded (10);
        if (ring->getBounds() != bounds)
            ring->setBounds (bounds);
        // Rings stay above the floating band panel and strip.
        const int index = getIndexOfChildComponent (ring);
        const bool belowPanel = (bandPanel.isVisible() && index < getIndexOfChildComponent (&bandPanel))
                                || (bottomStrip.isVisible() && index < getIndexOfChildComponent (&bottomStrip));
        if (! keep || belowPanel)
            ring->toFront (false);
    }
}

bool VeskEQContent::ringsOutOfDate() const
{
    return assignmentKeys (processor.getAssignments()) != ringAssignmentKeys;
}

void VeskEQContent::openAssignMenuFor (const juce::String& paramId)
{
    rebuildModTargets();
    for (const auto& target : modTargets)
    {
        if (target.paramId == paramId)
        {
            showAssignMenu (target);
            return;
        }
    }
}

void VeskEQContent::beginRingDepthDrag (int assignment)
{
    ringDragIndices.clear();
    ringDragStartDepths.clear();
    const auto assignments = processor.getAssignments();
    if (assignment < 0 || assignment >= (int) assignments.size())
        return;
    const auto& pressed = assignments[(size_t) assignment];
    ringPressDepth = pressed.depth;

    const auto suffix = bandTargetSuffix (pressed.target);
    if (suffix.isEmpty() || selection.count() < 2)
    {
        ringDragIndices.push_back (assignment);
        ringDragStartDepths.push_back (pressed.depth);
        return;
    }
    // The same source on the same parameter of every selected band moves together.
    for (int j = 0; j < (int) assignments.size(); ++j)
    {
        const auto& a = assignments[(size_t) j];
        const int band = a.source == pressed.source ? bandOfTarget (a.target, suffix) : -1;
        if (band >= 0 && selection.selected[(size_t) band])
        {
            ringDragIndices.push_back (j);
            ringDragStartDepths.push_back (a.depth);
        }
    }
}

void VeskEQContent::ringDepthDragged (int, float depth)
{
    // Every moved assignment keeps its own offset from the pressed one.
    std::vector<std::pair<int, float>> depths;
    depths.reserve (ringDragIndices.size());
    for (size_t k = 0; k < ringDragIndices.size(); ++k)
        depths.emplace_back (ringDragIndices[k], std::clamp (ringDragStartDepths[k] + (depth - ringPressDepth), -1.0f, 1.0f));
    processor.setAssignmentDepths (depths);
}

//==============================================================================
int VeskEQContent::getDraggedSource() const
{
    if (dragSource >= 0)
        return dragSource;
    if (modulationSection.draggedFollowerTab >= 0)
        return firstFollowerSource + modulationSection.draggedFollowerTab;
    if (modulationSection.draggedLfoTab >= 0)
        return modulationSection.draggedLfoTab;
    return modulationSection.currentSource();
}

void VeskEQContent::dragSourceToTarget (juce::Point<int> screenPosition, bool isUp)
{
    // What the last event drew: only that and what this one draws are repainted.
    const auto lineArea = [this]
    { return juce::Rectangle<float> (dragOrigin, dragPosition).expanded (14.0f).getSmallestIntegerContainer(); };
    const auto outlineArea = [this] (juce::Component* knob)
    { return knob != nullptr ? boundsIn (*this, *knob).expanded (6) : juce::Rectangle<int>(); };
    const bool wasActive = dragActive;
    const auto oldLine = lineArea();
    auto* const oldHover = dragHoverTarget;

    dragPosition = getLocalPoint (nullptr, screenPosition).toFloat();
    // The line starts at what is dragged: a macro chip, a section tab, else the section's chip.
    auto& section = modulationSection;
    juce::Component* chip = &section.dragChip;
    if (dragChip != nullptr)
        chip = dragChip;
    else if (section.draggedFollowerTab >= 0)
        chip = &section.envelopeTabs[(size_t) section.draggedFollowerTab];
    else if (section.draggedLfoTab >= 0)
        chip = &section.lfoTabs[(size_t) section.draggedLfoTab];
    dragOrigin = boundsIn (*this, *chip).toFloat().getCentre();
    dragActive = ! isUp;
    dragHoverTarget = nullptr;

    rebuildModTargets();
    const int source = getDraggedSource();
    for (const auto& target : modTargets)
    {
        auto* knob = target.component;
        if (knob == nullptr || ! knob->isShowing() || ! isSourceAllowed (source, target.paramId))
            continue;
        if (! boundsIn (*this, *knob).toFloat().expanded ((float) dropMargin).contains (dragPosition))
            continue;
        dragHoverTarget = knob;
        // A release with no drag before it is a click on the chip, not a drop.
        if (isUp && wasActive)
        {
            assignModulation (source, target.paramId, dropDepth);
            rebuildModRings();
        }
        break;
    }
    if (isUp)
    {
        dragSource = -1;
        dragChip = nullptr;
    }

    dragOverlay.setBounds (getLocalBounds());
    dragOverlay.setVisible (dragActive);
    if (! dragActive)
        return;
    dragOverlay.toFront (false);
    if (! wasActive)
    {
        dragOverlay.repaint();
        return;
    }
    for (const auto& area : { oldLine, lineArea(), outlineArea (oldHover), outlineArea (dragHoverTarget) })
        if (! area.isEmpty())
            dragOverlay.repaint (area);
}
} // namespace vesk
