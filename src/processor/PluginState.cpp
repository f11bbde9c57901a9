#include "processor/PluginState.h"
#include "processor/EditorStateProperties.h"
#include "processor/VeskEQProcessor.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vesk
{
namespace
{
/** Follows JUCE's XmlDocument over the subset of XML it accepts; see isXmlNestingWithin. */
class NestingScan
{
public:
    NestingScan (const char* text, std::size_t length) : p (text), end (text + length) {}

    bool within (int maxDepth)
    {
        int depth = 0;
        bool rootSeen = false;
        while (! atEnd())
        {
            // The parser reads one document element and stops there.
            if (rootSeen && depth == 0)
                return true;

            if (peek() == '&')
            {
                if (! skipEntity())
                    return false;
                continue;
            }
            if (peek() != '<')
            {
                ++p;
                continue;
            }

            if (startsWith ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return true;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast (2, "?>"))
                    return true;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (! skipPast (9, "]]>"))
                    return true;
            }
            else if (peek (1) == '/')
            {
                // The parser leaves the element at the first '>', whatever stands before it.
                if (--depth <= 0 || ! skipPast (2, ">"))
                    return true;
            }
            else
            {
                ++p;
                if (! isNameChar (peek()))
                    return false;
                skipName();
                rootSeen = true;
                switch (scanTagRest())
                {
                    case Tag::opens:
                        if (++depth > maxDepth)
                            return false;
                        break;
                    case Tag::empty: break;
                    case Tag::unfollowable: return false;
                    case Tag::truncated: return true;
                }
            }
        }
        return true;
    }

private:
    enum class Tag
    {
        opens,
        empty,
        unfollowable,
        truncated
    };

    const char* p;
    const char* end;

    bool atEnd() const noexcept { return p >= end || *p == 0; }
    char peek (std::size_t ahead = 0) const noexcept { return p + ahead < end ? p[ahead] : '\0'; }

    bool startsWith (const char* s) const noexcept
    {
        for (std::size_t i = 0; s[i] != 0; ++i)
            if (peek (i) != s[i])
                return false;
        return true;
    }

    /** Steps over prefixLength characters and then past the terminator; false when the text ends
        first (the parser then runs out of data and unwinds without going deeper). */
    bool skipPast (std::size_t prefixLength, const char* terminator) noexcept
    {
        p += prefixLength;
        while (! atEnd())
        {
            if (startsWith (terminator))
            {
                p += std::strlen (terminator);
                return true;
            }
            ++p;
        }
        return false;
    }

    // Only ASCII, so a character the parser might not take as part of a name never leads the scan
    // into a quoted value the parser never opened.
    static bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':'
               || c == '.';
    }
    static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    void skipName() noexcept
    {
        while (isNameChar (peek()))
            ++p;
    }
    void skipSpace() noexcept
    {
        while (isSpace (peek()))
            ++p;
    }

    static bool isDigit (char c, bool hex) noexcept
    {
        return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    }

    /** The five named entities and character codes, which expand to one character. Any other
        entity could expand, through the parser, into elements the scan cannot see. */
    bool skipEntity() noexcept
    {
        ++p;
        for (auto* named : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWith (named))
            {
                p += std::strlen (named);
                return true;
            }
        }
        if (peek() != '#')
            return false;
        ++p;
        const bool hex = peek() == 'x';
        if (hex)
            ++p;
        int digits = 0;
        while (isDigit (peek(), hex))
        {
            ++p;
            ++digits;
        }
        if (digits == 0 || digits > (hex ? 8 : 12) || peek() != ';')
            return false;
        ++p;
        return true;
    }

    /** After "<name": attributes, then "/>" or ">". */
    Tag scanTagRest() noexcept
    {
        for (;;)
        {
            skipSpace();
            if (atEnd())
                return Tag::truncated;
            if (startsWith ("/>"))
            {
                p += 2;
                return Tag::empty;
            }
            if (peek() == '>')
            {
                ++p;
                return Tag::opens;
            }
            if (! isNameChar (peek()))
                return Tag::unfollowable;
            skipName();
            skipSpace();
            if (peek() != '=')
                return Tag::unfollowable;
            ++p;
            skipSpace();
            const char quote = peek();
            if (quote != '"' && quote != '\'')
                return Tag::unfollowable;
            ++p;
            for (;;)
            {
                if (atEnd())
                    return Tag::truncated;
                if (peek() == quote)
                {
                    ++p;
                    break;
                }
                if (peek() == '&')
                {
                    if (! skipEntity())
                        return Tag::unfollowable;
                    continue;
                }
                ++p;
            }
        }
    }
};
} // namespace

bool isXmlNestingWithin (const char* text, std::size_t length, int maxDepth)
{
    return NestingScan (text, length).within (maxDepth);
}

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    // The block layout of copyXmlToBinary: magic, little-endian text length, UTF-8 text.
    constexpr std::uint32_t magic = 0x21324356; // "VC2!"
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return nullptr;
    const auto textLength = (int) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    if (textLength <= 0)
        return nullptr;
    const auto* text = static_cast<const char*> (data) + 8;
    const int available = std::min (sizeInBytes - 8, textLength);
    if (! isAcceptableStateText (text, (std::size_t) available))
        return nullptr;
    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

bool isAcceptableStateText (const char* text, std::size_t length)
{
    // The parser takes the text as UTF-8 unchecked.
    if (length > (std::size_t) std::numeric_limits<int>::max() || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return false;
    return isXmlNestingWithin (text, length);
}

void replaceNonFiniteParameterValues (juce::ValueTree& state, juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idProperty { "id" }, valueProperty { "value" };
    for (auto child : state)
    {
        const auto* stored = child.getPropertyPointer (valueProperty);
        if (stored == nullptr)
            continue;
        auto* parameter = parameters.getParameter (child[idProperty].toString());
        const double value = *stored;
        if (parameter == nullptr || (std::isfinite (value) && std::abs (value) <= std::numeric_limits<float>::max()))
            continue;
        child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    }
}

namespace
{
const juce::Identifier stateType { "PARAMS" };
const auto& widthProperty = EditorStateProperties::editorW2;
const auto& mixLockProperty = EditorStateProperties::mixLock;
constexpr int defaultPresetWidth = 1080;

/** The step a host's state restore and a preset load share: the tree, with every non-finite
    parameter value replaced, becomes the parameter state (which clears the undo history), and the
    modulation model is read from it. The caller holds the model's lock. */
void replaceStateAndModel (VeskEQProcessor& processor, juce::ValueTree state)
{
    {
        replaceNonFiniteParameterValues (state, processor.getParameterState());
        const VeskEQProcessor::ScopedStateRestore restoring (processor);
        processor.getParameterState().replaceState (state);
    }
    processor.loadModState();
}
} // namespace

void setParametersToDefaults (VeskEQProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
}

bool loadPresetState (VeskEQProcessor& processor, const void* text, std::size_t sizeInBytes)
{
    const auto* chars = static_cast<const char*> (text);
    if (chars == nullptr || sizeInBytes == 0 || sizeInBytes > maxPresetBytes || ! isAcceptableStateText (chars, sizeInBytes))
        return false;
    const auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (chars, (int) sizeInBytes));
    if (xml == nullptr || ! xml->hasTagName (stateType.toString()))
        return false;
    const auto incoming = juce::ValueTree::fromXml (*xml);
    if (! incoming.isValid())
        return false;

    const juce::ScopedLock sl (processor.getModelLock());
    // Stepping through presets is no host automation: counted, a few quick loads would switch the
    // bands that move between them to the smooth engine.
    const VeskEQProcessor::ScopedStateRestore restoring (processor);
    auto& parameters = processor.getParameterState();
    const int width = parameters.state.getProperty (widthProperty, defaultPresetWidth);
    const bool mixLocked = (int) parameters.state.getProperty (mixLockProperty, 0) != 0;
    auto* mix = parameters.getParameter ("mix");
    const float mixValue = mix != nullptr ? mix->convertFrom0to1 (mix->getValue()) : 0.0f;

    processor.restartSettleWindow();
    // Parameters the file does not name end at their defaults.
    setParametersToDefaults (processor);
    processor.resetModulation();

    auto state = incoming;
    if (mixLocked)
        state.setProperty (mixLockProperty, 1, nullptr);
    state.setProperty (widthProperty, width, nullptr);
    replaceStateAndModel (processor, state);
    if (mixLocked && mix != nullptr)
        mix->setValueNotifyingHost (mix->convertTo0to1 (mix->getNormalisableRange().snapToLegalValue (mixValue)));

    // Values the parameters had to correct (out of range, between choices) would otherwise be
    // flushed into the tree later as undoable edits; flushed now, the history starts empty.
    parameters.copyState();
    processor.clearUndoHistory();
    processor.bandControl().requestRebuild();
    return true;
}

//==============================================================================
void VeskEQProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock sl (getModelLock());
        state = parameters.copyState();
    }
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VeskEQProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock sl (getModelLock());
    if (auto xml = parseStateBlock (data, sizeInBytes))
        replaceStateAndModel (*this, juce::ValueTree::fromXml (*xml));
    else
        loadModState();
    restartSettleWindow();
    control.requestRebuild();
}

bool VeskEQProcessor::undo()
{
    const juce::ScopedLock sl (getModelLock());
    return undoManager.undo();
}

bool VeskEQProcessor::redo()
{
    const juce::ScopedLock sl (getModelLock());
    return undoManager.redo();
}

bool VeskEQProcessor::canUndo() const
{
    const juce::ScopedLock sl (getModelLock());
    return undoManager.canUndo();
}

bool VeskEQProcessor::canRedo() const
{
    const juce::ScopedLock sl (getModelLock());
    return undoManager.canRedo();
}

void VeskEQProcessor::beginUndoTransaction()
{
    const juce::ScopedLock sl (getModelLock());
    undoManager.beginNewTransaction();
}

void VeskEQProcessor::clearUndoHistory()
{
    const juce::ScopedLock sl (getModelLock());
    undoManager.clearUndoHistory();
}

void VeskEQProcessor::addUndoListener (juce::ChangeListener* listener)
{
    // A restore on a host's thread clears the history, which asks the broadcaster for its
    // listeners; adding and removing them under the same lock keeps the two apart.
    const juce::ScopedLock sl (getModelLock());
    undoManager.addChangeListener (listener);
}

void VeskEQProcessor::removeUndoListener (juce::ChangeListener* listener)
{
    const juce::ScopedLock sl (getModelLock());
    undoManager.removeChangeListener (listener);
}

juce::String VeskEQProcessor::getSerialOrder() const
{
    const juce::ScopedLock sl (getModelLock());
    return parameters.state.getProperty ("serialOrder").toString();
}

void VeskEQProcessor::setSerialOrder (const juce::String& text)
{
    const juce::ScopedLock sl (getModelLock());
    if (parameters.state.isValid())
        parameters.state.setProperty ("serialOrder", text, &undoManager);
}

void VeskEQProcessor::parameterChanged (const juce::String&, float)
{
    control.requestRebuild();
}

void VeskEQProcessor::parameterValueChanged (int parameterIndex, float)
{
    if (stateRestoreDepth.load() == 0)
        control.noteParameterValueChange (parameterIndex);
}

void VeskEQProcessor::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    control.noteGesture (parameterIndex, gestureIsStarting);
}
} // namespace vesk
