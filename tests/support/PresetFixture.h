#pragma once

#include "editor/presets/PresetManager.h"
#include "editor/presets/PresetStore.h"
#include "editor/presets/PresetView.h"
#include "support/EngineScene.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vesk::test
{
/** Records what the preset operations ask of the window; a replace question waits in
    pendingAnswer until the test answers it. */
struct FakePresetView : PresetView
{
    juce::String shownName;
    int stateChanges = 0;
    int prompts = 0;
    juce::StringArray questions, failures;
    std::function<void (bool)> pendingAnswer;

    void showPresetName (const juce::String& name) override { shownName = name; }
    void presetStateChanged() override { ++stateChanges; }
    void showNamePrompt() override { ++prompts; }
    void askToReplace (const juce::File& file, std::function<void (bool)> answer) override
    {
        questions.add (file.getFullPathName());
        pendingAnswer = std::move (answer);
    }
    void reportSaveFailure (const juce::String& message) override { failures.add (message); }
};

/** A processor, a preset root in a fresh temporary folder (never the real home), the manager and
    a fake view. */
struct PresetFixture : ::testing::Test
{
    // Unique per run: CTest runs test processes side by side, and each deletes its folder at the end.
    juce::File base =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vesk-presets-" + juce::Uuid().toString());
    juce::File root = base.getChildFile ("VeskEQ Presets");
    ProcessorHarness h;
    FakePresetView view;
    PresetStore store { [this] { return root; } };
    std::unique_ptr<PresetManager> manager = std::make_unique<PresetManager> (*h, store, view);

    PresetFixture() { base.createDirectory(); }
    ~PresetFixture() override { base.deleteRecursively(); }

    juce::File user() const { return store.userPresetDirectory(); }

    /** A minimal preset whose "b0_gain" tells which file was loaded. */
    static juce::File writePreset (const juce::File& file, float gain, const juce::String& extra = {})
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMS><PARAM id=\"b0_gain\" value=\""
                              + juce::String (gain) + "\"/>" + extra + "</PARAMS>");
        return file;
    }

    /** The "b0_gain" a preset file holds; NaN when it holds none. */
    static float gainInFile (const juce::File& file)
    {
        if (const auto xml = juce::XmlDocument::parse (file))
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == "b0_gain")
                    return (float) param->getDoubleAttribute ("value");
        return std::nanf ("");
    }

    juce::PopupMenu presetMenu (juce::Array<juce::File>& list) const { return manager->buildPresetMenu (list); }
    juce::Array<juce::File> allFiles() const { return store.getAllPresetFiles(); }
    /** Every file below the temporary folder, by path relative to it. */
    juce::StringArray filesBelowBase() const
    {
        juce::StringArray paths;
        for (const auto& f : base.findChildFiles (juce::File::findFiles, true, "*"))
            paths.add (f.getRelativePathFrom (base));
        paths.sort (false);
        return paths;
    }
};

/** A menu as one line: "text id" per item ("*" when ticked, " (off)" when disabled), submenus as
    "name > [ ... ]", separators as "---". */
inline juce::String describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray parts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            parts.add ("---");
        else if (item.subMenu != nullptr)
            parts.add (item.text + " > [" + describeMenu (*item.subMenu) + "]");
        else
            parts.add (item.text + " " + juce::String (item.itemID) + (item.isTicked ? "*" : "")
                       + (item.isEnabled ? "" : " (off)"));
    }
    return parts.joinIntoString (" | ");
}
} // namespace vesk::test
