/*
 * Tests the modulation matrix panel against a processor harness. Assignments are added or changed
 * either on the processor or through the rows' combos and sliders, and the checks read both the
 * processor's assignments and the rows' lists, captions and values. Rows are rebuilt from the
 * assignments, sometimes through a posted message, so tests pump the message loop or call
 * followChanges before reading a row again. Combo ids are offset from processor indices: source n
 * shows as id n + 1, and the aux list uses id 1 for off and n + 2 for source n. Undo tests open a
 * transaction before each edit so that each edit becomes its own step.
 */
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"

#include "editor/VeskEQContent.h"
#include "editor/modulation/MatrixPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vesk
{
namespace
{
// Collects the item ids in list order, so comparing the result checks both which ids are present
// and their order.
std::vector<int> itemIds (const juce::ComboBox& combo)
{
    std::vector<int> ids;
    for (int i = 0; i < combo.getNumItems(); ++i)
        ids.push_back (combo.getItemId (i));
    return ids;
}

bool hasId (const juce::ComboBox& combo, int id)
{
    // indexOfItemId gives -1 for an id that is not in the list.
    return combo.indexOfItemId (id) >= 0;
}

/** The id of an item of the "+ ADD" menu, by submenu name (empty: top level) and caption; 0 if absent. */
int menuItemId (const juce::PopupMenu& menu, const juce::String& submenu, const juce::String& caption)
{
    // Walks only this menu's own items. A submenu is searched only when its caption matches, and
    // the first matching submenu ends the search whether or not it holds the caption.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (submenu.isEmpty() && item.subMenu == nullptr && item.text == caption)
            return item.itemID;
        if (item.subMenu != nullptr && item.text == submenu)
            return menuItemId (*item.subMenu, {}, caption);
    }
    // Also returned when submenu is empty and the caption exists only inside a submenu, since the
    // top-level match skips items that have a submenu.
    return 0;
}

class MatrixPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.tick(); // attaches the processor's tree listener, through which undo reaches the model
        panel.setBounds (0, 0, 640, 400);
    }

    void TearDown() override { panel.hide(); }

    // A band counts as in use once its used parameter is 1, which adds its targets to the rows'
    // lists and to the add menu.
    void useBand (int band) { processor.set (bandParamId (band, "used"), 1.0f); }

    // Rows are fetched through the panel each time because a rebuild replaces them; a reference
    // kept across a rebuild would point at a deleted row.
    MatrixPanel::Row& row (int i) { return *panel.getRows()[(size_t) i]; }
    int rowCount() const { return (int) panel.getRows().size(); }

    // Returns a copy, so a value read before an edit does not follow that edit.
    ModAssignment assignment (int i) { return processor->getAssignments()[(size_t) i]; }

    /** Lets posted rebuilds run. */
    static void pump() { juce::MessageManager::getInstance()->runDispatchLoopUntil (20); }

    test::ProcessorHarness processor;
    MatrixPanel panel { *processor };
};

TEST_F (MatrixPanelTest, IdealHeightFollowsTheAssignmentsAndLongListsScroll)
{
    // Pairs of assignment count and expected ideal height; 14 rows is the only case that must
    // overflow and scroll.
    const std::pair<int, int> cases[] = { { 0, 150 }, { 3, 162 }, { 14, 420 } };
    for (const auto& [count, height] : cases)
    {
        // Starts each case from no assignments, so counts do not build up across cases.
        processor->resetModulation();
        for (int i = 0; i < count; ++i)
            processor->addAssignment (i % 5, bandParamId (i, "gain"), 0.5f);
        EXPECT_EQ (panel.getIdealHeight(), height) << count;

        panel.setBounds (0, 0, 640, height);
        panel.show();
        auto& viewport = panel.getViewport();
        auto* list = viewport.getViewedComponent();
        ASSERT_NE (list, nullptr);
        // The list is 26 px per row and keeps one row's height even when empty; for example, 3
        // assignments give 78 px.
        EXPECT_EQ (list->getHeight(), std::max (count, 1) * 26) << count;
        const bool scrolls = list->getHeight() > viewport.getHeight();
        EXPECT_EQ (scrolls, count == 14) << count;
        // A list taller than the viewport must show its vertical scrollbar.
        EXPECT_TRUE (! scrolls || viewport.isVerticalScrollBarShown()) << count;
        EXPECT_FALSE (viewport.canScrollHorizontally()) << count;
    }
}

TEST_F (MatrixPanelTest, AnEmptyMatrixSaysHowToAssign)
{
    // Counts pixels near the hint colour in a strip below the column captions; a tolerance of 40
    // lets antialiased text pixels count.
    const auto textPixels = [this]
    {
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        // The hint sits centred in the band below the column captions, where no control is.
        return test::countPixels (image, { 40, 76, 560, 10 },
                                  [] (juce::Colour c) { return test::closeTo (c, SkinPalette::textDim, 40); });
    };
    panel.show();
    EXPECT_GT (textPixels(), 40);
    processor->addAssignment (0, "outGain", 0.5f);
    // rebuildRows is called directly, so the snapshot shows the new row without pumping.
    panel.rebuildRows();
    EXPECT_LT (textPixels(), 5);
}

struct RowListCase
{
    const char* label;
    int source;
    const char* target;
    // An empty list stands for all twelve sources, with the one exception applied in the loop
    // below.
    std::vector<int> sourceIds; // exactly these, in order (empty: all twelve)
    std::vector<int> auxIdsMissing; // besides the row's own source
    juce::String targetText; // the selected target's caption ("" for none)
    int targetId;
};

TEST_F (MatrixPanelTest, RowListsLeaveOutWhatTheTargetRefuses)
{
    // With band 5 in use, its seven targets join the 17 global ones in every row's target list.
    useBand (4);
    const RowListCase cases[] = {
        { "macro 2 takes LFOs, its aux not macro 2", 0, "macro2", { 1, 2, 3, 4, 5 }, { 8 }, "MACRO 2", 11 },
        { "follower 2's release lacks follower 2", 1, "envrel1", {}, { 12 }, "ENV 2 RELEASE", 41 },
        { "LFO 3's rate lacks LFO 3 as aux", 5, "grate2", {}, { 4 }, "LFO 3 RATE", 22 },
        { "an unused band gets an extra item", 0, "b8_gain", {}, {}, "BAND 9  GAIN", 1081 },
        { "band feedback has its own item", 9, "b4_fb", {}, {}, "BAND 5  FDBK", 1046 },
    };
    for (const auto& c : cases)
    {
        processor->resetModulation();
        processor->addAssignment (c.source, c.target, 0.5f);
        panel.show();
        ASSERT_EQ (rowCount(), 1) << c.label;
        auto& r = row (0);

        auto expectedSources = c.sourceIds;
        // With an empty list, all twelve sources are expected, except that a target starting with
        // envrel1 leaves out source id 11.
        if (expectedSources.empty())
            for (int n = 0; n < 12; ++n)
                if (! (juce::String (c.target).startsWith ("envrel1") && n == 10))
                    expectedSources.push_back (n + 1);
        EXPECT_EQ (itemIds (*r.source), expectedSources) << c.label;
        EXPECT_EQ (r.source->getSelectedId(), c.source + 1) << c.label;

        EXPECT_EQ (r.auxSource->getItemId (0), 1) << c.label;
        EXPECT_EQ (r.auxSource->getItemText (0), "AUX: off") << c.label;
        // Id source + 2 is the row's own main source in the aux list, and it must be left out.
        EXPECT_FALSE (hasId (*r.auxSource, c.source + 2)) << c.label << ": the main source";
        for (int missing : c.auxIdsMissing)
            EXPECT_FALSE (hasId (*r.auxSource, missing)) << c.label << " aux " << missing;
        // Twelve aux items are the off item plus eleven sources other than the main one, so each
        // further excluded source lowers the count by one.
        EXPECT_EQ (r.auxSource->getNumItems(), 12 - (int) c.auxIdsMissing.size()) << c.label;

        EXPECT_EQ (r.target->getSelectedId(), c.targetId) << c.label;
        EXPECT_EQ (r.target->getText(), c.targetText) << c.label;
        // 17 global targets, then seven for the one used band.
        const int extra = r.target->getNumItems() - (17 + 7);
        // A target on an unused band, like band 9 here, is added as one extra item so that the row
        // can still show its selection.
        EXPECT_EQ (extra, c.targetId == 1081 ? 1 : 0) << c.label;
    }
}

// The lists offer only what the processor accepts, so a refused choice comes from a row whose
// assignment changed behind the panel's back in the moment before the next refresh.
TEST_F (MatrixPanelTest, SourceChoicesAreRefusedOrClearTheAuxAsTheProcessorRules)
{
    processor->addAssignment (0, "outGain", 0.5f);
    processor->addAssignment (0, "mix", 0.5f);
    processor->addAssignment (0, "b3_gain", 0.5f);
    processor->setAssignmentAux (2, 2, 0.4f);
    panel.show();
    // These changes reach the processor after show(), so the rows still hold lists built for the
    // old targets and sources, which lets the test pick choices the processor now refuses.
    processor->setAssignmentTarget (0, "macro1");
    processor->setAssignmentSource (1, 1);

    // The main source as aux is refused, and a macro source for a macro target; the rebuild
    // shows what the processor kept.
    ASSERT_TRUE (hasId (*row (1).auxSource, 3));
    row (1).auxSource->setSelectedId (3, juce::sendNotificationSync);
    // Row 1's source is now 1, so aux id 3 names its own main source; the processor refuses it and
    // leaves no aux (-1).
    EXPECT_EQ (assignment (1).auxSource, -1);
    // Row 0 now targets macro1, and id 7 is source 6, which the processor refuses for that target,
    // so the source stays 0.
    row (0).source->setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (assignment (0).source, 0);
    // Pumping lets the posted rebuild replace the rows with lists built for what the processor
    // kept.
    pump();
    EXPECT_EQ (row (0).source->getSelectedId(), 1);
    // A macro target offers five sources, the same list as the macro2 case in the list test.
    EXPECT_EQ (row (0).source->getNumItems(), 5);
    EXPECT_EQ (row (1).auxSource->getSelectedId(), 1);
    EXPECT_FALSE (hasId (*row (1).auxSource, 3));

    // The aux source chosen as main source clears the aux.
    row (2).source->setSelectedId (3, juce::sendNotificationSync);
    pump();
    // Row 2's aux was source 2; choosing that source as main source is kept, and it clears both
    // the aux source and its amount.
    EXPECT_EQ (assignment (2).source, 2);
    EXPECT_EQ (assignment (2).auxSource, -1);
    EXPECT_EQ (assignment (2).auxAmount, 0.0f);
    EXPECT_EQ (row (2).auxSource->getSelectedId(), 1);
    EXPECT_EQ (row (2).auxAmount->getValue(), 0.0);
}

TEST_F (MatrixPanelTest, DraggingTheAmountWritesDepthsAndHoldsTheRefreshFor400Ms)
{
    processor->addAssignment (0, "outGain", 0.5f);
    panel.show();
    auto& amount = *row (0).amount;
    const auto centre = amount.getLocalBounds().getCentre().toFloat();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // Calls the slider's mouse handlers directly, and each drag step moves 12 px further up than
    // the last.
    amount.mouseDown (test::mouseEventAt (amount, centre, left));
    float previous = assignment (0).depth;
    for (int step = 1; step <= 4; ++step)
    {
        amount.mouseDrag (test::mouseEventAt (amount, centre - juce::Point<float> (0.0f, 12.0f * (float) step), left));
        const float depth = assignment (0).depth;
        EXPECT_GT (depth, previous) << step;
        // The slider shows percent, and the depth is its value divided by 100.
        EXPECT_FLOAT_EQ (depth, (float) (amount.getValue() / 100.0)) << step;
        previous = depth;
    }
    amount.mouseUp (test::mouseEventAt (amount, centre - juce::Point<float> (0.0f, 48.0f), left));
    const double shown = amount.getValue();

    processor->setAssignmentDepth (0, -0.3f); // a ring drag elsewhere
    // The clock has not moved since the drag, so exactly 400 ms later still counts as inside the
    // hold and the shown value must not change; one more ms ends the hold.
    processor.clockMs += 400;
    panel.followChanges();
    EXPECT_EQ (amount.getValue(), shown) << "within 400 ms of the edit";
    processor.clockMs += 1;
    panel.followChanges();
    // A depth of -0.3 shows as -30 on the percent scale.
    EXPECT_EQ (amount.getValue(), -30.0);

    // A change held back by the guard shows once the guard is over, with nothing else to prompt it.
    amount.setValue (10.0, juce::sendNotificationSync);
    processor->setAssignmentDepth (0, 0.7f);
    panel.followChanges();
    EXPECT_EQ (amount.getValue(), 10.0) << "within 400 ms of the edit";
    processor.clockMs += 401;
    // followChanges is not called again: the panel itself must notice the hold ending and show 70
    // within 5 s of pumping.
    EXPECT_TRUE (test::pumpUntil ([&] { return amount.getValue() == 70.0; }, 5000));
}

TEST_F (MatrixPanelTest, RemoveAndWheelStepsRebuildAfterTheirControlReturned)
{
    processor->addAssignment (0, "outGain", 0.5f);
    processor->addAssignment (1, "mix", 0.25f);
    panel.show();

    // triggerClick posts the click and the removal rebuild runs later, so the row count is polled.
    row (0).remove->triggerClick();
    ASSERT_TRUE (test::pumpUntil ([this] { return rowCount() == 1; }));
    ASSERT_EQ (processor->getAssignments().size(), 1u);
    EXPECT_EQ (row (0).target->getText(), "MIX");
    // The remaining row is the former second one, with its 0.25 depth shown as 25.
    EXPECT_EQ (row (0).amount->getValue(), 25.0);

    // The wheel selects synchronously inside the combo's own handler; the rebuild that deletes the
    // combo must wait until it returned.
    auto& combo = *row (0).source;
    const juce::Component::SafePointer<juce::Component> alive (&combo);
    // A downward wheel step moves the selection one item on, from source 1 to source 2.
    combo.mouseWheelMove (test::mouseEventAt (combo), test::wheelDelta (-1.0f));
    EXPECT_EQ (assignment (0).source, 2);
    EXPECT_NE (alive.getComponent(), nullptr) << "the combo lives until its handler returned";
    ASSERT_TRUE (test::pumpUntil ([&] { return alive.getComponent() == nullptr; }));
    ASSERT_EQ (rowCount(), 1);
    // The rebuilt combo shows id 3 for source 2.
    EXPECT_EQ (row (0).source->getSelectedId(), 3);
}

TEST_F (MatrixPanelTest, AddMenuAddsLfo1AtHalfDepthAndKeepsAnExistingPair)
{
    useBand (1);
    useBand (6);
    int changes = 0;
    panel.onChanged = [&changes] { ++changes; };
    panel.show();

    // Menu item ids match the target combo ids. Band items are listed only for bands in use, here
    // bands 2 and 7.
    const auto menu = panel.buildAddMenu();
    EXPECT_EQ (menuItemId (menu, {}, "OUT GAIN"), 1);
    EXPECT_EQ (menuItemId (menu, "Macros", "MACRO 3"), 12);
    EXPECT_EQ (menuItemId (menu, "LFO rates", "LFO 5 RATE"), 24);
    EXPECT_EQ (menuItemId (menu, "Env followers", "ENV 3 RELEASE"), 42);
    EXPECT_EQ (menuItemId (menu, "Band 7", "FDBK"), 1066);
    EXPECT_EQ (menuItemId (menu, "Band 1", "FREQ"), 0) << "band 1 is not in use";
    const int vesk = menuItemId (menu, "Band 2", "VESK");
    ASSERT_EQ (vesk, 1013);

    // Id 0 is what a dismissed menu gives, so it must add nothing.
    panel.addAssignmentForTarget (0);
    EXPECT_FALSE (processor->hasAssignments()) << "a dismissed menu adds nothing";

    // A new assignment takes source 0 at depth 0.5.
    panel.addAssignmentForTarget (vesk);
    ASSERT_EQ (processor->getAssignments().size(), 1u);
    EXPECT_EQ (assignment (0).source, 0);
    EXPECT_EQ (assignment (0).target, bandParamId (1, "time"));
    EXPECT_FLOAT_EQ (assignment (0).depth, 0.5f);
    EXPECT_EQ (rowCount(), 1);
    EXPECT_EQ (row (0).target->getText(), "BAND 2  VESK");
    EXPECT_EQ (changes, 1);

    processor->setAssignmentDepth (0, 0.8f);
    // Adding the same target again keeps the existing assignment and its changed depth, and adds
    // no row.
    panel.addAssignmentForTarget (vesk);
    ASSERT_EQ (processor->getAssignments().size(), 1u);
    EXPECT_FLOAT_EQ (assignment (0).depth, 0.8f);
    EXPECT_EQ (rowCount(), 1);
}

TEST_F (MatrixPanelTest, DepthAndAuxAmountEditsLeaveNothingToUndo)
{
    processor->addAssignment (0, "outGain", 0.5f);
    processor->setAssignmentAux (0, 7, 0.1f);
    panel.show();
    auto& undo = *processor;
    undo.beginUndoTransaction();
    undo.clearUndoHistory();

    row (0).amount->setValue (-70.0, juce::sendNotificationSync);
    // Each edit gets a transaction of its own, so any edit that recorded something would leave a
    // step; canUndo staying false shows that none did.
    undo.beginUndoTransaction();
    row (0).auxAmount->setValue (20.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (assignment (0).depth, -0.7f);
    EXPECT_FLOAT_EQ (assignment (0).auxAmount, 0.2f);
    // Changing the aux amount must leave the aux source at 7.
    EXPECT_EQ (assignment (0).auxSource, 7);
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (MatrixPanelTest, StructuralEditsAreOneUndoStepEach)
{
    useBand (2);
    panel.show();
    auto& undo = *processor;
    undo.clearUndoHistory();
    // Each edit opens its own transaction and then pumps, so posted rebuilds finish and the edit
    // lands as one undo step.
    const auto step = [&] (auto&& edit)
    {
        undo.beginUndoTransaction();
        edit();
        pump();
    };
    // Target id 1 is outGain, and the new assignment takes source 0.
    step ([&] { panel.addAssignmentForTarget (1); });
    step ([&] { row (0).source->setSelectedId (4, juce::sendNotificationSync); });
    // Id 1022 maps to the processor target b2_q, which the first undo below reads back.
    step ([&] { row (0).target->setSelectedId (1022, juce::sendNotificationSync); });
    // Aux id 9 is source 7.
    step ([&] { row (0).auxSource->setSelectedId (9, juce::sendNotificationSync); });
    ASSERT_EQ (assignment (0).auxSource, 7);

    // Undo runs in reverse order: first the aux, then the target, then the source, then the add.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (assignment (0).auxSource, -1);
    EXPECT_EQ (assignment (0).target, "b2_q");
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (assignment (0).target, "outGain");
    EXPECT_EQ (assignment (0).source, 3);
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (assignment (0).source, 0);
    ASSERT_TRUE (undo.undo());
    EXPECT_FALSE (processor->hasAssignments());
}

TEST_F (MatrixPanelTest, RowsFollowARestoredStateWithAsManyAssignments)
{
    test::ProcessorHarness other;
    other->addAssignment (5, "outGain", 0.3f);
    other->addAssignment (9, "envatk1", 0.6f);
    other->setAssignmentAux (1, 11, 0.5f);
    juce::MemoryBlock state;
    // The state comes from a separate processor, so restoring it replaces the assignments without
    // any edit through the panel.
    other->getStateInformation (state);

    processor->addAssignment (0, "macro2", 0.5f);
    processor->addAssignment (1, "envrel0", 0.5f);
    panel.show();
    // The macro2 target offers five sources before the restore.
    ASSERT_EQ (row (0).source->getNumItems(), 5);

    processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (processor->getAssignments().size(), 2u);
    ASSERT_EQ (assignment (0).target, "outGain");
    // The count stays at two across the restore, so the rows must be refreshed because their
    // content changed, not because the count did.
    panel.followChanges();

    ASSERT_EQ (rowCount(), 2);
    EXPECT_EQ (row (0).source->getNumItems(), 12) << "outGain takes every source";
    EXPECT_EQ (row (0).source->getSelectedId(), 6);
    EXPECT_EQ (row (0).target->getText(), "OUT GAIN");
    EXPECT_TRUE (hasId (*row (0).auxSource, 8)) << "macro 2 is no longer excluded";
    // Row 1 targets envatk1, so source id 11 is left out.
    EXPECT_FALSE (hasId (*row (1).source, 11)) << "follower 2 may not drive its own attack";
    EXPECT_TRUE (hasId (*row (1).source, 10));
    EXPECT_FALSE (hasId (*row (1).auxSource, 12));
    // Aux source 11 shows as id 13.
    EXPECT_EQ (row (1).auxSource->getSelectedId(), 13);
    EXPECT_EQ (row (1).amount->getValue(), 60.0);
}

TEST_F (MatrixPanelTest, TheHeaderDragsThePanelAndTheBodyDoesNot)
{
    juce::Component parent;
    parent.setBounds (0, 0, 1080, 705);
    parent.addAndMakeVisible (panel);
    panel.setBounds (220, 140, 640, 200);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // Presses at the given panel-local y, then drags 40 px right and 25 px down.
    const auto drag = [&] (float pressY)
    {
        const juce::Point<float> from (300.0f, pressY);
        panel.mouseDown (test::mouseEventAt (panel, from, left));
        panel.mouseDrag (test::mouseEventAt (panel, from + juce::Point<float> (40.0f, 25.0f), left));
    };
    // y 40 lies in the body, so the panel stays where it is.
    drag (40.0f);
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (220, 140));
    // y 12 lies in the header, so the panel moves by the whole drag, from (220, 140) to (260,
    // 165).
    drag (12.0f);
    EXPECT_EQ (panel.getPosition(), juce::Point<int> (260, 165));
    // Removes the panel before parent is destroyed, because the panel is a fixture member and
    // outlives this local parent.
    parent.removeChildComponent (&panel);
}
} // namespace
} // namespace vesk
