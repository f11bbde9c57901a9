/*
 * Opens editors on a fresh EditorHarness per test and checks the window and what it persists. The
 * width stored under editorW2 is snapped to a size, then written back. The height follows the 1080
 * by 705 design ratio, while the content keeps its design bounds and only its transform scales.
 * The footer state, macro labels and skin are read from the state properties. A skin change swaps
 * in rebuilt content on a later message-loop turn. The harness destructor reapplies zeribMidnight,
 * so the global skin set by one test does not reach the next.
 */
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"

#include "editor/look/SkinPalette.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
using Props = EditorStateProperties;

struct OpeningCase
{
    const char* label;
    // A void value means the property is never written, which is a different case from "wide", a
    // value that is present but is not a number.
    juce::var stored; // void: no property
    int width, height;
};

TEST (EditorWindow, OpensAtTheStoredWidthSnappedAndWritesItBack)
{
    // Heights are round(width * 705 / 1080), e.g. 945 * 705 / 1080 = 616.875, which gives 617.
    // Anything below 945, missing or non-numeric opens at 945. 1400 comes down to 1350, and 5000
    // stops at 2160.
    const OpeningCase cases[] = {
        { "missing", {}, 945, 617 },  { "810", 810, 945, 617 },
        { "899", 899, 945, 617 },     { "900", 900, 945, 617 },
        { "1215", 1215, 1215, 793 },  { "1400", 1400, 1350, 881 },
        { "5000", 5000, 2160, 1410 }, { "not a number", "wide", 945, 617 },
    };
    for (const auto& c : cases)
    {
        test::EditorHarness h;
        if (! c.stored.isVoid())
            h.store (Props::editorW2, c.stored);
        auto editor = h.open();
        EXPECT_EQ (editor->getWidth(), c.width) << c.label;
        EXPECT_EQ (editor->getHeight(), c.height) << c.label;
        // The snapped width, not the stored one, is what the state holds afterwards, so the next
        // editor opens already snapped.
        EXPECT_EQ ((int) h.stored (Props::editorW2), c.width) << c.label;
    }
}

TEST (EditorWindow, AnyWidthSnapsAndOnlyTheContentTransformScales)
{
    // These pairs fit snapping to the nearest of 945, 1080, 1215, 1350, 1620 and 2160, with exact
    // midpoints going down. For example, 1147 is below the 1147.5 midpoint and gives 1080, while
    // 1485 and 1890 are midpoints and fall to 1350 and 1620.
    const std::pair<int, int> cases[] = { { 1000, 945 },  { 1147, 1080 }, { 1148, 1215 },
                                          { 1485, 1350 }, { 1890, 1620 }, { 2160, 2160 } };
    test::EditorHarness h;
    auto editor = h.open();
    for (const auto& [proposed, snapped] : cases)
    {
        editor->setSize (proposed, proposed * 705 / 1080);
        // The snap is applied after setSize returns, so the message loop is pumped until the width
        // reaches the snapped value.
        EXPECT_TRUE (test::pumpUntil ([&] { return editor->getWidth() == snapped; })) << proposed;
        EXPECT_EQ (editor->getHeight(), (int) std::lround (snapped * 705.0 / 1080.0)) << proposed;
        auto* content = editor->getContent();
        // The content never resizes. It stays at 0, 0, 1080, 705 and is scaled as a whole, so its
        // layout code only ever sees design coordinates.
        EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 1080, 705)) << proposed;
        // The content's far corner lands on the window's.
        const auto corner = content->localPointToGlobal (juce::Point<float> (1080.0f, 705.0f));
        // For a snap to 1620, the design corner (1080, 705) must land at (1620, 1057.5).
        EXPECT_NEAR (corner.x, (float) snapped, 0.01f) << proposed;
        EXPECT_NEAR (corner.y, 705.0f * (float) snapped / 1080.0f, 0.01f) << proposed;
        EXPECT_EQ ((int) h.stored (Props::editorW2), snapped) << proposed;
    }
}

TEST (EditorWindow, ASecondEditorOpensAtTheWidthTheFirstLeft)
{
    test::EditorHarness h;
    {
        auto editor = h.open();
        // 1620 is already a snap width, and the first editor is destroyed at the end of this scope
        // before the second one opens.
        editor->setSize (1620, 1058);
    }
    EXPECT_EQ (h.open()->getWidth(), 1620);
}

TEST (EditorWindow, TheEditorOpenFlagFollowsTheEditor)
{
    test::EditorHarness h;
    // The flag is cleared before any editor exists and again after the only one is destroyed.
    EXPECT_FALSE (h.processor->isEditorOpen());
    {
        auto editor = h.open();
        EXPECT_TRUE (h.processor->isEditorOpen());
    }
    EXPECT_FALSE (h.processor->isEditorOpen());
}

TEST (EditorWindow, ClosingTheFooterHidesItsSectionsAndIsRemembered)
{
    test::EditorHarness h;
    {
        auto editor = h.open();
        auto& content = *editor->getContent();
        EXPECT_TRUE (content.getMasterSection().isVisible());
        // With the footer open the display is 522 px high. Closing the footer gives it 87 more px
        // (609), which is the footer's 117 px open height minus its 30 px closed strip.
        EXPECT_EQ (content.getDisplay().getHeight(), 522);

        content.getFooterButton().triggerClick();
        test::pumpUntil ([&] { return ! content.isFooterOpen(); });

        EXPECT_FALSE (content.getMasterSection().isVisible());
        EXPECT_FALSE (content.getModulationSection().isVisible());
        for (int i = 0; i < numMacros; ++i)
        {
            EXPECT_FALSE (content.getMacroStrip().getKnob (i).isVisible());
            EXPECT_FALSE (content.getMacroStrip().getLabel (i).isVisible());
            EXPECT_FALSE (content.getMacroStrip().getChip (i).isVisible());
        }
        // The closed footer strip runs from y 675 to 705, and the button sits inside it.
        EXPECT_EQ (content.getFooterButton().getBounds(), juce::Rectangle<int> (508, 690, 64, 13));
        EXPECT_EQ (content.getFooterButton().getButtonText(), "^");
        EXPECT_EQ (content.getDisplay().getHeight(), 609);
        // It is stored as a real bool, not an int, and that stored bool is what the reopened
        // editor reads.
        EXPECT_TRUE (h.stored (Props::footerOpen).isBool());
        EXPECT_FALSE ((bool) h.stored (Props::footerOpen));
    }
    auto reopened = h.open();
    EXPECT_FALSE (reopened->getContent()->isFooterOpen());
    EXPECT_FALSE (reopened->getContent()->getMasterSection().isVisible());
    EXPECT_EQ (reopened->getContent()->getDisplay().getHeight(), 609);
}

TEST (EditorWindow, MissingPropertiesReadAsTheirDefaults)
{
    test::EditorHarness h;
    // With both properties removed, the editor falls back to its defaults: footer open, preset
    // "Default", and macro labels numbered from 1, so index 2 reads "MACRO 3".
    h.processor->getParameterState().state.removeProperty (Props::footerOpen, nullptr);
    h.processor->getParameterState().state.removeProperty (Props::presetName, nullptr);
    auto editor = h.open();
    auto& content = *editor->getContent();
    EXPECT_TRUE (content.isFooterOpen());
    EXPECT_EQ (content.getFooterButton().getButtonText(), "x");
    EXPECT_EQ (content.getHeader().getButton (HeaderBar::presetName).getButtonText(), "Default");
    EXPECT_EQ (content.getMacroStrip().getLabel (2).getText(), "MACRO 3");
}

// The header and footer edges are drawn in the skin's bar line colour; probed away from every control.
// The EQ display (x 24 to 1056) reaches down to the footer and covers the footer's line, so that
// line is probed beside it.
TEST (EditorWindow, BarLinesAreDrawnInTheSkinsBarLineColour)
{
    for (int skin : { (int) Skin::zeribMidnight, (int) Skin::classic })
    {
        test::EditorHarness h;
        h.store (Props::skinIdx, skin);
        auto editor = h.open();
        auto& content = *editor->getContent();
        // Opening the editor applies the stored skinIdx to the global currentSkin.
        EXPECT_EQ (currentSkin, skin);
        for (int x : { 5, 300, 760, 1075 })
            EXPECT_EQ (test::pixelAt (content, x, 47), SkinPalette::barLine) << skin << " header x " << x;
        for (int x : { 5, 20, 1060, 1075 })
            EXPECT_EQ (test::pixelAt (content, x, 705 - 117 - 1), SkinPalette::barLine) << skin << " footer x " << x;
        content.toggleFooter();
        for (int x : { 5, 1075 })
            EXPECT_EQ (test::pixelAt (content, x, 705 - 30 - 1), SkinPalette::barLine) << skin << " closed footer x " << x;
    }
}

TEST (EditorWindow, SkinChangeRebuildsTheContentAndKeepsWhatTheStateHolds)
{
    test::EditorHarness h;
    auto editor = h.open();
    editor->setSize (1350, 881);
    test::pumpUntil ([&] { return editor->getWidth() == 1350; });
    auto* before = editor->getContent();
    // The label is set with a synchronous notification, so it reaches the state before the skin
    // change rebuilds the content.
    before->getMacroStrip().getLabel (1).setText ("Wobble amount", juce::sendNotificationSync);
    before->toggleFooter();
    before->showMatrixPanel();
    h.processor.set (bandParamId (4, "used"), 1.0f);
    before->selectBand (4);
    ASSERT_EQ (before->getSelection().primary, 4);
    ASSERT_TRUE (before->getMatrixPanel().isVisible());

    h.store (Props::skinIdx, (int) Skin::bloodwood);
    before->onSkinChanged();
    EXPECT_EQ (editor->getContent(), before) << "the content must outlive the menu callback that fired";
    // The rebuild waits for a later turn of the message loop, so the test pumps until the content
    // pointer changes.
    ASSERT_TRUE (test::pumpUntil ([&] { return editor->getContent() != before; }));

    auto& after = *editor->getContent();
    EXPECT_EQ (currentSkin, (int) Skin::bloodwood);
    EXPECT_EQ (test::pixelAt (after, 300, 47), SkinPalette::barLine);
    // Transient UI such as the matrix panel and the band selection is dropped. The width, the
    // footer state and the macro label survive because they live in the state properties.
    EXPECT_FALSE (after.getMatrixPanel().isVisible());
    EXPECT_EQ (after.getSelection().primary, -1);
    EXPECT_EQ (after.getSelection().count(), 0);
    EXPECT_EQ (editor->getWidth(), 1350);
    EXPECT_FALSE (after.isFooterOpen());
    // The label comes back cut to 12 characters, which is the length of "Wobble amoun".
    EXPECT_EQ (after.getMacroStrip().getLabel (1).getText(), "Wobble amoun");
    EXPECT_EQ (after.getMacroStrip().getLabel (0).getText(), "MACRO 1");
    EXPECT_EQ ((int) h.stored (Props::editorW2), 1350);
    EXPECT_EQ (editor->getIndexOfChildComponent (&after), editor->getNumChildComponents() - 2)
        << "the resize corner stays above the rebuilt content";
}

TEST (EditorWindow, AReloadPostedForAClosedEditorDoesNothing)
{
    test::EditorHarness h;
    auto editor = h.open();
    h.store (Props::skinIdx, (int) Skin::classic);
    // Both the posted skin reload and the posted size snap are still pending when the editor is
    // reset below.
    editor->scheduleSkinReload();
    editor->setSize (1000, 653); // a snap posted as well
    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    // Running the dispatch loop after the editor is gone must not apply the classic skin that was
    // stored.
    EXPECT_EQ (currentSkin, (int) Skin::zeribMidnight);
    EXPECT_FALSE (h.processor->isEditorOpen());
}
} // namespace
} // namespace vesk
