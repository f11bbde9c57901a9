#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>

namespace vesk
{
class VeskEQProcessor;

/** Deepest element nesting accepted from a state block or a preset. Our own tree is three levels
    deep; JUCE's XML parser recurses once per level, so a hostile block nested tens of thousands of
    levels deep would overflow the host's stack. */
constexpr int maxStateNesting = 64;

/** True when the XML text (UTF-8, up to length bytes or a NUL) nests its elements no deeper than
    maxDepth. The scan follows JUCE's XmlDocument token by token for the XML our writer produces
    (plus comments, processing instructions and CDATA); anything it cannot follow the way the parser
    would (a DTD, an entity other than the five named ones and character codes, a stray character
    inside a tag) counts as too deep, so the answer never understates what the parser would do. */
bool isXmlNestingWithin (const char* text, std::size_t length, int maxDepth = maxStateNesting);

/** Largest preset file taken: a full preset is some tens of kilobytes, so anything this large is
    no preset, and refusing it up front keeps a stray huge file from being parsed at all. */
constexpr std::size_t maxPresetBytes = 4u << 20;

/** The checks state text passes before it reaches the parser: valid UTF-8 (a stray byte later
    overruns JUCE's tokenizer when a list property is split) nested no deeper than
    maxStateNesting. */
bool isAcceptableStateText (const char* text, std::size_t length);

/** The XML of a plug-in state block made by copyXmlToBinary, or null when the block is not one,
    does not parse or nests deeper than maxStateNesting. */
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);

/** Replaces, in a state tree about to be restored, every parameter value that is not a finite
    number by that parameter's default, so no NaN ever reaches a parameter. */
void replaceNonFiniteParameterValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters);

/** Sets every parameter of the processor to its default, notifying the host. */
void setParametersToDefaults (VeskEQProcessor& processor);

/** Loads a preset file's text (UTF-8 XML with the root "PARAMS") into the processor: every
    parameter to its default, the modulation model reset, the preset's tree as the new state, the
    modulation model read from it. A load keeps the window width ("editorW2") and, while the mix
    lock is on, the lock and the "mix" value. It leaves nothing to undo and is not counted as host
    automation. Returns false, having changed nothing, when the text is refused: larger than
    maxPresetBytes, not UTF-8, nested too deep, not XML, or with another root. */
bool loadPresetState (VeskEQProcessor& processor, const void* text, std::size_t sizeInBytes);
} // namespace vesk
