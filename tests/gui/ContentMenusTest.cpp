/*
 * Tests the settings and help menus of the editor content. Menus are rendered to text by
 * describeMenu, and each menu id is sent through handleSettingsMenuResult or handleHelpMenuResult.
 * The tests cover window sizes, skins, the serial reorder panel, preset initialization, preset
 * loading, tooltips and ids that must be ignored. A global test environment keeps the preset root
 * in a temporary folder for the whole run. Each fixture opens an editor through the harness and
 * reaches the content through that editor.
 */
#include "ContentPresetRoot.h"
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"
#include "support/PresetFixture.h"

#include "editor/look/SkinPalette.h"
#include "editor/WindowSizing.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
using Props = EditorStateProperties;

/** No editor test reads or writes the real documents folder: until a test points the preset root
    elsewhere, it is a temporary folder of this run. */
struct NoRealPresetRoot : ::testing::Environment
{
    // Held for the whole test run: created before the first test and released after the last one.
    std::unique_ptr<test::ContentPresetRoot> root;
    void SetUp() override { root = std::make_unique<test::ContentPresetRoot>(); }
    void TearDown() override { root.reset(); }
};
// Registered during static initialization so it runs before any test. GoogleTest takes ownership
// of the environment, and the pointer itself is never read.
[[maybe_unused]] auto* const noRealPresetRoot = ::testing::AddGlobalTestEnvironment (new NoRealPresetRoot);

class ContentMenus : public ::testing::Test
{
protected:
    // Read again on every call, so after a skin rebuild replaces the content, this returns the new
    // one.
    VeskEQContent& content() { return *editor->getContent(); }
    // Going by the expected strings, each item renders as "text id", a ticked item adds "*", items
    // are joined by " | " and a submenu renders as "Name > [...]".
    juce::String settingsMenu() { return test::describeMenu (content().buildSettingsMenu()); }
    juce::String helpMenu() { return test::describeMenu (content().buildHelpMenu()); }
    // XML snapshot of the full parameter state, used to show that nothing changed.
    juce::String stateXml() { return h.processor->getParameterState().copyState().toXmlString(); }

    // Counts only TooltipWindow objects that are direct children of the content.
    int tooltipWindows()
    {
        int n = 0;
        for (auto* child : content().getChildren())
            n += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
        return n;
    }

    // Declaration order matters: the preset root is set up first, then the harness, then the
    // editor opened from that harness.
    test::ContentPresetRoot presets;
    test::EditorHarness h;
    std::unique_ptr<VeskEQEditor> editor = h.open();
};

// Expected window size submenu, with ids 10 to 16 for 75 % through 200 %. For example, tickedId 12
// gives the item "100 % 12*".
juce::String sizesTicking (int tickedId)
{
    juce::StringArray items;
    const char* names[] = { "75 %", "87 %", "100 %", "112 %", "125 %", "150 %", "200 %" };
    for (int i = 0; i < 7; ++i)
        items.add (juce::String (names[i]) + " " + juce::String (10 + i) + (10 + i == tickedId ? "*" : ""));
    return "Window size > [" + items.joinIntoString (" | ") + "]";
}

// Expected skin submenu, with ids 30 to 32 for skin indices 0 to 2 and the current skin marked.
juce::String skinsTicking (int skin)
{
    return juce::String ("Skin > [Zerib Midnight 30") + (skin == 0 ? "*" : "") + " | Bloodwood 31" + (skin == 1 ? "*" : "")
           + " | Classic 32" + (skin == 2 ? "*" : "") + "]";
}

struct SettingsCase
{
    float serial;
    int windowWidth, skin;
    const char* reorder;
    int tickedSize;
};

TEST_F (ContentMenus, SettingsMenuShowsRoutingWindowWidthAndSkin)
{
    // Width 945 ticks id 11 (87 %), 810 ticks 10, 1080 ticks 12 and 2160 ticks 16. With
    // bandsSerial at 0 the reorder item gains "(off)", and band count 4 there is the item's id.
    const SettingsCase cases[] = {
        { 0.0f, 945, 0, "Reorder serial bands... 4 (off)", 11 },  { 1.0f, 945, 0, "Reorder serial bands... 4", 11 },
        { 1.0f, 810, 1, "Reorder serial bands... 4", 10 },        { 0.0f, 2160, 2, "Reorder serial bands... 4 (off)", 16 },
        { 0.0f, 1080, 2, "Reorder serial bands... 4 (off)", 12 },
    };
    for (const auto& c : cases)
    {
        h.processor.set ("bandsSerial", c.serial);
        // The height follows from the width, so each case sets a valid window size.
        editor->setSize (c.windowWidth, window::heightForWidth (c.windowWidth));
        applySkin (c.skin);
        EXPECT_EQ (settingsMenu(), "Initialize preset 1 | Show user presets folder 2 | " + juce::String (c.reorder) + " | "
                                       + sizesTicking (c.tickedSize) + " | " + skinsTicking (c.skin))
            << c.windowWidth;
    }
}

TEST_F (ContentMenus, WindowSizeItemsResizeTheWindowAndAreTickedAfterwards)
{
    // Each id with the bounds it must produce. 100 % is 1080 by 705 and the other sizes scale from
    // it; for example, id 11 gives 945 by 617.
    const std::pair<int, juce::Rectangle<int>> cases[] = {
        { 11, { 0, 0, 945, 617 } },  { 10, { 0, 0, 810, 529 } },   { 12, { 0, 0, 1080, 705 } },  { 13, { 0, 0, 1215, 793 } },
        { 14, { 0, 0, 1350, 881 } }, { 15, { 0, 0, 1620, 1058 } }, { 16, { 0, 0, 2160, 1410 } },
    };
    // The window is moved first so the check shows that resizing keeps the top-left corner.
    editor->setTopLeftPosition (40, 30);
    for (const auto& [id, size] : cases)
    {
        content().handleSettingsMenuResult (id);
        // A predicate that is never true just runs the message loop for a bounded time, letting
        // deferred resizing happen.
        test::pumpUntil ([] { return false; }, 20);
        EXPECT_EQ (editor->getBounds(), size.withPosition (40, 30)) << id;
        // The chosen width is stored in the editor state as editorW2.
        EXPECT_EQ ((int) h.stored (Props::editorW2), size.getWidth()) << id;
        EXPECT_TRUE (settingsMenu().contains (" " + juce::String (id) + "*")) << id;
    }
}

TEST_F (ContentMenus, AContentWithoutAWindowTicksFullSizeAndIgnoresSizes)
{
    // A content that is not inside an editor window ticks 100 % and keeps its 1080 by 705 bounds
    // when a size id arrives. The opened editor stays at 945.
    VeskEQContent loose (*h.processor);
    EXPECT_TRUE (test::describeMenu (loose.buildSettingsMenu()).contains (sizesTicking (12)));
    loose.handleSettingsMenuResult (16);
    EXPECT_EQ (loose.getBounds(), juce::Rectangle<int> (0, 0, 1080, 705));
    EXPECT_EQ (editor->getWidth(), 945);
}

TEST_F (ContentMenus, ReorderOpensTheChainPanelSizedByItsBands)
{
    // The chain panel gets 35 pixels wider per used band (300 for three bands, 370 for five) and
    // stays centred on x 540, half of 1080.
    const std::pair<std::vector<int>, juce::Rectangle<int>> cases[] = {
        { { 2, 7, 11 }, { 390, 200, 300, 128 } },
        { { 0, 3, 4, 9, 15 }, { 355, 200, 370, 128 } },
    };
    h.processor.set ("bandsSerial", 1.0f);
    for (const auto& [bands, bounds] : cases)
    {
        // Only the listed bands are marked as used.
        for (int b = 0; b < numBands; ++b)
            h.processor.set (bandParamId (b, "used"), std::find (bands.begin(), bands.end(), b) != bands.end() ? 1.0f : 0.0f);
        // Hidden first so the visibility check proves that id 4 opened it.
        content().getSerialPanel().setVisible (false);
        content().handleSettingsMenuResult (4);
        EXPECT_TRUE (content().getSerialPanel().isVisible()) << bands.size();
        EXPECT_EQ (content().getSerialPanel().getBounds(), bounds) << bands.size();
    }
}

TEST_F (ContentMenus, SkinItemsStoreTheSkinAndRebuildTheContentEvenWhenUnchanged)
{
    // Id 31 comes twice to check that picking the current skin still stores it and rebuilds the
    // content. The skin index is id minus 30.
    for (int id : { 32, 31, 31, 30 })
    {
        // Becomes null once the old content is deleted.
        const juce::Component::SafePointer<VeskEQContent> before (&content());
        content().handleSettingsMenuResult (id);
        EXPECT_EQ ((int) h.stored (Props::skinIdx), id - 30);
        // The old content is replaced only after the handler has returned.
        EXPECT_NE (before.getComponent(), nullptr) << id;
        // The old content is deleted later on the message loop, so the loop is pumped until that
        // happens.
        EXPECT_TRUE (test::pumpUntil ([&] { return before == nullptr; })) << id;
        EXPECT_EQ (currentSkin, id - 30) << id;
        EXPECT_TRUE (settingsMenu().contains (skinsTicking (id - 30))) << id;
    }
}

TEST_F (ContentMenus, ShowUserFolderRevealsTheUserFolderCreatingIt)
{
    juce::Array<juce::File> revealed;
    // Replaced so that no file browser opens; the hook only records which folder would be
    // revealed.
    content().revealFolder = [&] (const juce::File& folder) { revealed.add (folder); };
    ASSERT_FALSE (presets.user.exists());
    content().handleSettingsMenuResult (2);
    ASSERT_EQ (revealed.size(), 1);
    EXPECT_EQ (revealed[0], presets.user);
    EXPECT_TRUE (presets.user.isDirectory());
}

TEST_F (ContentMenus, InitializeFromTheSettingsMenuResetsNamesAndLeavesNothingToUndo)
{
    // Builds a dirty state: a changed gain, custom preset and macro names, the mix lock, a
    // non-default skin and an open undo transaction.
    h.processor.set ("b0_gain", 7.0f);
    h.store (Props::presetName, "Warm");
    h.store (Props::macroName (2), "WOBBLE");
    h.store (Props::mixLock, 1);
    h.processor->getParameterState().copyState();
    h.processor->beginUndoTransaction();
    applySkin (2);
    h.store (Props::skinIdx, 2);
    const int width = editor->getWidth();

    // Id 1 resets parameters and names to their defaults. Skin, mix lock and window width must
    // survive, and the undo history must be empty.
    content().handleSettingsMenuResult (1);

    EXPECT_EQ (h.processor.get ("b0_gain"), 0.0f);
    EXPECT_EQ (content().getHeader().getButton (HeaderBar::presetName).getButtonText(), "Default");
    EXPECT_EQ (h.stored (Props::presetName).toString(), "Default");
    for (int n = 0; n < numMacros; ++n)
        EXPECT_EQ (h.stored (Props::macroName (n)).toString(), "MACRO " + juce::String (n + 1));
    EXPECT_EQ ((int) h.stored (Props::skinIdx), 2);
    EXPECT_EQ ((int) h.stored (Props::mixLock), 1);
    EXPECT_EQ ((int) h.stored (Props::editorW2), width);
    EXPECT_FALSE (h.processor->canUndo());
}

TEST_F (ContentMenus, ALoadedPresetsSkinWaitsForTheNextEditor)
{
    // A preset is written and then edited so its PARAMS element also carries a skin index of 2 and
    // a width of 2160.
    const auto file = presets.root.getChildFile ("Red Room.xml");
    test::PresetFixture::writePreset (file, 2.0f);
    file.replaceWithText (file.loadFileAsString().replace ("<PARAMS>", "<PARAMS skinIdx=\"2\" editorW2=\"2160\">"));
    const juce::Component::SafePointer<VeskEQContent> shown (&content());
    juce::Array<juce::File> list;
    content().getPresetManager().buildPresetMenu (list);
    ASSERT_EQ (list.size(), 1);

    // Id 100 with the one-file list loads that preset.
    content().getPresetManager().handlePresetMenuResult (100, list);
    test::pumpUntil ([] { return false; }, 30);
    EXPECT_EQ (shown.getComponent(), editor->getContent()) << "the content is not rebuilt";
    // Loading stores skin index 2 but leaves the shown skin and content in place. The stored width
    // stays at the editor's 945, not the preset's 2160.
    EXPECT_EQ (currentSkin, (int) Skin::zeribMidnight);
    EXPECT_EQ ((int) h.stored (Props::skinIdx), 2);
    EXPECT_EQ ((int) h.stored (Props::editorW2), 945);
    EXPECT_EQ (h.processor.get ("b0_gain"), 2.0f);
    EXPECT_EQ (content().getHeader().getButton (HeaderBar::presetName).getButtonText(), "Red Room");

    editor.reset();
    editor = h.open();
    // Only a newly opened editor takes up the stored skin.
    EXPECT_EQ (currentSkin, (int) Skin::classic);
}

TEST_F (ContentMenus, DismissedAndUnknownIdsChangeNothing)
{
    // Serial mode and one used band are set so that a stray reorder would have a panel to show.
    h.processor.set ("bandsSerial", 1.0f);
    h.processor.set ("b0_used", 1.0f);
    bool skinChanged = false;
    content().onSkinChanged = [&] { skinChanged = true; };
    const auto before = stateXml();
    // Each id goes to both handlers and lies outside, between or just beside the ids those menus
    // use.
    for (int id : { 0, -1, 3, 5, 9, 17, 29, 33, 100 })
    {
        content().handleSettingsMenuResult (id);
        content().handleHelpMenuResult (id);
    }
    test::pumpUntil ([] { return false; }, 20);
    EXPECT_EQ (stateXml(), before);
    EXPECT_FALSE (skinChanged);
    EXPECT_EQ (editor->getWidth(), 945);
    EXPECT_FALSE (content().getSerialPanel().isVisible());
    EXPECT_FALSE (content().getHelpOverlay().isVisible());
}

struct TipsCase
{
    const char* label;
    juce::var stored; // void: the property is missing
    bool ticked;
    int storedAfterFirst;
};

TEST_F (ContentMenus, TooltipsItemTogglesTheSettingAndKeepsAtMostOneWindow)
{
    // A missing or true property counts as on, and a stored 0 as off. The first toggle writes 0
    // when tooltips were on and 1 when they were off.
    const TipsCase cases[] = {
        { "missing", {}, true, 0 },
        { "on as int", 1, true, 0 },
        { "off as int", 0, false, 1 },
        { "on as bool", true, true, 0 },
    };
    for (const auto& c : cases)
    {
        if (c.stored.isVoid())
            h.processor->getParameterState().state.removeProperty (Props::tipsOn, nullptr);
        else
            h.store (Props::tipsOn, c.stored);
        // Called twice so the count shows that a second call does not add another window.
        content().updateTooltipWindow();
        content().updateTooltipWindow();
        EXPECT_EQ (tooltipWindows(), c.ticked ? 1 : 0) << c.label;
        EXPECT_EQ (content().getTooltipWindow() != nullptr, c.ticked) << c.label;
        EXPECT_EQ (helpMenu(), juce::String ("Tooltips 1") + (c.ticked ? "*" : "") + " | --- | What everything does... 2")
            << c.label;

        content().handleHelpMenuResult (1);
        EXPECT_EQ ((int) h.stored (Props::tipsOn), c.storedAfterFirst) << c.label;
        EXPECT_EQ (content().getTooltipWindow() != nullptr, ! c.ticked) << c.label;
        EXPECT_EQ (tooltipWindows(), c.ticked ? 0 : 1) << c.label;

        // The second toggle must restore both the stored value and the window count.
        content().handleHelpMenuResult (1);
        EXPECT_EQ ((int) h.stored (Props::tipsOn), 1 - c.storedAfterFirst) << c.label;
        EXPECT_EQ (tooltipWindows(), c.ticked ? 1 : 0) << c.label;
        EXPECT_TRUE (helpMenu().startsWith (juce::String ("Tooltips 1") + (c.ticked ? "* " : " "))) << c.label;
    }
}

TEST_F (ContentMenus, HelpItemPopsTheHelpOverlayOverEverything)
{
    auto& c = content();
    // Id 2 shows the help overlay, which animates until it fills the content. Hit-testing the
    // centres of components beneath it must then land on the overlay.
    c.handleHelpMenuResult (2);
    EXPECT_TRUE (c.getHelpOverlay().isVisible());
    EXPECT_TRUE (test::pumpUntil ([&] { return c.getHelpOverlay().getBounds() == c.getLocalBounds(); }));
    for (auto* beneath : std::initializer_list<juce::Component*> {
             &c.getHeader().getButton (HeaderBar::help), &c.getHeader().getButton (HeaderBar::settings), &c.getDisplay(),
             &c.getMasterSection(), &c.getMacroStrip().getKnob (0) })
        EXPECT_EQ (c.getComponentAt (beneath->getBounds().getCentre()), &c.getHelpOverlay()) << beneath->getName();
}
} // namespace
} // namespace vesk
