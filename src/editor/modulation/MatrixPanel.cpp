/*
 * Runs the floating modulation matrix: showing it registers a desktop-wide mouse listener that
 * hides it on a press outside, and each row control forwards its edit to the processor. Source,
 * target and remove edits post one asynchronous rebuild, because the handler is running inside a
 * control the rebuild deletes. Amount and aux edits stamp the row so that, for 400 ms, refreshes
 * leave its sliders alone. followChanges rebuilds rows that stand for other assignments and
 * otherwise refreshes their values, with the refreshing flag making the handlers ignore what the
 * refresh sets. A press in the header band drags the panel.
 */
#include "editor/modulation/MatrixPanel.h"

#include "editor/look/PointerGlow.h"
#include "editor/look/LookHelpers.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/StyleProperties.h"
#include "editor/look/UiFont.h"
#include "processor/VeskEQProcessor.h"

namespace vesk
{
namespace
{
// Rows sit 26 px apart and their controls are 20 px tall, leaving a 6 px gap; a press in the top
// 30 px drags the panel.
constexpr int rowPitch = 26, rowHeight = 20, headerHeight = 30;
// How long after an amount or aux edit the refresh keeps processor values off that row's sliders.
constexpr juce::uint32 editGuardMs = 400;
} // namespace

MatrixPanel::MatrixPanel (VeskEQProcessor& p) : processor (p)
{
    addButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    addButton.onClick = [this] { showAddMenu(); };
    closeButton.getProperties().set (StyleProperties::danger, true);
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    closeButton.onClick = [this] { hide(); };
    addAndMakeVisible (addButton);
    addAndMakeVisible (closeButton);

    // false: the viewport does not delete rowList, which is a member of this panel.
    viewport.setViewedComponent (&rowList, false);
    // Vertical scroll bar only; rows never exceed the list's width.
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
}

MatrixPanel::~MatrixPanel()
{
    // The desktop would otherwise call a listener that died with this panel.
    if (listenerRegistered)
        juce::Desktop::getInstance().removeGlobalMouseListener (&outsideClick);
}

//==============================================================================
void MatrixPanel::show()
{
    rebuildRows();
    setVisible (true);
    toFront (true);
    // The flag stops a second show from registering the same listener twice.
    if (! listenerRegistered)
    {
        juce::Desktop::getInstance().addGlobalMouseListener (&outsideClick);
        listenerRegistered = true;
    }
}

void MatrixPanel::hide()
{
    if (listenerRegistered)
    {
        juce::Desktop::getInstance().removeGlobalMouseListener (&outsideClick);
        listenerRegistered = false;
    }
    setVisible (false);
    if (onClose)
        onClose();
}

int MatrixPanel::getIdealHeight() const
{
    // Each row adds 26 px to fixed room for the header and margins: 0 rows gives 84, raised to
    // 150; 3 rows give 162; 13 rows give 422, capped at 420, so the list scrolls.
    return juce::jlimit (150, 420, (int) processor.getAssignments().size() * rowPitch + 84);
}

void MatrixPanel::OutsideClick::mouseDown (const juce::MouseEvent& e)
{
    if (panel == nullptr || ! panel->isVisible())
        return;
    auto* clicked = e.eventComponent;
    // Presses on the panel or on any of its controls keep it open.
    if (clicked == panel || panel->isParentOf (clicked))
        return;
    // An open popup (a row combo's list, the add menu) or an alert is modal: its clicks are its own.
    if (juce::Component::getCurrentlyModalComponent() != nullptr)
        return;
    // Popup menu items are not children of the panel, so a press on one must not count as outside.
    if (clicked != nullptr
        && (dynamic_cast<juce::PopupMenu::CustomComponent*> (clicked) != nullptr
            || clicked->findParentComponentOfClass<juce::PopupMenu::CustomComponent>() != nullptr))
        return;
    panel->hide();
}

//==============================================================================
void MatrixPanel::showAddMenu()
{
    auto menu = buildAddMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu outlives a closed editor by one answer (0 when it is dismissed with its target).
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton).withMousePosition(),
                        [safe = juce::Component::SafePointer<MatrixPanel> (this)] (int id)
                        {
        // If the panel is gone by the time the menu answers, nothing happens; an answer of 0
        // reaches addAssignmentForTarget and does nothing there.
        if (auto* panel = safe.getComponent())
            panel->addAssignmentForTarget (id);
    });
}

void MatrixPanel::addAssignmentForTarget (ModTargetItemId id)
{
    // An id that names no target gives an empty param id and adds nothing.
    const auto target = modTargetParamId (id);
    if (id == ModTargetItems::none || target.isEmpty())
        return;
    // An existing pair keeps its depth: the processor adds nothing then.
    processor.addAssignment (0, target, 0.5f);
    // Rows are rebuilt at once: this runs from the menu callback, not from inside a row control.
    rebuildRows();
    if (onChanged)
        onChanged();
}

//==============================================================================
MatrixPanel::Row* MatrixPanel::rowAt (int row) const
{
    // A handler bound to a position the current rows no longer reach gets null and returns.
    return row >= 0 && row < (int) rows.size() ? rows[(size_t) row].get() : nullptr;
}

void MatrixPanel::postRebuild()
{
    // Several structural edits made before the message loop runs lead to a single rebuild.
    if (rebuildPosted)
        return;
    rebuildPosted = true;
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<MatrixPanel> (this)]
        {
        if (auto* panel = safe.getComponent())
        {
            // Cleared before the rebuild so that a change made during it, or in onChanged, can
            // post again.
            panel->rebuildPosted = false;
            panel->rebuildRows();
            if (panel->onChanged)
                panel->onChanged();
        }
    });
}

void MatrixPanel::sourceChanged (int row)
{
    auto* r = rowAt (row);
    if (refreshing || r == nullptr)
        return;
    // The processor refuses a source the target does not take, and clears an aux source equal to
    // the new source; the rebuild then shows what it kept.
    processor.setAssignmentSource (r->assignmentIndex, r->source->getSelectedId() - 1);
    postRebuild();
}

void MatrixPanel::targetChanged (int row)
{
    auto* r = rowAt (row);
    if (refreshing || r == nullptr)
        return;
    // Even when the id maps to no target, the rebuild still runs and shows the target the
    // processor kept.
    if (const auto target = modTargetParamId (r->target->getSelectedId()); target.isNotEmpty())
        processor.setAssignmentTarget (r->assignmentIndex, target);
    postRebuild();
}

void MatrixPanel::amountChanged (int row)
{
    auto* r = rowAt (row);
    if (refreshing || r == nullptr)
        return;
    // Starting the guard keeps refreshRows from writing the old stored depth over a slider being
    // turned.
    r->edited = true;
    r->editedAtMs = (juce::uint32) processor.nowMs();
    // The slider runs from -100 to 100 %, so 50 becomes a depth of 0.5.
    processor.setAssignmentDepth (r->assignmentIndex, (float) (r->amount->getValue() / 100.0));
}

void MatrixPanel::auxChanged (int row)
{
    auto* r = rowAt (row);
    if (refreshing || r == nullptr)
        return;
    r->edited = true;
    r->editedAtMs = (juce::uint32) processor.nowMs();
    const int id = r->auxSource->getSelectedId();
    // The processor refuses an aux source the assignment excludes; a refused choice stays shown
    // until the refresh selects the stored one.
    processor.setAssignmentAux (r->assignmentIndex, id > 1 ? id - 2 : -1, (float) (r->auxAmount->getValue() / 100.0));
    const auto list = processor.getAssignments();
    if (r->assignmentIndex < (int) list.size())
        r->builtFor.auxSource = list[(size_t) r->assignmentIndex].auxSource;
    if (onChanged)
        onChanged();
}

void MatrixPanel::removeClicked (int row)
{
    auto* r = rowAt (row);
    if (refreshing || r == nullptr)
        return;
    // A removal shifts the indices of every later assignment, so all rows are rebuilt.
    processor.removeAssignment (r->assignmentIndex);
    postRebuild();
}

//==============================================================================
bool MatrixPanel::rowsAreStale (const std::vector<ModAssignment>& list) const
{
    if (rows.size() != list.size())
        return true;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& built = rows[i]->builtFor;
        const auto& now = list[i];
        // Only source, target and aux source decide what a row's lists hold; differences in depth
        // or aux amount are refreshed in place.
        if (built.source != now.source || built.target != now.target || built.auxSource != now.auxSource)
            return true;
    }
    return false;
}

void MatrixPanel::refreshRows (const std::vector<ModAssignment>& list)
{
    // The row handlers return early while this is set, so nothing the refresh selects is written
    // back to the processor; the old value comes back when the scope ends.
    const juce::ScopedValueSetter<bool> scope (refreshing, true);
    const auto now = (juce::uint32) processor.nowMs();
    juce::uint32 guardLeft = 0;
    for (auto& r : rows)
    {
        // Rows indexing past the list are skipped; the rowsAreStale check in followChanges
        // rebuilds first when counts differ.
        if (r->assignmentIndex < 0 || r->assignmentIndex >= (int) list.size())
            continue;
        const auto& a = list[(size_t) r->assignmentIndex];
        // Unsigned difference: the guard holds across the counter's wrap.
        const bool guardOver = ! r->edited || now - r->editedAtMs > editGuardMs;
        if (! guardOver)
            guardLeft = juce::jmax (guardLeft, editGuardMs + 1 - (now - r->editedAtMs));
        // A slider held by the mouse keeps its own value even after its guard ends.
        if (guardOver && ! isHeldByMouse (*r->amount))
            r->amount->setValue (a.depth * 100.0, juce::dontSendNotification);
        if (guardOver && ! isHeldByMouse (*r->auxAmount))
            r->auxAmount->setValue (a.auxAmount * 100.0, juce::dontSendNotification);
        // A combo that does not report itself settled keeps the choice it shows.
        if (r->source->isSettled())
            r->source->setSelectedId (a.source + 1, juce::dontSendNotification);
        if (r->auxSource->isSettled())
            r->auxSource->setSelectedId (a.auxSource < 0 ? 1 : a.auxSource + 2, juce::dontSendNotification);
        if (r->target->isSettled())
            r->target->setSelectedId (modTargetItemId (a.target), juce::dontSendNotification);
    }
    // What changed meanwhile reaches the rows an edit held back once its guard is over.
    if (guardLeft > 0)
        followAfter (guardLeft);
}

void MatrixPanel::followAfter (juce::uint32 ms)
{
    // One pending follow-up at a time; a later request while one is pending is dropped.
    if (followPosted)
        return;
    followPosted = true;
    juce::Timer::callAfterDelay ((int) ms,
                                 [safe = juce::Component::SafePointer<MatrixPanel> (this)]
                                 {
        if (auto* panel = safe.getComponent())
        {
            // Cleared before following, so a guard still running can post the next follow-up.
            panel->followPosted = false;
            panel->followChanges();
        }
    });
}

void MatrixPanel::followChanges()
{
    // A hidden panel does not follow; show rebuilds the rows anyway.
    if (! isVisible())
        return;
    const auto list = processor.getAssignments();
    // Besides a changed count, an undo or a restored state can put other assignments behind the
    // same number of rows, whose lists were built for other targets.
    if (rowsAreStale (list))
    {
        rebuildRows();
        return;
    }
    refreshRows (list);
}

//==============================================================================
void MatrixPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    closeButton.setBounds (w - 30, 8, 20, 18);
    addButton.setBounds (w - 106, 8, 68, 18);
    // The row list starts 50 px down, below the title and the column captions, with 10 px margins.
    viewport.setBounds (10, 50, w - 20, h - 60);
    // Width leaves room for the vertical scroll bar; the height is at least one row pitch, so an
    // empty list still has a size. Three rows give 78 px.
    rowList.setSize (viewport.getWidth() - 10, juce::jmax ((int) rows.size(), 1) * rowPitch);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // Row 0 sits at y 2, row 1 at 28, row 2 at 54.
        const int y = 2 + rowPitch * (int) i;
        auto& r = *rows[i];
        // Column x positions plus the viewport's 10 px offset line up with the captions painted in
        // paint: source at 16, target at 110, amount at 318.
        r.source->setBounds (6, y, 86, rowHeight);
        r.target->setBounds (100, y, 200, rowHeight);
        r.amount->setBounds (308, y, 88, rowHeight);
        r.auxSource->setBounds (402, y, 88, rowHeight);
        r.auxAmount->setBounds (496, y, 76, rowHeight);
        r.remove->setBounds (580, y, 20, rowHeight);
    }
}

void MatrixPanel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    look::drawFloatingPanelFrame (g, w, h);

    g.setFont (makeUiBoldFont (15.0f));
    g.setColour (SkinPalette::textHint);
    g.drawText ("MOD MATRIX", 14, 8, 240, 18, juce::Justification::left);

    g.setFont (makeUiFont (12.0f));
    g.setColour (SkinPalette::textDim);
    g.drawText ("SOURCE", 16, 32, 90, 14, juce::Justification::left);
    g.drawText ("TARGET", 110, 32, 180, 14, juce::Justification::left);
    g.drawText ("AMOUNT", 318, 32, 80, 14, juce::Justification::left);
    g.drawText ("AUX", 412, 32, 80, 14, juce::Justification::left);
    g.drawText ("AUX AMT", 504, 32, 70, 14, juce::Justification::left);

    // With no rows, a hint replaces the list.
    if (rows.empty())
    {
        g.setFont (makeUiFont (14.0f));
        g.drawText ("no assignments - drag the + chip onto a knob or hit + ADD", 0, 60, getWidth(), 40,
                    juce::Justification::centred);
    }
}

void MatrixPanel::mouseDown (const juce::MouseEvent& e)
{
    // Only presses in the header drag the panel; the header buttons are children and take their
    // own presses.
    dragging = e.y < headerHeight;
    if (dragging)
        dragger.startDraggingComponent (this, e);
}

void MatrixPanel::mouseDrag (const juce::MouseEvent& e)
{
    // No constrainer is passed, so the drag does not keep the panel inside its parent.
    if (dragging)
        dragger.dragComponent (this, e, nullptr);
}
} // namespace vesk
