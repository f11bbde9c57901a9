/*
 * Reads and writes the editor's properties on the processor's state tree under its model lock, and
 * names the per-macro properties.
 */
#include "processor/EditorStateProperties.h"

#include "processor/VeskEQProcessor.h"

namespace vesk
{
juce::Identifier EditorStateProperties::macroName (int macroIndex)
{
    // Macro index 0 gives "macroName1".
    return juce::Identifier ("macroName" + juce::String (macroIndex + 1));
}

juce::var EditorStateProperties::read (VeskEQProcessor& processor, const juce::Identifier& property, const juce::var& fallback)
{
    const juce::ScopedLock sl (processor.getModelLock());
    return processor.getParameterState().state.getProperty (property, fallback);
}

void EditorStateProperties::write (VeskEQProcessor& processor, const juce::Identifier& property, const juce::var& value)
{
    const juce::ScopedLock sl (processor.getModelLock());
    // Without a valid tree the write is dropped.
    if (processor.getParameterState().state.isValid())
        processor.getParameterState().state.setProperty (property, value, nullptr);
}
} // namespace vesk
