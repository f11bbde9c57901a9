#pragma once

#include "editor/presets/PresetStore.h"
#include "editor/presets/PresetView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
class VeskEQProcessor;

/** The preset operations behind the header's preset-name, save, previous and next buttons and the
    name prompt: the preset and save menus (built by functions, their results handled by functions
    tests call directly), loading, stepping, saving and initialising.

    The manager remembers the file last loaded or saved, so that stepping and "Save to current
    preset" follow that file even when another folder holds a preset of the same name. Everything
    else is read afresh on each operation. Message thread only. */
class PresetManager
{
public:
    /** Preset menu ids; preset files take firstPresetId + their index in the menu's list. */
    enum PresetMenuId
    {
        saveAsNewId = 1,
        initializeId = 2,
        firstPresetId = 100
    };
    enum SaveMenuId
    {
        saveToCurrentId = 1,
        saveToNewId = 2
    };

    PresetManager (VeskEQProcessor& processor, const PresetStore& store, PresetView& view);

    /** "presetName" of the state tree ("Default" when missing). */
    juce::String getCurrentName() const;
    /** Sets "presetName" without undo and shows the name. */
    void setPresetName (const juce::String& name);

    //==============================================================================
    /** The preset menu: the root's presets and subfolders, the user folder as submenu "User" when
        it holds presets, a separator when there are presets, then "Save as new preset..." and
        "Initialize preset". list receives the files in item order. */
    juce::PopupMenu buildPresetMenu (juce::Array<juce::File>& list) const;
    void handlePresetMenuResult (int result, const juce::Array<juce::File>& list);

    /** The save menu: "Save to current preset (name)", enabled when target is a file, and
        "Save to new preset...". target receives the file the first item writes. */
    juce::PopupMenu buildSaveMenu (juce::File& target) const;
    void handleSaveMenuResult (int result, const juce::File& target);

    /** Shows a menu asynchronously at the button; the result reaches its handler only while both
        the button and this manager still exist. */
    void showPresetMenu (juce::Component& button, juce::LookAndFeel* look = nullptr);
    void showSaveMenu (juce::Component& button, juce::LookAndFeel* look = nullptr);

    //==============================================================================
    /** Loads a preset file; false, with nothing changed, when the file is unreadable or refused. */
    bool loadPreset (const juce::File& file);
    void loadNextPreset();
    void loadPreviousPreset();

    /** Saves the state as a new user preset under the name made safe: asks first when that file
        exists, reports a failed write and then keeps the current name. */
    void saveAsNewPreset (const juce::String& name);

    /** Every parameter to its default, modulation reset, name "Default", macro names "MACRO n";
        the other editor properties stay, and nothing is left to undo. */
    void initializePreset();

    /** The file "Save to current preset" writes: the file last loaded or saved while its name is
        still the current name, otherwise the only preset file with that name; an empty File when
        there is none or several. */
    juce::File currentPresetFile() const;

private:
    /** The remembered file while its name is still the current name, else an empty File. */
    juce::File rememberedCurrentFile() const;
    bool isCurrent (const juce::File& file) const;
    /** Writes the state into file, reporting a failure; true when written. */
    bool writeState (const juce::File& file);
    void writeNewPreset (const juce::File& file);
    void step (int direction);

    VeskEQProcessor& processor;
    const PresetStore& store;
    PresetView& view;
    juce::File rememberedFile;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
} // namespace vesk
