#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** The questions and notices of the preset operations, shown asynchronously over owner. The
    callbacks hold the owner through a SafePointer: an answer arriving after the owner is gone
    (the editor closed with the question open) is dropped. */

/** Asks whether file may be replaced; answer(true) only for "Replace". */
void askToReplacePreset (juce::Component& owner, const juce::File& file, std::function<void (bool)> answer);

/** Tells the user a preset was not saved. */
void showPresetSaveFailure (juce::Component& owner, const juce::String& message);
} // namespace vesk
