/*
 * Builds the host parameter layout from two tables of rows: 20 bands of 19 parameters each, then
 * 15 globals. Each parameter gets a TextContext that its text lambdas share. makeParameter fills
 * in the parameter itself, and createParameterLayout then points every context of a band at that
 * band's vesk mode choice, so the band's texts can read it. Band slots differ from host order only
 * in rangeHz and fb, which hostIndexOfSlot swaps. The listener and reset orders are fixed slot
 * lists exposed through accessors.
 */
#include "processor/ParameterLayout.h"

#include <cmath>

namespace vesk
{
namespace
{
using K = ParamKind;
using T = ValueTextKind;

// Length of a names array as an int, so each choice row's count follows its names array.
template <size_t N>
constexpr int countOf (const char* const (&)[N])
{
    return (int) N;
}

// Host order. Ranges are (start, end, interval, skew); interval 0 is continuous.
const std::array<ParamRow, numBandParams> bandRows { {
    { "used", "used", K::boolean, 0, 1, 1, 1, 0 },
    { "on", "on", K::boolean, 0, 1, 1, 1, 1 },
    { "freq", "freq", K::floating, 20.0f, 20000.0f, 0.0f, 0.25f, 1000.0f, T::frequency },
    { "gain", "gain", K::floating, -30.0f, 30.0f, 0.01f, 1.0f, 0.0f, T::gain },
    { "q", "Q", K::floating, 0.3f, 6.0f, 0.0f, 0.5f, 1.0f, T::q },
    { "time", "time", K::floating, -1000.0f, 1000.0f, 0.01f, 1.0f, 0.0f, T::time },
    { "shape", "shape", K::choice, 0, 0, 0, 1, 0, T::plain, BandShape::names, countOf (BandShape::names) },
    { "range", "vesk range", K::choice, 0, 0, 0, 1, 2, T::plain, VeskRange::names, countOf (VeskRange::names) },
    { "rangeMs", "custom range", K::floating, 1.0f, 1000.0f, 0.1f, 0.3f, 5.0f, T::rangeMs },
    { "lfoWave", "LFO wave", K::choice, 0, 0, 0, 1, 0, T::plain, LfoWave::names, countOf (LfoWave::names) },
    { "lfoRate", "LFO rate", K::floating, 0.02f, 8.0f, 0.0f, 0.4f, 0.25f, T::rate },
    { "lfoDepth", "LFO depth", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, T::fraction },
    { "aux1", "aux 1", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, T::fraction },
    { "aux2", "aux 2", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f, T::fraction },
    { "veskMode", "vesk mode", K::choice, 0, 0, 0, 1, 0, T::plain, VeskMode::names, countOf (VeskMode::names) },
    { "parallel", "parallel vesk", K::boolean, 0, 1, 1, 1, 0 },
    { "smoothVesk", "smooth vesk", K::boolean, 0, 1, 1, 1, 1 },
    { "fb", "vesk feedback", K::floating, 0.0f, 0.98f, 0.001f, 1.0f, 0.0f, T::wholePercent },
    { "rangeHz", "custom vesk value", K::floating, 1.0f, 20000.0f, 0.1f, 0.3f, 50.0f, T::rangeValue },
} };

// Global ids are used unchanged as parameter IDs, with no band prefix, and these rows come after
// all band parameters.
const std::array<ParamRow, numGlobalParams> globalRows { {
    { "outGain", "Output gain", K::floating, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, T::gain },
    { "inGain", "Input gain", K::floating, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, T::gain },
    { "agc", "Auto gain", K::boolean, 0, 1, 1, 1, 0 },
    { "polarity", "Polarity flip", K::boolean, 0, 1, 1, 1, 0 },
    { "bypassAll", "Bypass", K::boolean, 0, 1, 1, 1, 0 },
    { "clipOn", "Clipper", K::boolean, 0, 1, 1, 1, 0 },
    { "clipMode", "Clip mode", K::choice, 0, 0, 0, 1, 0, T::plain, ClipMode::names, countOf (ClipMode::names) },
    { "zeroLat", "Zero latency", K::boolean, 0, 1, 1, 1, 0 },
    { "linPhase", "Linear phase", K::boolean, 0, 1, 1, 1, 1 },
    { "mix", "Mix", K::floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, T::percent },
    { "macro1", "Macro 1", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, T::fraction },
    { "macro2", "Macro 2", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, T::fraction },
    { "macro3", "Macro 3", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, T::fraction },
    { "macro4", "Macro 4", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, T::fraction },
    { "bandsSerial", "Serial bands", K::boolean, 0, 1, 1, 1, 0 },
} };

using BandParameterIds::Slot;

// The listener order registers "rangeHz" before "smoothVesk".
constexpr std::array<int, numBandParams> listenerOrder { Slot::used,    Slot::on,         Slot::freq,     Slot::gain,
                                                         Slot::q,       Slot::time,       Slot::shape,    Slot::range,
                                                         Slot::rangeMs, Slot::lfoWave,    Slot::lfoRate,  Slot::lfoDepth,
                                                         Slot::aux1,    Slot::aux2,       Slot::veskMode, Slot::parallel,
                                                         Slot::rangeHz, Slot::smoothVesk, Slot::fb };

// Computed at compile time: it walks listenerOrder and keeps every slot except used and fb, so a
// reset runs in listener order, with rangeHz before smoothVesk.
constexpr std::array<int, numBandParams - 2> resetOrder = []
{
    std::array<int, numBandParams - 2> order {};
    size_t n = 0;
    for (int slot : listenerOrder)
        if (slot != Slot::used && slot != Slot::fb)
            order[n++] = slot;
    return order;
}();

// Host order index of each slot: only "rangeHz" and "fb" trade places.
constexpr int hostIndexOfSlot (int slot)
{
    // E.g. slot 17 (rangeHz) gives 18 and slot 18 (fb) gives 17, matching bandRows, where fb sits
    // before rangeHz.
    return slot == Slot::rangeHz ? 18 : slot == Slot::fb ? 17 : slot;
}

/** What a parameter's text functions read besides the value they are given: the parameter
    itself (a text that does not parse leaves its value as it is) and the vesk mode of its band.
    Filled in once the layout has made both; the processor owns them together. */
struct TextContext
{
    // The parameter whose text functions use this context; it is set once makeParameter has made
    // it.
    const juce::RangedAudioParameter* self = nullptr;
    // Set for band parameters after the whole band exists; it stays null for globals.
    const juce::AudioParameterChoice* bandMode = nullptr;

    // Without a band mode, the texts read as they would in time mode.
    int veskMode() const { return bandMode != nullptr ? bandMode->getIndex() : VeskMode::time; }
    // The current value in the parameter's own units, e.g. a choice index as a float.
    float current() const { return self != nullptr ? self->convertFrom0to1 (self->getValue()) : 0.0f; }
};

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamRow& row, const juce::String& id, const juce::String& name,
                                                           const std::shared_ptr<TextContext>& context)
{
    const juce::ParameterID pid { id, 1 };
    std::unique_ptr<juce::RangedAudioParameter> parameter;
    switch (row.kind)
    {
        case K::boolean:
            // The framework's own texts already read "On" / "Off" and take on, off, yes, no, true, false.
            parameter = std::make_unique<juce::AudioParameterBool> (pid, name, row.defaultValue > 0.5f);
            break;
        case K::choice:
        {
            juce::StringArray items;
            for (int i = 0; i < row.numChoices; ++i)
                items.add (row.choices[i]);
            // Matches the trimmed text against the choice names, ignoring case; text that matches
            // none returns the current index, so the choice stays where it is.
            const auto index = [items, context] (const juce::String& text)
            {
                const int found = items.indexOf (text.trim(), true);
                return found >= 0 ? found : (int) context->current();
            };
            parameter = std::make_unique<juce::AudioParameterChoice> (
                pid, name, items, (int) row.defaultValue,
                juce::AudioParameterChoiceAttributes().withValueFromStringFunction (index));
            break;
        }
        case K::floating:
        {
            const auto kind = row.text;
            // A float parameter keeps its grid points only roughly (0.45 on the ±1000 ms range is
            // 0.44998), and its step is no exact decimal either; the text shows the grid point.
            const double step = std::round (row.interval * 1.0e6) / 1.0e6;
            const auto toText = [kind, context, start = (double) row.start, step] (float value, int)
            {
                // Snaps to the grid counted from start: 0.44998 on the -1000..1000 range with step
                // 0.01 gives round(100044.998) = 100045, so -1000 + 1000.45 = 0.45. Continuous
                // rows pass the value through unchanged.
                const double v = step > 0.0 ? start + step * std::round ((value - start) / step) : (double) value;
                return valueToText (kind, v, context->veskMode());
            };
            const auto toValue = [kind, context] (const juce::String& text)
            {
                const auto value = textToValue (kind, text, context->veskMode());
                // Text that does not parse returns the current value, so the parameter does not
                // move.
                return value.has_value() ? (float) *value : context->current();
            };
            parameter = std::make_unique<juce::AudioParameterFloat> (
                pid, name, juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew), row.defaultValue,
                juce::AudioParameterFloatAttributes().withStringFromValueFunction (toText).withValueFromStringFunction (toValue));
            break;
        }
    }
    // Filled in after construction because the lambdas captured the context before the parameter
    // existed; the shared pointer keeps the context alive as long as any lambda holds it.
    context->self = parameter.get();
    return parameter;
}
} // namespace

int BandParameterIds::slotOf (const juce::String& suffix) noexcept
{
    // Linear, case-sensitive search over the 19 suffixes in slot order.
    for (int i = 0; i < numBandParams; ++i)
        if (suffix == suffixes[(size_t) i])
            return i;
    return -1;
}

const std::array<ParamRow, numBandParams>& bandParamRows()
{
    return bandRows;
}
const std::array<ParamRow, numGlobalParams>& globalParamRows()
{
    return globalRows;
}
const std::array<int, numBandParams>& bandListenerOrder()
{
    return listenerOrder;
}
const std::array<int, numBandParams - 2>& bandResetOrder()
{
    return resetOrder;
}

const ParamRow& bandRowForSlot (int slot)
{
    // The slot is first held to 0..18, so an out-of-range slot reads the first or last slot's row;
    // it is then mapped to host order, e.g. slot 17 reads bandRows[18].
    return bandRows[(size_t) hostIndexOfSlot (juce::jlimit (0, numBandParams - 1, slot))];
}

juce::String bandParamId (int band, const juce::String& suffix)
{
    // E.g. band 3 and "freq" give "b3_freq"; ids count bands from 0, while display names count
    // from 1.
    return "b" + juce::String (band) + "_" + suffix;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int band = 0; band < numBands; ++band)
    {
        // One context per band parameter, indexed in host order like bandRows.
        std::array<std::shared_ptr<TextContext>, numBandParams> contexts;
        const juce::AudioParameterChoice* mode = nullptr;
        for (size_t i = 0; i < bandRows.size(); ++i)
        {
            const auto& row = bandRows[i];
            contexts[i] = std::make_shared<TextContext>();
            auto parameter =
                makeParameter (row, bandParamId (band, row.id), "Band " + juce::String (band + 1) + " " + row.name, contexts[i]);
            // Finds the vesk mode row by its suffix and keeps a pointer to it as a choice
            // parameter before the parameter is moved into the layout.
            if (juce::String (row.id) == BandParameterIds::suffixes[BandParameterIds::veskMode])
                mode = dynamic_cast<const juce::AudioParameterChoice*> (parameter.get());
            layout.add (std::move (parameter));
        }
        // Done after the band's loop, so the rows made before veskMode in host order also get the
        // mode.
        for (auto& context : contexts)
            context->bandMode = mode;
    }

    for (const auto& row : globalRows)
        layout.add (makeParameter (row, row.id, row.name, std::make_shared<TextContext>()));

    // 380 band parameters in band order, then the 15 globals: 395 in all.
    return layout;
}
} // namespace vesk
