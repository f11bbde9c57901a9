/*
 * Carries out the preset operations on the processor's parameter state, reading and writing files
 * through PresetStore and reporting back through PresetView. The preset name is the "presetName"
 * property of the state tree, read and written under the processor's model lock. rememberedFile is
 * set by each successful load or save and cleared by initialise, and it counts only while its file
 * name still equals that name. Menus are built synchronously, and the file list or save target
 * they produce is captured by value in the asynchronous callback, so a result is handled against
 * what the menu showed rather than a fresh scan.
 */
#include "editor/presets/PresetManager.h"
#include "editor/look/PopupMenuShow.h"
#include "processor/PluginState.h"
#include "processor/VeskEQProcessor.h"

namespace vesk
{
namespace
{
const juce::Identifier presetNameProperty { "presetName" };
constexpr const char* defaultPresetName = "Default";
constexpr const char* userMenuName = "User";
} // namespace

PresetManager::PresetManager (VeskEQProcessor& p, const PresetStore& s, PresetView& v) : processor (p), store (s), view (v)
{}

juce::String PresetManager::getCurrentName() const
{
    const juce::ScopedLock sl (processor.getModelLock());
    return processor.getParameterState().state.getProperty (presetNameProperty, defaultPresetName).toString();
}

void PresetManager::setPresetName (const juce::String& name)
{
    {
        const juce::ScopedLock sl (processor.getModelLock());
        processor.getParameterState().state.setProperty (presetNameProperty, name, nullptr);
    }
    view.showPresetName (name);
}

juce::File PresetManager::rememberedCurrentFile() const
{
    // Once the current name differs, the remembered file is ignored: a file loaded as "Bass" stops
    // counting when the name becomes anything else.
    return rememberedFile.getFileNameWithoutExtension() == getCurrentName() ? rememberedFile : juce::File();
}

bool PresetManager::isCurrent (const juce::File& file) const
{
    const auto remembered = rememberedCurrentFile();
    // With a remembered file only that exact path is current, so a same-named preset in another
    // folder is not ticked; without one, every file whose name matches counts.
    return remembered != juce::File() ? file == remembered : file.getFileNameWithoutExtension() == getCurrentName();
}

juce::File PresetManager::currentPresetFile() const
{
    if (const auto remembered = rememberedCurrentFile(); remembered.existsAsFile())
        return remembered;
    // Nothing loaded or saved here yet (the state came from the host): only an unambiguous name
    // says which file is meant.
    const auto name = getCurrentName();
    juce::File only;
    int matches = 0;
    for (const auto& file : store.getAllPresetFiles())
    {
        if (file.getFileNameWithoutExtension() == name)
        {
            only = file;
            ++matches;
        }
    }
    // Two files named "Lead", one in the root and one in User, give matches 2 and so no target.
    return matches == 1 && only.existsAsFile() ? only : juce::File();
}

//==============================================================================
juce::PopupMenu PresetManager::buildPresetMenu (juce::Array<juce::File>& list) const
{
    const auto current = [this] (const juce::File& file) { return isCurrent (file); };
    juce::PopupMenu menu, userMenu;
    store.addPresetsToMenu (store.presetRootDirectory(), menu, list, current);
    // rootCount marks where the user folder's files begin in list, so the submenu is added only
    // when the second scan appended something; ids keep counting across both scans because they
    // derive from list.size().
    const int rootCount = list.size();
    store.addPresetsToMenu (store.userPresetDirectory(), userMenu, list, current);
    if (list.size() > rootCount)
        menu.addSubMenu (userMenuName, userMenu);
    if (! list.isEmpty())
        menu.addSeparator();
    menu.addItem (saveAsNewId, "Save as new preset...");
    menu.addItem (initializeId, "Initialize preset");
    return menu;
}

void PresetManager::handlePresetMenuResult (int result, const juce::Array<juce::File>& list)
{
    // Ids from 100 index list: with three files, result 102 loads list[2]. A dismissed menu's 0
    // matches no branch.
    if (result >= firstPresetId && result - firstPresetId < list.size())
        loadPreset (list[result - firstPresetId]);
    else if (result == saveAsNewId)
        view.showNamePrompt();
    else if (result == initializeId)
        initializePreset();
}

juce::PopupMenu PresetManager::buildSaveMenu (juce::File& target) const
{
    target = currentPresetFile();
    juce::PopupMenu menu;
    // The item is disabled when no single file is current; handleSaveMenuResult checks the target
    // again in case it vanished while the menu was open.
    menu.addItem (saveToCurrentId, "Save to current preset (" + getCurrentName() + ")", target.existsAsFile());
    menu.addItem (saveToNewId, "Save to new preset...");
    return menu;
}

void PresetManager::handleSaveMenuResult (int result, const juce::File& target)
{
    if (result == saveToCurrentId && target.existsAsFile())
    {
        if (writeState (target))
            rememberedFile = target;
    }
    else if (result == saveToNewId)
    {
        view.showNamePrompt();
    }
}

void PresetManager::showPresetMenu (juce::Component& button, juce::LookAndFeel* look)
{
    juce::Array<juce::File> list;
    auto menu = buildPresetMenu (list);
    // list is captured by value so the result's ids still map to the files this menu listed; the
    // weak reference drops a result that arrives after the manager was deleted.
    showMenuAt (std::move (menu), button, look,
                [self = juce::WeakReference<PresetManager> (this), list] (int result)
                {
        if (self != nullptr)
            self->handlePresetMenuResult (result, list);
    });
}

void PresetManager::showSaveMenu (juce::Component& button, juce::LookAndFeel* look)
{
    juce::File target;
    auto menu = buildSaveMenu (target);
    showMenuAt (std::move (menu), button, look,
                [self = juce::WeakReference<PresetManager> (this), target] (int result)
                {
        if (self != nullptr)
            self->handleSaveMenuResult (result, target);
    });
}

//==============================================================================
bool PresetManager::loadPreset (const juce::File& file)
{
    const auto data = PresetStore::readPresetFile (file);
    // A missing, oversized or refused file returns before anything is remembered or renamed, which
    // step relies on to skip broken presets.
    if (! data || ! loadPresetState (processor, data->getData(), data->getSize()))
        return false;
    rememberedFile = file;
    setPresetName (file.getFileNameWithoutExtension());
    view.presetStateChanged();
    return true;
}

void PresetManager::loadNextPreset()
{
    step (1);
}

void PresetManager::loadPreviousPreset()
{
    step (-1);
}

void PresetManager::step (int direction)
{
    const auto list = store.getAllPresetFiles();
    const int count = list.size();
    if (count == 0)
        return;
    // The remembered file's position comes first, so a same-named preset elsewhere does not decide
    // the step. The wrap below turns index 4 of 5 stepping forward into 0, and index 0 stepping
    // back into 4.
    int index = list.indexOf (rememberedCurrentFile());
    if (index < 0)
    {
        const auto name = getCurrentName();
        for (int i = 0; i < count && index < 0; ++i)
            if (list[i].getFileNameWithoutExtension() == name)
                index = i;
    }
    // Not found, the next step lands on the first entry and the previous one on the last.
    if (index < 0)
        index = direction > 0 ? -1 : 0;
    // A file that does not load is stepped over, so one broken preset cannot stop the buttons.
    for (int k = 1; k <= count; ++k)
        if (loadPreset (list[((index + direction * k) % count + count) % count]))
            return;
}

void PresetManager::saveAsNewPreset (const juce::String& name)
{
    // A name that becomes empty once made safe, such as "...", saves nothing and shows no message.
    if (PresetStore::safePresetName (name).isEmpty())
        return;
    const auto file = store.userPresetFile (name);
    if (file == juce::File())
    {
        view.reportSaveFailure ("The user preset folder could not be created, so the preset was not saved.");
        return;
    }
    if (file.exists())
    {
        view.askToReplace (file,
                           [self = juce::WeakReference<PresetManager> (this), file] (bool replace)
                           {
            // The write waits for the answer; a refusal leaves the file, the name and the
            // remembered file unchanged.
            if (replace && self != nullptr)
                self->writeNewPreset (file);
        });
        return;
    }
    writeNewPreset (file);
}

void PresetManager::writeNewPreset (const juce::File& file)
{
    // After a failed write, which writeState has reported, the old name and remembered file stay.
    if (! writeState (file))
        return;
    rememberedFile = file;
    setPresetName (file.getFileNameWithoutExtension());
}

bool PresetManager::writeState (const juce::File& file)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock sl (processor.getModelLock());
        // Only the copy is taken under the lock; the XML conversion and the file write run after
        // it is released.
        state = processor.getParameterState().copyState();
    }
    if (PresetStore::writePresetFile (state, file))
        return true;
    view.reportSaveFailure ("The preset could not be written to " + file.getFullPathName() + ".");
    return false;
}

//==============================================================================
void PresetManager::initializePreset()
{
    {
        const juce::ScopedLock sl (processor.getModelLock());
        // An initialise is no host automation, like a load.
        const VeskEQProcessor::ScopedStateRestore restoring (processor);
        setParametersToDefaults (processor);
        processor.resetModulation();
        auto& state = processor.getParameterState().state;
        state.setProperty (presetNameProperty, defaultPresetName, nullptr);
        // Each macro's name is reset by number, so macroName3 becomes "MACRO 3", for n from 1 to
        // numMacros.
        for (int n = 1; n <= numMacros; ++n)
            state.setProperty ("macroName" + juce::String (n), "MACRO " + juce::String (n), nullptr);
        // The modulation reset and the names cannot be undone, so neither can the parameter half:
        // an undo would bring the bands back without their modulation.
        processor.getParameterState().copyState();
        // Clearing the history after all the changes leaves none of them to undo.
        processor.clearUndoHistory();
    }
    // With no remembered file, "Save to current preset" targets a file named "Default" only when
    // exactly one exists.
    rememberedFile = juce::File();
    view.showPresetName (defaultPresetName);
    view.presetStateChanged();
}
} // namespace vesk
