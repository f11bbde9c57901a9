#pragma once

#include "support/ProcessorFixture.h"

#include <array>
#include <vector>

namespace vesk::test
{
using vesk::numEngineKinds;

/** Shapes and switches that put a used, switched-on band on the given engine under parallel
    routing; frequency, gain, Q, time, range and the aux controls are drawn at random. */
inline void putBandOnEngine (ProcessorHarness& h, int band, EngineKind kind, juce::Random& r)
{
    // Shapes the kernel renders; notch always runs smooth.
    static constexpr int firShapes[] = { BandShape::bell,      BandShape::flatBell, BandShape::ripple, BandShape::lowShelf,
                                         BandShape::highShelf, BandShape::tilt,     BandShape::lowCut, BandShape::highCut };
    const auto anyShape = [&r] { return firShapes[r.nextInt ((int) std::size (firShapes))]; };
    const auto set = [&] (const char* suffix, float plain) { h.set (bandParamId (band, suffix), plain); };

    set ("used", 1.0f);
    set ("on", 1.0f);
    set ("freq", 20.0f * std::pow (1000.0f, r.nextFloat()));
    set ("gain", -30.0f + 60.0f * r.nextFloat());
    set ("q", 0.3f + 5.7f * r.nextFloat());
    set ("time", (r.nextFloat() * 2.0f - 1.0f) * (r.nextBool() ? 10.0f : 1000.0f));
    set ("range", (float) r.nextInt (5));
    set ("rangeMs", 1.0f + 999.0f * std::pow (r.nextFloat(), 3.0f));
    set ("rangeHz", 1.0f + 19999.0f * std::pow (r.nextFloat(), 3.0f));
    set ("aux1", r.nextFloat());
    set ("aux2", r.nextFloat());
    set ("fb", 0.0f);
    set ("parallel", 0.0f);
    set ("smoothVesk", 0.0f);
    set ("veskMode", (float) VeskMode::time);
    set ("shape", (float) anyShape());

    switch (kind)
    {
        case EngineKind::fir: break;
        case EngineKind::brownian: set ("shape", (float) BandShape::brownian); break;
        case EngineKind::runawayRes: set ("shape", (float) BandShape::runawayRes); break;
        case EngineKind::freqShift: set ("veskMode", (float) VeskMode::freqShift); break;
        case EngineKind::parallel: set ("parallel", 1.0f); break;
        case EngineKind::shep: set ("veskMode", (float) VeskMode::shep); break;
        case EngineKind::fft: set ("veskMode", (float) VeskMode::fft); break;
        case EngineKind::transient: set ("veskMode", (float) VeskMode::transient); break;
        case EngineKind::smooth:
            if (r.nextBool())
                set ("smoothVesk", 1.0f);
            else if (r.nextBool())
                set ("fb", 0.01f + 0.97f * r.nextFloat());
            else
                set ("shape", (float) BandShape::notch);
            break;
    }
}

/** Every band slot used, each engine kind on at least one band, the rest at random. */
inline void putBandsOnEveryEngine (ProcessorHarness& h, juce::Random& r)
{
    std::array<int, numBands> slots {};
    for (int i = 0; i < numBands; ++i)
        slots[(size_t) i] = i;
    for (int i = numBands - 1; i > 0; --i)
        std::swap (slots[(size_t) i], slots[(size_t) r.nextInt (i + 1)]);
    for (int i = 0; i < numBands; ++i)
        putBandOnEngine (h, slots[(size_t) i], (EngineKind) (i < numEngineKinds ? i : r.nextInt (numEngineKinds)), r);
}

/** Every id a modulation source may target, plus a few it may not. */
inline std::vector<juce::String> modulationTargetIds()
{
    std::vector<juce::String> ids {
        "outGain", "mix", "macro1", "macro2", "macro3", "macro4", "", "b20_gain", "nonsense", "grate9"
    };
    for (int i = 0; i < 5; ++i)
        ids.push_back ("grate" + juce::String (i));
    for (int i = 0; i < 3; ++i)
    {
        ids.push_back ("envatk" + juce::String (i));
        ids.push_back ("envrel" + juce::String (i));
    }
    for (int b = 0; b < numBands; ++b)
        for (auto* suffix : { "freq", "gain", "q", "time", "fb", "aux1", "aux2", "lfoRate", "lfoDepth" })
            ids.push_back (bandParamId (b, suffix));
    return ids;
}

/** Noise of the given peak in the first n samples of every channel. */
inline void fillNoise (juce::AudioBuffer<float>& buffer, int n, juce::Random& random, float peak)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < n; ++i)
            buffer.setSample (c, i, peak * (random.nextFloat() * 2.0f - 1.0f));
}

/** Plain value of every parameter, in host order. */
inline std::vector<float> allPlainValues (VeskEQProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));
    return values;
}

/** Every parameter's value is finite and inside its range; returns the first that is not. */
inline juce::String firstParameterOutOfRange (VeskEQProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        const float normalised = ranged->getValue();
        const auto& range = ranged->getNormalisableRange();
        const float plain = ranged->convertFrom0to1 (normalised);
        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f || ! std::isfinite (plain)
            || plain < range.start || plain > range.end)
            return ranged->getParameterID() + " = " + juce::String (plain);
    }
    return {};
}
} // namespace vesk::test
