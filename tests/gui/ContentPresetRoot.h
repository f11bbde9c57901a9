#pragma once

#include "editor/VeskEQContent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk::test
{
/** Points every content's preset root at a fresh temporary folder for the lifetime of this object,
    and puts the previous root back afterwards. */
struct ContentPresetRoot
{
    // Unique per run: CTest runs test processes side by side, and each deletes its folder at the end.
    juce::File base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vesk-content-presets-" + juce::Uuid().toString());
    juce::File root = base.getChildFile ("VeskEQ Presets");
    juce::File user = root.getChildFile ("User");
    PresetStore::RootFunction previous = VeskEQContent::presetRoot;

    ContentPresetRoot()
    {
        base.createDirectory();
        VeskEQContent::presetRoot = [folder = root] { return folder; };
    }

    ~ContentPresetRoot()
    {
        VeskEQContent::presetRoot = previous;
        base.deleteRecursively();
    }

    JUCE_DECLARE_NON_COPYABLE (ContentPresetRoot)
};

/** The menu windows and alerts on screen. */
inline int modalCount()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

/** The alert window in front, if one is showing. */
inline juce::AlertWindow* frontAlert()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
            return alert;
    return nullptr;
}
} // namespace vesk::test
