/*
 * Tests the editor's preset, save, settings and help menus, the replace question, the failed-save
 * notice and the name prompt with the editor on a real desktop, so menus and alerts are genuine
 * modal windows. The fixture points every content's presets at a temporary folder, and openEditor
 * and closeEditor bracket each window. Several tests close the editor while a menu or alert is
 * still up, then answer it. They check that the parameter state, the processor gain and the preset
 * files are unchanged afterwards. TearDown dismisses whatever is left, so no modal outlives a
 * test.
 */
#include "ContentPresetRoot.h"
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"
#include "support/PresetFixture.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
using Props = EditorStateProperties;

// Menus and questions are real windows of their own, so these run with the editor on a real
// display (Xvfb in the test script) and close it while they are still open.
class ContentMenusWindow : public ::testing::Test
{
protected:
    // The window is added as temporary, then the loop is pumped up to the bound of 50 with a
    // predicate that never holds, purely so that it appears and lays out.
    void openEditor()
    {
        editor = h.open();
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        test::pumpUntil ([] { return false; }, 50);
    }

    // The editor leaves the desktop before it is destroyed, so its peer is gone first; TearDown
    // skips this when a test already did it.
    void closeEditor()
    {
        editor->removeFromDesktop();
        editor.reset();
    }

    // Menus first, then every alert is exited with result 0. frontAlert is asked again after each
    // exit, because closing one can bring another to the front. Only when no modal is left is the
    // editor closed.
    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        while (auto* alert = test::frontAlert())
            alert->exitModalState (0);
        test::pumpUntil ([] { return test::modalCount() == 0; });
        if (editor != nullptr)
            closeEditor();
    }

    // Valid only between openEditor and closeEditor.
    VeskEQContent& content() { return *editor->getContent(); }
    // A whole-state snapshot, compared before and after so that any parameter change at all is
    // caught.
    juce::String stateXml() { return h.processor->getParameterState().copyState().toXmlString(); }

    /** Presses an alert's button as the user would and lets the answer arrive. */
    static void answer (const juce::String& button)
    {
        // The ASSERT leaves only this helper, not the test. After the alert is gone, a further
        // fixed pump lets an asynchronous answer reach its handler.
        auto* alert = test::frontAlert();
        ASSERT_NE (alert, nullptr);
        alert->triggerButtonClick (button);
        EXPECT_TRUE (test::pumpUntil ([] { return test::frontAlert() == nullptr; }));
        test::pumpUntil ([] { return false; }, 20);
    }

    // Declared before the harness and the editor, so it is destroyed after both and the preset
    // root stays redirected while they shut down.
    test::ContentPresetRoot presets;
    test::EditorHarness h;
    std::unique_ptr<VeskEQEditor> editor;
};

// A label for failure messages paired with a captureless lambda, which converts to the plain
// function pointer.
struct Opener
{
    const char* label;
    void (*open) (VeskEQContent&);
};

TEST_F (ContentMenusWindow, ClosingTheEditorWithAMenuOpenAnswersNobody)
{
    // Alpha holds gain 4 in the root folder; a load or an overwrite triggered by a stray answer
    // would show in the processor or in this file.
    const auto alpha = test::PresetFixture::writePreset (presets.root.getChildFile ("Alpha.xml"), 4.0f);
    // Each menu's first item would change something: load "Alpha", save over it, initialise,
    // switch tooltips off.
    h.store (Props::presetName, "Alpha");
    const Opener openers[] = {
        { "preset menu", [] (VeskEQContent& c) { c.showPresetMenu(); } },
        { "save menu", [] (VeskEQContent& c) { c.showSaveMenu(); } },
        { "settings menu", [] (VeskEQContent& c) { c.showSettingsMenu(); } },
        { "help menu", [] (VeskEQContent& c) { c.showHelpMenu(); } },
    };
    // Gain 7 differs from Alpha's 4, so loading Alpha would be visible, and saving over Alpha
    // would write 7 into it.
    h.processor.set ("b0_gain", 7.0f);
    for (const auto& opener : openers)
    {
        // The previous iteration destroyed the editor, so each menu gets a fresh one.
        openEditor();
        const auto before = stateXml();
        opener.open (content());
        ASSERT_TRUE (test::pumpUntil ([] { return test::modalCount() > 0; })) << opener.label;

        // The user picks the first item just as the window closes: the menu answers after the
        // content is gone.
        auto* menuWindow = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        // Index 0 is taken as the menu window that the previous check waited for.
        ASSERT_NE (menuWindow, nullptr);
        // The content is gone before the keys arrive, so the chosen item's answer has nothing to
        // act on.
        closeEditor();
        menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menuWindow->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (test::pumpUntil ([] { return test::modalCount() == 0; })) << opener.label;
        // A fixed extra pump, for any result delivered after the modal has closed.
        test::pumpUntil ([] { return false; }, 30);
        EXPECT_EQ (stateXml(), before) << opener.label;
        EXPECT_EQ (h.processor.get ("b0_gain"), 7.0f) << opener.label;
        EXPECT_EQ (test::PresetFixture::gainInFile (alpha), 4.0f) << opener.label;
    }
}

TEST_F (ContentMenusWindow, ClosingTheEditorWithTheReplaceQuestionOpenWritesNothing)
{
    // The file keeps gain 3 while the processor holds 9, so any write of the current state into
    // Keep.xml changes its value.
    const auto file = test::PresetFixture::writePreset (presets.user.getChildFile ("Keep.xml"), 3.0f);
    h.processor.set ("b0_gain", 9.0f);
    h.store (Props::presetName, "Before");
    openEditor();
    // Keep already exists in the user folder, which is what raises the replace question.
    content().saveAsNewPreset ("Keep");
    ASSERT_TRUE (test::pumpUntil ([] { return test::frontAlert() != nullptr; }));

    closeEditor();
    answer ("Replace");
    EXPECT_EQ (test::PresetFixture::gainInFile (file), 3.0f);
    EXPECT_EQ (h.stored (Props::presetName).toString(), "Before");
}

struct ReplaceCase
{
    const char* button;
    float gainInFile;
    const char* name;
};

TEST_F (ContentMenusWindow, TheReplaceQuestionWritesOnlyOnReplace)
{
    // Cancel must leave the file at 3 and the name at Before; Replace writes the processor's 9 and
    // makes Keep the shown and stored name.
    const ReplaceCase cases[] = { { "Cancel", 3.0f, "Before" }, { "Replace", 9.0f, "Keep" } };
    h.store (Props::presetName, "Before");
    openEditor();
    for (const auto& c : cases)
    {
        // Rewritten each iteration, so the Replace case also starts from gain 3 after Cancel.
        const auto file = test::PresetFixture::writePreset (presets.user.getChildFile ("Keep.xml"), 3.0f);
        h.processor.set ("b0_gain", 9.0f);
        // The padded name still reaches Keep.xml and raises the question, so the name is trimmed
        // before the existence check.
        content().saveAsNewPreset ("  Keep ");
        ASSERT_TRUE (test::pumpUntil ([] { return test::frontAlert() != nullptr; })) << c.button;
        EXPECT_EQ (test::PresetFixture::gainInFile (file), 3.0f) << "nothing written before the answer";

        answer (c.button);
        EXPECT_EQ (test::PresetFixture::gainInFile (file), c.gainInFile) << c.button;
        EXPECT_EQ (content().getHeader().getButton (HeaderBar::presetName).getButtonText(), c.name) << c.button;
        EXPECT_EQ (h.stored (Props::presetName).toString(), c.name) << c.button;
    }
}

TEST_F (ContentMenusWindow, AFailedSaveIsReportedAndKeepsTheName)
{
    // The user folder's place is taken by a plain file, so nothing can be written there (also
    // when the tests run as root).
    presets.root.createDirectory();
    // File::create makes a plain file at the user folder's path, which is what blocks the save.
    ASSERT_TRUE (presets.user.create().wasOk());
    h.store (Props::presetName, "Before");
    openEditor();
    content().saveAsNewPreset ("Fresh");
    ASSERT_TRUE (test::pumpUntil ([] { return test::frontAlert() != nullptr; }));
    // After the failure the header and the stored property both still show the previous name.
    EXPECT_EQ (content().getHeader().getButton (HeaderBar::presetName).getButtonText(), "Before");
    EXPECT_EQ (h.stored (Props::presetName).toString(), "Before");

    // The notice outliving the editor is harmless too.
    closeEditor();
    answer ("OK");
}

TEST_F (ContentMenusWindow, TheNamePromptSavesATrimmedNewPresetInTheUserFolder)
{
    h.processor.set ("b0_gain", 5.0f);
    openEditor();
    auto& c = content();
    // Result 2 of the save menu is the choice that shows the name prompt, as the next check
    // confirms.
    c.getPresetManager().handleSaveMenuResult (2, {});
    EXPECT_TRUE (c.getNamePrompt().isVisible());
    // The prompt moves into place over several frames, so the test waits for its final bounds
    // instead of reading them at once.
    EXPECT_TRUE (test::pumpUntil ([&] { return c.getNamePrompt().getBounds() == juce::Rectangle<int> (370, 200, 340, 112); }));

    juce::TextEditor* field = nullptr;
    juce::Button* save = nullptr;
    // The prompt's text field and its SAVE button are found by type and text, because the prompt
    // exposes no direct getters for them.
    for (auto* child : c.getNamePrompt().getChildren())
    {
        if (auto* f = dynamic_cast<juce::TextEditor*> (child))
            field = f;
        if (auto* b = dynamic_cast<juce::Button*> (child); b != nullptr && b->getButtonText() == "SAVE")
            save = b;
    }
    ASSERT_NE (field, nullptr);
    ASSERT_NE (save, nullptr);
    EXPECT_TRUE (field->getText().isEmpty());
    // Leading and trailing spaces must be dropped: the file is looked up as exactly "Fresh
    // Air.xml".
    field->setText ("  Fresh Air  ");
    save->triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return ! c.getNamePrompt().isVisible(); }));

    const auto file = presets.user.getChildFile ("Fresh Air.xml");
    EXPECT_EQ (test::PresetFixture::gainInFile (file), 5.0f);
    EXPECT_EQ (c.getHeader().getButton (HeaderBar::presetName).getButtonText(), "Fresh Air");
}

TEST_F (ContentMenusWindow, PresetButtonsStepFromTheLoadedFileAndShowItsName)
{
    // Root X has gain 1, root Y gain 2 and user X gain 3, so the gain after each step identifies
    // the file loaded.
    test::PresetFixture::writePreset (presets.root.getChildFile ("X.xml"), 1.0f);
    test::PresetFixture::writePreset (presets.root.getChildFile ("Y.xml"), 2.0f);
    test::PresetFixture::writePreset (presets.user.getChildFile ("X.xml"), 3.0f);
    openEditor();
    auto& c = content();

    juce::Array<juce::File> list;
    c.getPresetManager().buildPresetMenu (list);
    ASSERT_EQ (list.size(), 3);
    // Result 102 loads the user's X, as the gain of 3 shows, so two files with one name stay
    // distinct.
    c.getPresetManager().handlePresetMenuResult (102, list);
    ASSERT_EQ (h.processor.get ("b0_gain"), 3.0f);
    EXPECT_EQ (c.getHeader().getButton (HeaderBar::presetName).getButtonText(), "X");

    // From the user's X: next wraps to the root's X, then Y; previous goes back the same way.
    const std::pair<juce::TextButton*, float> steps[] = {
        { &c.getHeader().getButton (HeaderBar::nextPreset), 1.0f },
        { &c.getHeader().getButton (HeaderBar::nextPreset), 2.0f },
        { &c.getHeader().getButton (HeaderBar::nextPreset), 3.0f },
        { &c.getHeader().getButton (HeaderBar::previousPreset), 2.0f },
        { &c.getHeader().getButton (HeaderBar::previousPreset), 1.0f },
        { &c.getHeader().getButton (HeaderBar::previousPreset), 3.0f },
    };
    // Each click waits until the gain has changed before the exact value is checked, so a load
    // that lands a few messages later still counts. Y is the only file with gain 2, and both other
    // files are named X.
    for (const auto& [button, gain] : steps)
    {
        const float before = h.processor.get ("b0_gain");
        button->triggerClick();
        EXPECT_TRUE (test::pumpUntil ([&] { return h.processor.get ("b0_gain") != before; })) << gain;
        EXPECT_EQ (h.processor.get ("b0_gain"), gain);
        EXPECT_EQ (c.getHeader().getButton (HeaderBar::presetName).getButtonText(), gain == 2.0f ? "Y" : "X");
    }
}
} // namespace
} // namespace vesk
