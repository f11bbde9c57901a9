#include "processor/ParameterLayout.h"

namespace vesk
{
namespace
{
using K = ParamKind;

template <size_t N>
constexpr int countOf (const char* const (&)[N]) { return (int) N; }

// Host order. Ranges are (start, end, interval, skew); interval 0 is continuous.
const std::array<ParamSpec, numBandParams> bandSpecs { {
    { "used", "used", K::boolean, 0, 1, 1, 1, 0 },
    { "on", "on", K::boolean, 0, 1, 1, 1, 1 },
    { "freq", "freq", K::floating, 20.0f, 20000.0f, 0.0f, 0.25f, 1000.0f },
    { "gain", "gain", K::floating, -30.0f, 30.0f, 0.01f, 1.0f, 0.0f },
    { "q", "Q", K::floating, 0.3f, 6.0f, 0.0f, 0.5f, 1.0f },
    { "time", "time", K::floating, -1000.0f, 1000.0f, 0.01f, 1.0f, 0.0f },
    { "shape", "shape", K::choice, 0, 0, 0, 1, 0, BandShape::names, countOf (BandShape::names) },
    { "range", "vesk range", K::choice, 0, 0, 0, 1, 2, VeskRange::names, countOf (VeskRange::names) },
    { "rangeMs", "custom range", K::floating, 1.0f, 1000.0f, 0.1f, 0.3f, 5.0f },
    { "lfoWave", "LFO wave", K::choice, 0, 0, 0, 1, 0, LfoWave::names, countOf (LfoWave::names) },
    { "lfoRate", "LFO rate", K::floating, 0.02f, 8.0f, 0.0f, 0.4f, 0.25f },
    { "lfoDepth", "LFO depth", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "aux1", "aux 1", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "aux2", "aux 2", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f },
    { "veskMode", "vesk mode", K::choice, 0, 0, 0, 1, 0, VeskMode::names, countOf (VeskMode::names) },
    { "parallel", "parallel vesk", K::boolean, 0, 1, 1, 1, 0 },
    { "smoothVesk", "smooth vesk", K::boolean, 0, 1, 1, 1, 1 },
    { "fb", "vesk feedback", K::floating, 0.0f, 0.98f, 0.001f, 1.0f, 0.0f },
    { "rangeHz", "custom vesk value", K::floating, 1.0f, 20000.0f, 0.1f, 0.3f, 50.0f },
} };

const std::array<ParamSpec, numGlobalParams> globalSpecs { {
    { "outGain", "Output gain", K::floating, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f },
    { "inGain", "Input gain", K::floating, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f },
    { "agc", "Auto gain", K::boolean, 0, 1, 1, 1, 0 },
    { "polarity", "Polarity flip", K::boolean, 0, 1, 1, 1, 0 },
    { "bypassAll", "Bypass", K::boolean, 0, 1, 1, 1, 0 },
    { "clipOn", "Clipper", K::boolean, 0, 1, 1, 1, 0 },
    { "clipMode", "Clip mode", K::choice, 0, 0, 0, 1, 0, ClipMode::names, countOf (ClipMode::names) },
    { "zeroLat", "Zero latency", K::boolean, 0, 1, 1, 1, 0 },
    { "linPhase", "Linear phase", K::boolean, 0, 1, 1, 1, 1 },
    { "mix", "Mix", K::floating, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f },
    { "macro1", "Macro 1", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "macro2", "Macro 2", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "macro3", "Macro 3", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "macro4", "Macro 4", K::floating, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f },
    { "bandsSerial", "Serial bands", K::boolean, 0, 1, 1, 1, 0 },
} };

using BandParameterIds::Slot;

// The listener order registers "rangeHz" before "smoothVesk".
constexpr std::array<int, numBandParams> listenerOrder {
    Slot::used, Slot::on, Slot::freq, Slot::gain, Slot::q, Slot::time, Slot::shape, Slot::range,
    Slot::rangeMs, Slot::lfoWave, Slot::lfoRate, Slot::lfoDepth, Slot::aux1, Slot::aux2, Slot::veskMode,
    Slot::parallel, Slot::rangeHz, Slot::smoothVesk, Slot::fb
};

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
    return slot == Slot::rangeHz ? 18 : slot == Slot::fb ? 17 : slot;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParamSpec& spec, const juce::String& id,
                                                           const juce::String& name)
{
    const juce::ParameterID pid { id, 1 };
    switch (spec.kind)
    {
        case K::boolean:
            return std::make_unique<juce::AudioParameterBool> (pid, name, spec.defaultValue > 0.5f);
        case K::choice:
        {
            juce::StringArray items;
            for (int i = 0; i < spec.numChoices; ++i)
                items.add (spec.choices[i]);
            return std::make_unique<juce::AudioParameterChoice> (pid, name, items, (int) spec.defaultValue);
        }
        case K::floating:
            break;
    }
    return std::make_unique<juce::AudioParameterFloat> (
        pid, name, juce::NormalisableRange<float> (spec.start, spec.end, spec.interval, spec.skew), spec.defaultValue);
}
} // namespace

int BandParameterIds::slotOf (const juce::String& suffix) noexcept
{
    for (int i = 0; i < numBandParams; ++i)
        if (suffix == suffixes[(size_t) i])
            return i;
    return -1;
}

const std::array<ParamSpec, numBandParams>& bandParamSpecs() { return bandSpecs; }
const std::array<ParamSpec, numGlobalParams>& globalParamSpecs() { return globalSpecs; }
const std::array<int, numBandParams>& bandListenerOrder() { return listenerOrder; }
const std::array<int, numBandParams - 2>& bandResetOrder() { return resetOrder; }

const ParamSpec& bandSpecForSlot (int slot)
{
    return bandSpecs[(size_t) hostIndexOfSlot (juce::jlimit (0, numBandParams - 1, slot))];
}

juce::String bandParamId (int band, const juce::String& suffix)
{
    return "b" + juce::String (band) + "_" + suffix;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int band = 0; band < numBands; ++band)
        for (const auto& spec : bandSpecs)
            layout.add (makeParameter (spec, bandParamId (band, spec.id),
                                       "Band " + juce::String (band + 1) + " " + spec.name));

    for (const auto& spec : globalSpecs)
        layout.add (makeParameter (spec, spec.id, spec.name));

    return layout;
}
} // namespace vesk
