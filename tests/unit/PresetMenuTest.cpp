/*
 * Tests the preset menu the manager builds from the store's folder tree, how its result ids are
 * dispatched, stepping with next and previous, and how save-as names are cleaned and written into
 * the user folder. Menus are checked as text from describeMenu: presets number from 100 in list
 * order, commands take 1 and 2, folders read as "Name > [...]", a star marks the loaded entry and
 * "(off)" a disabled item. presetMenu and allFiles give the order that stepping walks. A save that
 * would replace a file waits on view.pendingAnswer before writing.
 */
#include "support/PresetFixture.h"

#include <filesystem>

namespace vesk::test
{
namespace
{
using PresetMenu = PresetFixture;

// The separator and two commands that follow the presets; a menu without presets has the commands
// but no separator.
const juce::String menuTail = " | --- | Save as new preset... 1 | Initialize preset 2";

TEST_F (PresetMenu, FoldersInOrderUserLastEmptyFoldersLeftOut)
{
    writePreset (root.getChildFile ("B.xml"), 1.0f);
    writePreset (root.getChildFile ("a.xml"), 2.0f);
    // Not an .xml file, so it is left out of both the menu and the list.
    root.getChildFile ("notes.txt").replaceWithText ("not a preset");
    writePreset (user().getChildFile ("c.xml"), 3.0f);
    writePreset (root.getChildFile ("Userish/d.xml"), 4.0f);
    // Folders with no presets, even nested ones, produce no submenu.
    root.getChildFile ("Empty/Deeper").createDirectory();

    juce::Array<juce::File> list;
    // Root files sort ignoring case (a before B), subfolders come next, and User comes last, even
    // after Userish; ids 100 to 103 follow the list order.
    EXPECT_EQ (describeMenu (presetMenu (list)), "a 100 | B 101 | Userish > [d 102] | User > [c 103]" + menuTail);
    ASSERT_EQ (list.size(), 4);
    EXPECT_EQ (list[3], user().getChildFile ("c.xml"));
    // allFiles returns the same order the menu numbers, which is the order stepping walks.
    EXPECT_EQ (allFiles(), list);

    // From the last entry, next wraps to the first.
    ASSERT_TRUE (manager->loadPreset (list[3]));
    // a.xml was written with gain 2, so b0_gain shows the wrap landed on it.
    manager->loadNextPreset();
    EXPECT_FLOAT_EQ (h.get ("b0_gain"), 2.0f);
    EXPECT_EQ (view.shownName, "a");

    list.clear();
    // Rebuilt after the load, the menu stars a, the preset now loaded.
    EXPECT_EQ (describeMenu (presetMenu (list)), "a 100* | B 101 | Userish > [d 102] | User > [c 103]" + menuTail);
}

TEST_F (PresetMenu, WithoutPresetsOnlyTheTwoCommands)
{
    juce::Array<juce::File> list;
    // An empty store gives just the two commands, and the list stays empty.
    EXPECT_EQ (describeMenu (presetMenu (list)), "Save as new preset... 1 | Initialize preset 2");
    EXPECT_TRUE (list.isEmpty());
}

TEST_F (PresetMenu, LinksBackAndDeepFoldersCannotRunAway)
{
    writePreset (root.getChildFile ("a.xml"), 1.0f);
    writePreset (root.getChildFile ("Sub/b.xml"), 2.0f);
    // Two link loops, one back to root and one to Sub itself; following either would recurse
    // without end.
    std::filesystem::create_directory_symlink (root.getFullPathName().toStdString(),
                                               root.getChildFile ("Sub/backToRoot").getFullPathName().toStdString());
    std::filesystem::create_directory_symlink (root.getChildFile ("Sub").getFullPathName().toStdString(),
                                               root.getChildFile ("Sub/self").getFullPathName().toStdString());
    // A chain Deep/d/d/... with one preset per level, running to one level past maxFolderDepth.
    auto deep = root.getChildFile ("Deep");
    for (int level = 1; level <= PresetStore::maxFolderDepth + 1; ++level)
    {
        writePreset (deep.getChildFile ("level" + juce::String (level) + ".xml"), (float) level);
        deep = deep.getChildFile ("d");
    }

    juce::Array<juce::File> list;
    const auto text = describeMenu (presetMenu (list));
    EXPECT_TRUE (text.startsWith ("a 100 | Deep > [level1 101 | d > [level2 102")) << text;
    // The preset at maxFolderDepth is listed, and the one a level deeper is not.
    EXPECT_TRUE (text.contains ("level" + juce::String (PresetStore::maxFolderDepth) + " ")) << text;
    EXPECT_FALSE (text.contains ("level" + juce::String (PresetStore::maxFolderDepth + 1))) << text;
    // b's id is 100 + maxFolderDepth + 1, because a and the maxFolderDepth Deep presets come
    // before it.
    EXPECT_TRUE (text.contains ("Sub > [b " + juce::String (100 + PresetStore::maxFolderDepth + 1) + "]")) << text;
    // a, the maxFolderDepth Deep presets and b; the links add no duplicates.
    EXPECT_EQ (list.size(), PresetStore::maxFolderDepth + 2) << "each preset once";
}

TEST_F (PresetMenu, ResultsGoWhereTheirIdsSay)
{
    const auto a = writePreset (root.getChildFile ("a.xml"), 4.0f);
    h.set ("b0_gain", 9.0f);
    const juce::Array<juce::File> list { a };

    // 0 and ids with no meaning (3, 99, 101 past the one-file list, -1) change nothing and open no
    // prompt.
    for (const int ignored : { 0, 3, 99, 101, -1 })
        manager->handlePresetMenuResult (ignored, list);
    EXPECT_FLOAT_EQ (h.get ("b0_gain"), 9.0f);
    EXPECT_EQ (view.prompts, 0);

    // 1 opens the save-as prompt, 100 loads list[0], and 2 initializes, which returns b0_gain to
    // 0.
    manager->handlePresetMenuResult (1, list);
    EXPECT_EQ (view.prompts, 1);
    manager->handlePresetMenuResult (100, list);
    EXPECT_FLOAT_EQ (h.get ("b0_gain"), 4.0f);
    manager->handlePresetMenuResult (2, list);
    EXPECT_FLOAT_EQ (h.get ("b0_gain"), 0.0f);
    EXPECT_EQ (view.shownName, "Default");

    // A file removed while its menu was open is ignored.
    a.deleteFile();
    h.set ("b0_gain", 7.0f);
    manager->handlePresetMenuResult (100, list);
    EXPECT_FLOAT_EQ (h.get ("b0_gain"), 7.0f);
}

//==============================================================================
struct NameCase
{
    const char* typed;
    const char* fileName; // written in the user folder; empty: nothing written
};

// Expected file names for typed names. Path separators and the other listed characters end as
// underscores, spaces are trimmed, and names with nothing usable left write no file.
const NameCase nameCases[] = {
    { "../../x", "_.._x" },
    { "/x/y", "_x_y" },
    { "a/b", "a_b" },
    { "a\\b", "a_b" },
    { "..", "" },
    { "  x  ", "x" },
    { "tab\there:*?", "tab_here___" },
    { "   ", "" },
    { "", "" },
};

TEST_F (PresetMenu, NamesLandTrimmedInsideTheUserFolderOrNowhere)
{
    // Copied into a vector to add one case built at run time: a 300-character name, expected cut
    // to maxNameLength.
    auto cases = std::vector<NameCase> (std::begin (nameCases), std::end (nameCases));
    const auto longName = juce::String::repeatedString ("p", 300);
    const auto longFile = juce::String::repeatedString ("p", PresetStore::maxNameLength);
    // These raw pointers stay valid as long as longName and longFile live, which covers the whole
    // loop.
    cases.push_back ({ longName.toRawUTF8(), longFile.toRawUTF8() });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // Each case starts from an empty user folder, so filesBelowBase shows only that case's
        // file.
        user().deleteRecursively();
        manager->setPresetName ("Before");
        manager->saveAsNewPreset (juce::String::fromUTF8 (c.typed));

        const juce::String expected (c.fileName);
        EXPECT_EQ (filesBelowBase(),
                   expected.isEmpty() ? juce::StringArray() : juce::StringArray ("VeskEQ Presets/User/" + expected + ".xml"));
        // When nothing is written the name stays "Before", and failures stay empty, so a refused
        // name is not reported as a failed write.
        EXPECT_EQ (manager->getCurrentName(), expected.isEmpty() ? "Before" : expected);
        EXPECT_EQ (view.shownName, manager->getCurrentName());
        EXPECT_TRUE (view.failures.isEmpty());
        // Checks the absolute-path case: nothing is written at /x/y.xml.
        EXPECT_FALSE (juce::File ("/x/y.xml").exists());
    }
}

TEST_F (PresetMenu, ReplacingAFileIsAskedFirst)
{
    h.set ("b0_gain", 1.0f);
    manager->saveAsNewPreset ("Keep");
    const auto file = user().getChildFile ("Keep.xml");
    ASSERT_FLOAT_EQ (gainInFile (file), 1.0f);
    EXPECT_TRUE (view.questions.isEmpty());

    h.set ("b0_gain", 5.0f);
    manager->setPresetName ("Other");
    // After trimming this is the same name, so it hits Keep.xml and asks about that file's full
    // path.
    manager->saveAsNewPreset ("  Keep ");
    ASSERT_EQ (view.questions, juce::StringArray (file.getFullPathName()));
    // Answering no leaves the file at gain 1 and the name at "Other".
    view.pendingAnswer (false);
    EXPECT_FLOAT_EQ (gainInFile (file), 1.0f);
    EXPECT_EQ (manager->getCurrentName(), "Other");

    manager->saveAsNewPreset ("Keep");
    view.pendingAnswer (true);
    EXPECT_FLOAT_EQ (gainInFile (file), 5.0f);
    EXPECT_EQ (manager->getCurrentName(), "Keep");

    // An answer arriving after the editor (and its manager) went away writes nothing.
    h.set ("b0_gain", 8.0f);
    manager->saveAsNewPreset ("Keep");
    // The manager is destroyed while the question is pending; answering yes afterwards must not
    // write.
    manager.reset();
    view.pendingAnswer (true);
    EXPECT_FLOAT_EQ (gainInFile (file), 5.0f);
}

//==============================================================================
// Root "X" and "Y", user "X": the list is X (root), Y, X (user).
TEST_F (PresetMenu, SameNameInTwoFoldersStepsAndSavesFromTheLoadedFile)
{
    const juce::Array<juce::File> files { writePreset (root.getChildFile ("X.xml"), 1.0f),
                                          writePreset (root.getChildFile ("Y.xml"), 2.0f),
                                          writePreset (user().getChildFile ("X.xml"), 3.0f) };
    ASSERT_EQ (allFiles(), files);
    // Preset i holds gain i+1, so the gain read back tells which file loaded.
    const auto gainOf = [&] (int i) { return (float) i + 1.0f; };

    for (int start = 0; start < files.size(); ++start)
    {
        SCOPED_TRACE (start);
        for (const int direction : { 1, -1 })
        {
            ASSERT_TRUE (manager->loadPreset (files[start]));
            direction > 0 ? manager->loadNextPreset() : manager->loadPreviousPreset();
            // The index wraps both ways: starting at 0 and stepping back gives (0 - 1 + 3) % 3 =
            // 2, the user X with gain 3.
            EXPECT_FLOAT_EQ (h.get ("b0_gain"), gainOf ((start + direction + 3) % 3)) << "direction " << direction;
        }

        ASSERT_TRUE (manager->loadPreset (files[start]));
        juce::File target;
        // The save menu offers the loaded file itself, by path, so saving the user X leaves the
        // root X untouched.
        const auto text = describeMenu (manager->buildSaveMenu (target));
        EXPECT_EQ (text,
                   "Save to current preset (" + files[start].getFileNameWithoutExtension() + ") 1 | Save to new preset... 2");
        EXPECT_EQ (target, files[start]);
        h.set ("b0_gain", 9.0f);
        manager->handleSaveMenuResult (1, target);
        for (int i = 0; i < files.size(); ++i)
            EXPECT_FLOAT_EQ (gainInFile (files[i]), i == start ? 9.0f : gainOf (i)) << files[i].getFullPathName();
        // Restores the file, so the next start sees gains 1, 2 and 3 again.
        writePreset (files[start], gainOf (start));
        EXPECT_EQ (manager->getCurrentName(), files[start].getFileNameWithoutExtension()) << "saving keeps the name";
    }

    // A state from the host names "X" without saying which: the first item is not offered, and
    // stepping starts from the first "X" as the name alone says.
    h->getParameterState().state.setProperty ("presetName", "X", nullptr);
    // A new manager that has only the presetName in the state and no file to go with it.
    PresetManager fresh (*h, store, view);
    juce::File target;
    // The name alone cannot pick a file, so the item is off and target stays empty.
    EXPECT_EQ (describeMenu (fresh.buildSaveMenu (target)), "Save to current preset (X) 1 (off) | Save to new preset... 2");
    EXPECT_EQ (target, juce::File());
    fresh.loadNextPreset();
    // Stepping starts from the first X, so next loads Y with gain 2.
    EXPECT_FLOAT_EQ (h.get ("b0_gain"), 2.0f);
}

TEST_F (PresetMenu, StepsOverAPresetThatDoesNotLoad)
{
    const auto a = writePreset (root.getChildFile ("a.xml"), 1.0f);
    // A root other than PARAMS, so this file fails to load.
    root.getChildFile ("b.xml").replaceWithText ("<NOTPARAMS/>");
    writePreset (root.getChildFile ("c.xml"), 3.0f);
    ASSERT_TRUE (manager->loadPreset (a));
    // Next from a skips b and loads c; previous from c skips b and returns to a.
    manager->loadNextPreset();
    EXPECT_EQ (manager->getCurrentName(), "c");
    manager->loadPreviousPreset();
    EXPECT_EQ (manager->getCurrentName(), "a");
}

struct FailedWrite
{
    const char* name;
    std::function<void (const juce::File& userFolder)> breakIt;
};

TEST_F (PresetMenu, FailedWritesAreReportedAndKeepTheName)
{
    // One case turns the user folder into a plain file; the other puts a non-empty folder at
    // New.xml, so it cannot be replaced.
    const FailedWrite cases[] = {
        { "user folder is a plain file", [] (const juce::File& u) { u.deleteRecursively(); u.replaceWithText ("in the way"); } },
        { "preset name taken by a folder", [] (const juce::File& u) { u.getChildFile ("New.xml").createDirectory(); u.getChildFile ("New.xml/inside").replaceWithText ("x"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh base for each case, and failures cleared, so each case counts only its own
        // failures.
        base.deleteRecursively();
        base.createDirectory();
        view.failures.clear();
        c.breakIt (user());
        manager->setPresetName ("Before");
        manager->saveAsNewPreset ("New");
        // If the save asked to replace, answering yes makes the write actually run; std::exchange
        // clears pendingAnswer before the call.
        if (view.pendingAnswer)
            std::exchange (view.pendingAnswer, nullptr) (true);
        EXPECT_EQ (manager->getCurrentName(), "Before");
        EXPECT_EQ (view.shownName, "Before");
        // Exactly one failure is reported, and the name stays "Before".
        EXPECT_EQ (view.failures.size(), 1);
    }
}
} // namespace
} // namespace vesk::test
