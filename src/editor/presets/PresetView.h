#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** What the preset operations need from the window around them. The content component implements
    it; the preset manager calls it on the message thread. */
class PresetView
{
public:
    virtual ~PresetView() = default;

    /** The preset-name button shows this name. */
    virtual void showPresetName (const juce::String& name) = 0;

    /** The state tree and the modulation model were replaced (a load) or reset (initialise): the
        modulation rings are rebuilt and the macro labels read again from the tree. */
    virtual void presetStateChanged() = 0;

    /** Pops the name prompt in; its save goes to PresetManager::saveAsNewPreset. */
    virtual void showNamePrompt() = 0;

    /** Asks whether an existing preset file may be replaced. answer is called once, later or at
        once, with true to replace it; never when the question is dismissed with the window. */
    virtual void askToReplace (const juce::File& file, std::function<void (bool replace)> answer) = 0;

    /** A preset could not be written: the user is told, with this message. */
    virtual void reportSaveFailure (const juce::String& message) = 0;
};
} // namespace vesk
