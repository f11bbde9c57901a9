#pragma once

#include "processor/dsp/EnvelopeDetector.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace vesk
{
constexpr int numGrandLfos = 5;
constexpr int numMacros = 4;
constexpr int numEnvFollowers = 3;
constexpr int numModSources = numGrandLfos + numMacros + numEnvFollowers; // 12
constexpr int customWaveSize = 64;

/** The range a modulation setting is held to wherever it comes from: the editor, a saved state
    or modulation sweeping it. */
struct ValueLimits
{
    double lo, hi;
    double clamp (double v) const noexcept { return std::clamp (v, lo, hi); }
};
inline constexpr ValueLimits lfoRateLimitsHz { 0.02, 20.0 };
inline constexpr ValueLimits attackLimitsSeconds { 0.001, 1.0 };
inline constexpr ValueLimits releaseLimitsSeconds { 0.05, 5.0 };

/** A modulation source index: 0-4 the Grand LFOs, 5-8 the macros, 9-11 the envelope followers. */
using ModSource = int;

/** One modulation-matrix entry. */
struct ModAssignment
{
    int source = 0;
    juce::String target;
    float depth = 0.0f;
    int auxSource = -1;
    float auxAmount = 0.0f;
};

/** The custom wave of a Grand LFO: 64 values 0..1. */
using CustomWaveTable = std::array<std::atomic<float>, customWaveSize>;

/** The default custom wave: one sine cycle mapped to 0..1. */
inline float defaultWaveValue (int i) noexcept
{
    return 0.5f + 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * i / customWaveSize);
}

/** One of the five Grand LFOs. Wave, rate, sync, feel and the table are atomics because the editor
    writes them from its panels too. */
struct GrandLFO
{
    GrandLFO()
    {
        for (int i = 0; i < customWaveSize; ++i)
            table[(size_t) i].store (defaultWaveValue (i));
    }

    std::atomic<int> wave { 0 };
    std::atomic<float> rate { 0.25f };
    std::atomic<int> sync { 0 };
    std::atomic<int> feel { 0 };
    CustomWaveTable table;
    juce::String points;
    // Written by the control tick (on the rendering thread during an export), read by the editor.
    std::atomic<double> phase { 0.0 };
    std::atomic<float> output { 0.0f };
};

/** One of the three envelope followers. */
struct EnvFollower
{
    std::atomic<float> attack { 0.01f };
    std::atomic<float> release { 0.2f };
    std::atomic<float> effectiveAttack { 0.01f };
    std::atomic<float> effectiveRelease { 0.2f };
    std::atomic<int> mode { 0 };
    std::atomic<bool> sidechain { false };
    std::atomic<float> level { 0.0f };
    std::atomic<bool> active { false };
    EnvelopeDetector detector; // audio thread only
};
} // namespace vesk
