#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace vesk
{
/** The preset folders on disk: the preset root with its read-only subfolders, and the user folder
    "User" beneath it where new presets are written. Everything is scanned afresh on each call; the
    store keeps no list between operations.

    The root comes through one function so that tests (and any other caller) can put it anywhere;
    by default it is the user's documents folder / "VeskEQ Presets". */
class PresetStore
{
public:
    using RootFunction = std::function<juce::File()>;
    using IsCurrent = std::function<bool (const juce::File&)>;

    /** Deepest subfolder level scanned below the folder a scan starts at: deeper folders (and
        folders that lead back into their own ancestors) cannot make the scan run away. */
    static constexpr int maxFolderDepth = 8;
    /** Longest preset name written, in characters; a UTF-8 file name of this length stays well
        inside the usual 255-byte limit. */
    static constexpr int maxNameLength = 60;

    static juce::File defaultPresetRoot();

    explicit PresetStore (RootFunction root = defaultPresetRoot);

    /** The preset root, created when missing. An empty File when there is no root. */
    juce::File presetRootDirectory() const;
    /** The user folder, created (with the root) when missing. An empty File when there is no root. */
    juce::File userPresetDirectory() const;

    /** Adds one folder's presets to menu and appends each file to list: its "*.xml" files first
        (ids 100 + the list's size, texts the file names without extension, ticked when isCurrent
        says so), then each subfolder that holds presets somewhere below it as a submenu named after
        it. Both sorted by full path ignoring case. The user folder is left out; so are links that
        lead back to a folder being scanned, and subfolders deeper than maxFolderDepth. */
    void addPresetsToMenu (const juce::File& folder, juce::PopupMenu& menu, juce::Array<juce::File>& list,
                           const IsCurrent& isCurrent) const;

    /** Every preset file in menu order: the root's levels, then the user folder's. */
    juce::Array<juce::File> getAllPresetFiles() const;

    /** The name as one safe file-name component: trimmed, separators, control characters and
        characters file systems forbid replaced by "_", leading and trailing dots and blanks
        dropped, at most maxNameLength characters. Empty when nothing usable is left. */
    static juce::String safePresetName (const juce::String& name);

    /** user folder / (safe name + ".xml"), or an empty File when the name leaves nothing safe or
        there is no user folder. The result always lies directly inside the user folder. */
    juce::File userPresetFile (const juce::String& name) const;

    /** A preset file's bytes, read no further than a preset can be long; nothing when the file
        cannot be read or is larger than any preset. */
    static std::optional<juce::MemoryBlock> readPresetFile (const juce::File& file);

    /** Writes the state tree as a preset (XML, default text format) through a temporary file, so
        a failed write leaves an existing file as it was. False when anything failed. */
    static bool writePresetFile (const juce::ValueTree& state, const juce::File& file);

private:
    RootFunction root;

    struct Scan;
};
} // namespace vesk
