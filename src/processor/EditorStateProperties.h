#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace vesk
{
class VeskEQProcessor;

/** The properties of the processor's state tree that belong to the editor. They travel with the
    plug-in state and presets and are written without an undo manager. A host may restore state on
    its own thread, so every read and write goes through the pair below, under the processor's
    model lock, as the processor's own state functions do. */
struct EditorStateProperties
{
    static inline const juce::Identifier editorW2 { "editorW2" };
    static inline const juce::Identifier skinIdx { "skinIdx" };
    static inline const juce::Identifier tipsOn { "tipsOn" };
    static inline const juce::Identifier footerOpen { "footerOpen" };
    static inline const juce::Identifier mixLock { "mixLock" };
    static inline const juce::Identifier presetName { "presetName" };
    static inline const juce::Identifier grandTab { "grandTab" };
    static inline const juce::Identifier dispDb { "dispDb" };

    /** "macroName1" to "macroName4" for macro index 0 to 3. */
    static juce::Identifier macroName (int macroIndex);

    /** The property's value, or the fallback when the tree lacks it. */
    static juce::var read (VeskEQProcessor& processor, const juce::Identifier& property, const juce::var& fallback);

    /** Sets the property without an undo manager; listeners hear it only when the value changes. */
    static void write (VeskEQProcessor& processor, const juce::Identifier& property, const juce::var& value);
};
} // namespace vesk
