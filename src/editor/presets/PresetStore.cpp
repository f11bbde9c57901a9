#include "editor/presets/PresetStore.h"
#include "processor/PluginState.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace vesk
{
namespace
{
constexpr const char* rootFolderName = "VeskEQ Presets";
constexpr const char* userFolderName = "User";
constexpr const char* presetPattern = "*.xml";
constexpr int firstPresetItemId = 100;

std::filesystem::path canonicalPath (const juce::File& file)
{
    std::error_code error;
    auto path = std::filesystem::canonical (file.getFullPathName().toStdString(), error);
    return error ? std::filesystem::path() : path;
}

/** A folder's children of one kind, in the menu's order: full path, ignoring case. */
juce::Array<juce::File> sortedChildren (const juce::File& folder, int kind, const juce::String& pattern)
{
    auto children = folder.findChildFiles (kind, false, pattern);
    std::sort (children.begin(), children.end(),
               [] (const juce::File& a, const juce::File& b)
               { return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0; });
    return children;
}

juce::File existingFolder (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return {};
    return folder;
}

bool isForbiddenInFileName (juce::juce_wchar c)
{
    return c < 0x20 || c == 0x7f || juce::String ("/\\<>:\"|?*").containsChar (c);
}
} // namespace

/** One walk down a folder tree: the folders on the way (resolved), so a link back up is seen. */
struct PresetStore::Scan
{
    const juce::File& userFolder;
    const IsCurrent& isCurrent;
    std::vector<std::filesystem::path> ancestors;

    void addLevel (const juce::File& folder, juce::PopupMenu& menu, juce::Array<juce::File>& list)
    {
        for (const auto& file : sortedChildren (folder, juce::File::findFiles, presetPattern))
        {
            const int id = firstPresetItemId + list.size();
            menu.addItem (id, file.getFileNameWithoutExtension(), true, isCurrent != nullptr && isCurrent (file));
            list.add (file);
        }

        if ((int) ancestors.size() > maxFolderDepth)
            return;
        const auto userPath = canonicalPath (userFolder);
        for (const auto& sub : sortedChildren (folder, juce::File::findDirectories, "*"))
        {
            const auto path = canonicalPath (sub);
            if (path.empty() || sub.getFullPathName().equalsIgnoreCase (userFolder.getFullPathName()) || path == userPath
                || std::find (ancestors.begin(), ancestors.end(), path) != ancestors.end())
                continue;
            juce::PopupMenu subMenu;
            const int before = list.size();
            ancestors.push_back (path);
            addLevel (sub, subMenu, list);
            ancestors.pop_back();
            if (list.size() > before)
                menu.addSubMenu (sub.getFileName(), subMenu);
        }
    }
};

juce::File PresetStore::defaultPresetRoot()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // Without a documents folder there is no root: nothing is listed and nothing written, rather
    // than presets landing wherever an empty path resolves to.
    return documents == juce::File() ? juce::File() : documents.getChildFile (rootFolderName);
}

PresetStore::PresetStore (RootFunction rootFunction) : root (std::move (rootFunction))
{}

juce::File PresetStore::presetRootDirectory() const
{
    return existingFolder (root != nullptr ? root() : juce::File());
}

juce::File PresetStore::userPresetDirectory() const
{
    const auto presetRoot = presetRootDirectory();
    return presetRoot == juce::File() ? juce::File() : existingFolder (presetRoot.getChildFile (userFolderName));
}

void PresetStore::addPresetsToMenu (const juce::File& folder, juce::PopupMenu& menu, juce::Array<juce::File>& list,
                                    const IsCurrent& isCurrent) const
{
    if (folder == juce::File())
        return;
    const auto userFolder = userPresetDirectory();
    const auto start = canonicalPath (folder);
    Scan scan { userFolder, isCurrent, { start } };
    scan.addLevel (folder, menu, list);
}

juce::Array<juce::File> PresetStore::getAllPresetFiles() const
{
    juce::Array<juce::File> list;
    juce::PopupMenu scratch;
    addPresetsToMenu (presetRootDirectory(), scratch, list, {});
    addPresetsToMenu (userPresetDirectory(), scratch, list, {});
    return list;
}

juce::String PresetStore::safePresetName (const juce::String& name)
{
    juce::String safe;
    for (const auto c : name.trim())
        safe << (isForbiddenInFileName (c) ? juce::juce_wchar ('_') : c);
    // Leading dots would hide the file (or name a folder, as ".." does); trailing dots and blanks
    // are dropped by some file systems, which would make the file's name differ from the preset's.
    safe = safe.trimCharactersAtStart (". ").trimCharactersAtEnd (". ");
    return safe.substring (0, maxNameLength).trimEnd().trimCharactersAtEnd (". ");
}

juce::File PresetStore::userPresetFile (const juce::String& name) const
{
    const auto safe = safePresetName (name);
    const auto userFolder = safe.isEmpty() ? juce::File() : userPresetDirectory();
    if (userFolder == juce::File())
        return {};
    const auto file = userFolder.getChildFile (safe + ".xml");
    return file.getParentDirectory() == userFolder ? file : juce::File();
}

std::optional<juce::MemoryBlock> PresetStore::readPresetFile (const juce::File& file)
{
    // Only plain files: opening a named pipe left among the presets would wait for a writer forever.
    std::error_code error;
    if (! std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error))
        return std::nullopt;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;
    juce::MemoryBlock data;
    // One byte more than the limit is enough to know the file is too large.
    const auto limit = (ssize_t) maxPresetBytes + 1;
    if (in.readIntoMemoryBlock (data, limit) == 0 || data.getSize() > maxPresetBytes)
        return std::nullopt;
    return data;
}

bool PresetStore::writePresetFile (const juce::ValueTree& state, const juce::File& file)
{
    if (file == juce::File())
        return false;
    const auto xml = state.createXml();
    return xml != nullptr && xml->writeTo (file);
}
} // namespace vesk
