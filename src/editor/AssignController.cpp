/*
 * Connects modulation sources to parameters from the editor in three ways: a right-click menu on a
 * knob, a chip drag that draws a line onto a knob, and depth rings around modulated knobs that can
 * be dragged. Targets come from the host through rebuildTargets, which is called again at each
 * menu open and drag event so the knob pointers stay current. Assignments live in the processor
 * and are addressed by index. When the parameter belongs to a band and two or more bands are
 * selected, an assign, a remove or a depth drag applies to the same parameter of every selected
 * band. The overlay paints from the drag state that dragSourceToTarget leaves behind.
 */
#include "editor/AssignController.h"

#include "editor/look/EditorPaths.h"
#include "editor/look/StyleProperties.h"
#include "editor/modulation/SourceDragHandle.h"
#include "processor/ModulationModel.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>

namespace vesk
{
namespace
{
// Depth given to every assignment made by a drop or by the menu.
constexpr float dropDepth = 0.5f;
// Menu item ids are 1 + source for assign and 101 + source for remove, so the ranges stay apart
// while there are fewer than 100 sources.
constexpr int firstAssignItem = 1;
constexpr int firstRemoveItem = 101;
constexpr int dropMargin = 8; // a knob takes a drop this far outside its bounds

// Depth is left out of the keys, so depth drags never make ringsOutOfDate true.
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

AssignController::AssignController (VeskEQProcessor& p, juce::Component& s, Host& h, const Selection& sel,
                                    juce::LookAndFeel& look)
    : processor (p), space (s), host (h), selection (sel), menuLook (look)
{}

AssignController::~AssignController() = default;

void AssignController::rebuildTargets()
{
    targets.clear();
    // The list is refilled from scratch; pointers from an earlier call are not kept.
    host.collectTargets (targets);
    // The space hears right-clicks on every target knob; a knob is registered once, for good.
    for (const auto& target : targets)
        if (target.component != nullptr && listenedKnobs.insert (target.component).second)
            target.component->addMouseListener (&space, false);
}

//==============================================================================
juce::PopupMenu AssignController::buildAssignMenu (const juce::String& paramId, std::array<int, numModSources>& assignedIndices)
{
    // -1 marks a source not assigned to this parameter; other entries are indices into the
    // processor's list as it stands now.
    assignedIndices.fill (-1);
    const auto assignments = processor.getAssignments();
    for (int i = 0; i < (int) assignments.size(); ++i)
        if (const auto& a = assignments[(size_t) i]; a.target == paramId && isModSource (a.source))
            assignedIndices[(size_t) a.source] = i;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLook);
    // A macro is modulated by LFOs only. A follower cannot drive its own times: its item is shown
    // disabled rather than offering what the processor would refuse.
    const int offered = paramId.startsWith ("macro") ? numGrandLfos : numModSources;
    for (int s = 0; s < offered; ++s)
    {
        // Separators open the macro group and the follower group.
        if (s == firstMacroSource || s == firstFollowerSource)
            menu.addSeparator();
        menu.addItem (firstAssignItem + s, "Assign " + host.getSourceName (s),
                      assignedIndices[(size_t) s] < 0 && isSourceAllowed (s, paramId), false);
    }
    menu.addSeparator();
    for (int s = 0; s < numModSources; ++s)
        if (assignedIndices[(size_t) s] >= 0)
            menu.addItem (firstRemoveItem + s, "Remove " + host.getSourceName (s));
    return menu;
}

void AssignController::showAssignMenu (const ModTarget& target)
{
    // The indices are copied into the callback, so the menu's result is checked against the state
    // at the moment the menu was built.
    std::array<int, numModSources> indices {};
    auto menu = buildAssignMenu (target.paramId, indices);
    auto options = juce::PopupMenu::Options().withMousePosition();
    if (target.component != nullptr)
        options = options.withTargetComponent (target.component);
    // The menu can outlive the space (the editor closed while it is open); the controller goes with it.
    menu.showMenuAsync (
        options,
        [this, safe = juce::Component::SafePointer<juce::Component> (&space), paramId = target.paramId, indices] (int id)
        {
        // A null SafePointer means the space was deleted; the result is then dropped.
        if (safe != nullptr)
            assignMenuResult (id, paramId, indices);
        });
}

void AssignController::assignMenuResult (int itemId, const juce::String& paramId,
                                         const std::array<int, numModSources>& assignedIndices)
{
    // Id 0 (menu dismissed) matches neither range, yet the host is still told below.
    if (itemId >= firstAssignItem && itemId < firstAssignItem + numModSources)
        assignModulation (itemId - firstAssignItem, paramId, dropDepth);
    else if (itemId >= firstRemoveItem && itemId < firstRemoveItem + numModSources
             && assignedIndices[(size_t) (itemId - firstRemoveItem)] >= 0)
        removeModulation (itemId - firstRemoveItem, paramId);
    host.assignmentsEdited();
}

void AssignController::assignModulation (int source, const juce::String& paramId, float depth)
{
    const auto suffix = bandTargetSuffix (paramId);
    // A non-band parameter, or a selection of at most one band, assigns only the clicked
    // parameter.
    if (suffix.isEmpty() || selection.count() < 2)
    {
        processor.addAssignment (source, paramId, depth);
        return;
    }
    // Drops the suffix's first character to get the bare parameter name that bandParamId takes.
    const auto name = suffix.substring (1);
    processor.getBandSnapshots (snapshots);
    for (int band = 0; band < numBands; ++band)
    {
        const auto& snapshot = snapshots[(size_t) band];
        // With a multi-selection, only selected bands that are in use and offer this target get
        // the assignment; the clicked parameter itself gets no separate add.
        if (selection.selected[(size_t) band] && snapshot.used && isAuxTargetAvailable (snapshot, name))
            processor.addAssignment (source, bandParamId (band, name), depth);
    }
}

void AssignController::removeModulation (int source, const juce::String& paramId)
{
    const auto suffix = bandTargetSuffix (paramId);
    const bool everySelectedBand = suffix.isNotEmpty() && selection.count() >= 2;
    // A copy of the list: its indices match the processor's list only as long as no removal has
    // happened above them, hence the order below.
    const auto assignments = processor.getAssignments();
    // Last to first, so the indices still to come stay valid.
    for (int i = (int) assignments.size() - 1; i >= 0; --i)
    {
        const auto& a = assignments[(size_t) i];
        if (a.source != source)
            continue;
        // bandOfTarget gives -1 for a target without this suffix, so other parameters never match.
        const int band = everySelectedBand ? bandOfTarget (a.target, suffix) : -1;
        if (everySelectedBand ? (band >= 0 && selection.selected[(size_t) band]) : a.target == paramId)
            processor.removeAssignment (i);
    }
}

//==============================================================================
void AssignController::rebuildRings (int highlight, std::initializer_list<const juce::Component*> keepAbove)
{
    const auto assignments = processor.getAssignments();
    ringAssignmentKeys = assignmentKeys (assignments);
    const auto entries = modRingEntries (assignments, targets, highlight);

    // The existing ring components are kept when the same knobs and assignment indices come in the
    // same order; otherwise every ring is recreated.
    bool keep = rings.size() == (int) entries.size();
    for (int k = 0; keep && k < rings.size(); ++k)
        keep = rings[k]->targetKnob == entries[(size_t) k].knob && rings[k]->assignment == entries[(size_t) k].assignment;
    if (! keep)
    {
        rings.clear();
        for (const auto& entry : entries)
            space.addAndMakeVisible (
                rings.add (new ModRingOverlay (processor, dynamic_cast<juce::Slider*> (entry.knob), entry.assignment)));
    }

    for (int k = 0; k < rings.size(); ++k)
    {
        auto* ring = rings[k];
        const auto& entry = entries[(size_t) k];
        // Repaints only when the stack position or passive state actually changes.
        if (ring->stackPosition != 0 || ring->passive != entry.passive)
        {
            ring->stackPosition = 0;
            ring->passive = entry.passive;
            ring->repaint();
        }
        // The target and callbacks are set on every rebuild, since a kept ring can still be
        // reached through a different target id.
        ring->targetId = assignments[(size_t) entry.assignment].target;
        ring->onRightClick = [this, id = ring->targetId] { openAssignMenuFor (id); };
        ring->onPressed = [this] (int assignment) { beginRingDepthDrag (assignment); };
        ring->onDepthDrag = [this] (int assignment, float depth) { ringDepthDragged (assignment, depth); };
        // The ring extends 10 px around its knob.
        const auto bounds = boundsIn (space, *entry.knob).expanded (10);
        if (ring->getBounds() != bounds)
            ring->setBounds (bounds);
        // Rings stay above the floating band panel and strip.
        const int index = space.getIndexOfChildComponent (ring);
        const bool belowPanel = std::any_of (keepAbove.begin(), keepAbove.end(),
                                             [&] (const juce::Component* panel)
                                             { return panel->isVisible() && index < space.getIndexOfChildComponent (panel); });
        // New rings and rings under a visible keepAbove panel are brought to the front; the rest
        // keep their order, which avoids needless reordering.
        if (! keep || belowPanel)
            ring->toFront (false);
    }
}

bool AssignController::ringsOutOfDate() const
{
    return assignmentKeys (processor.getAssignments()) != ringAssignmentKeys;
}

void AssignController::openAssignMenuFor (const juce::String& paramId)
{
    // The pointers are refreshed first; if no target has this id, no menu opens.
    rebuildTargets();
    for (const auto& target : targets)
    {
        if (target.paramId == paramId)
        {
            showAssignMenu (target);
            return;
        }
    }
}

void AssignController::beginRingDepthDrag (int assignment)
{
    // Cleared first, so an invalid index leaves an empty drag that later moves nothing.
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

void AssignController::ringDepthDragged (int, float depth)
{
    // Every moved assignment keeps its own offset from the pressed one.
    std::vector<std::pair<int, float>> depths;
    depths.reserve (ringDragIndices.size());
    for (size_t k = 0; k < ringDragIndices.size(); ++k)
        depths.emplace_back (ringDragIndices[k], std::clamp (ringDragStartDepths[k] + (depth - ringPressDepth), -1.0f, 1.0f));
    // All depths go to the processor in one call rather than one call per assignment.
    processor.setAssignmentDepths (depths);
}

//==============================================================================
void AssignController::pinDragSource (int source, juce::Component* origin)
{
    dragSource = source;
    dragChip = origin;
}

int AssignController::getDraggedSource() const
{
    // A pinned macro chip's source overrides the host's section drag; -1 means nothing is pinned.
    if (dragSource >= 0)
        return dragSource;
    return host.getSectionDragSource();
}

void AssignController::dragSourceToTarget (juce::Point<int> screenPosition, bool isUp)
{
    // What the last event drew: only that and what this one draws are repainted.
    const auto lineArea = [this]
    { return juce::Rectangle<float> (dragOrigin, dragPosition).expanded (14.0f).getSmallestIntegerContainer(); };
    const auto outlineArea = [this] (juce::Component* knob)
    { return knob != nullptr ? boundsIn (space, *knob).expanded (6) : juce::Rectangle<int>(); };
    const bool wasActive = dragActive;
    const auto oldLine = lineArea();
    auto* const oldHover = dragHoverTarget;

    // getLocalPoint with a null source converts from screen coordinates.
    dragPosition = space.getLocalPoint (nullptr, screenPosition).toFloat();
    // The line starts at what is dragged: a pinned macro chip, else the section's tab or chip.
    juce::Component* chip = dragChip != nullptr ? dragChip : &host.getSectionDragOrigin();
    dragOrigin = boundsIn (space, *chip).toFloat().getCentre();
    dragActive = ! isUp;
    dragHoverTarget = nullptr;

    rebuildTargets();
    const int source = getDraggedSource();
    for (const auto& target : targets)
    {
        auto* knob = target.component;
        // Hidden knobs and sources the parameter refuses are neither hovered nor dropped on.
        if (knob == nullptr || ! knob->isShowing() || ! isSourceAllowed (source, target.paramId))
            continue;
        if (! boundsIn (space, *knob).toFloat().expanded ((float) dropMargin).contains (dragPosition))
            continue;
        dragHoverTarget = knob;
        // A release with no drag before it is a click on the chip, not a drop.
        if (isUp && wasActive)
        {
            assignModulation (source, target.paramId, dropDepth);
            host.assignmentsEdited();
        }
        // The first matching target in the collected order wins.
        break;
    }
    if (isUp)
    {
        // The pin lasts only for one drag, up to its release.
        dragSource = -1;
        dragChip = nullptr;
    }

    dragOverlay.setBounds (space.getLocalBounds());
    dragOverlay.setVisible (dragActive);
    if (! dragActive)
        return;
    dragOverlay.toFront (false);
    // The first event of a drag repaints the whole overlay; later ones repaint only the old and
    // new line and outline areas.
    if (! wasActive)
    {
        dragOverlay.repaint();
        return;
    }
    for (const auto& area : { oldLine, lineArea(), outlineArea (oldHover), outlineArea (dragHoverTarget) })
        if (! area.isEmpty())
            dragOverlay.repaint (area);
}

//==============================================================================
AssignController::DragOverlay::DragOverlay (AssignController& c) : controller (c)
{
    // The overlay lets every click through to the knobs beneath it.
    setInterceptsMouseClicks (false, false);
}

void AssignController::DragOverlay::paint (juce::Graphics& g)
{
    if (! controller.dragActive)
        return;
    const int source = controller.getDraggedSource();
    const auto c = modSourceColour (source);
    const auto l = modSourceLightColour (c);

    for (const auto& target : controller.targets)
    {
        auto* knob = target.component;
        if (knob == nullptr || ! knob->isShowing() || ! isSourceAllowed (source, target.paramId))
            continue;
        const auto r = controller.space.getLocalArea (knob, knob->getLocalBounds()).toFloat().expanded (4.0f);
        // Knobs styled as cells get corners 0.4 of their height; others get half their smaller
        // side, which is nearly round.
        const float corner = StyleProperties::has (*knob, StyleProperties::cell)
                                 ? r.getHeight() * 0.4f
                                 : juce::jmin (r.getWidth(), r.getHeight()) * 0.5f;
        const auto outline = makeSquirclePath (r, corner);
        // The hovered knob gets a faint fill and a thicker, stronger stroke; the others get a
        // thin, pale stroke.
        if (knob == controller.dragHoverTarget)
        {
            g.setColour (c.withAlpha ((juce::uint8) 36));
            g.fillPath (outline);
            g.setColour (c.withAlpha (0.9f));
            g.strokePath (outline, juce::PathStrokeType (2.6f));
        }
        else
        {
            g.setColour (c.withAlpha (0.35f));
            g.strokePath (outline, juce::PathStrokeType (1.5f));
        }
    }

    const auto from = controller.dragOrigin, to = controller.dragPosition;
    const juce::Line<float> line (from, to);
    // Glow under the line: widths 9.2, 6.8 and 4.4 px with alpha 0.24, 0.16 and 0.08.
    for (int n = 3; n >= 1; --n)
    {
        g.setColour (c.withAlpha ((float) n * 0.08f));
        g.drawLine (line, (float) n * 2.4f + 2.0f);
    }
    g.setGradientFill (juce::ColourGradient (c, from, l, to, false));
    g.drawLine (line, 2.2f);

    // A 20 px dot with a plus marks the cursor end of the line.
    g.setGradientFill (juce::ColourGradient (c, to.x - 10.0f, to.y - 10.0f, l, to.x + 10.0f, to.y + 10.0f, false));
    g.fillEllipse (to.x - 10.0f, to.y - 10.0f, 20.0f, 20.0f);
    drawSourcePlus (g, to, 5.2f);
}
} // namespace vesk
