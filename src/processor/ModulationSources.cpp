#include "processor/ModulationSources.h"
#include "processor/ModulationModel.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
constexpr double maxTickSeconds = 0.2;
constexpr float bandLfoMinDepth = 0.0001f;

/** Fractional part in [0, 1), also for negative values and when rounding would give exactly 1. */
double wrapPhase (double x) noexcept
{
    const double p = x - std::floor (x);
    return p < 1.0 ? p : 0.0;
}

template <size_t N>
std::array<juce::String, N> numberedIds (const char* prefix)
{
    std::array<juce::String, N> ids;
    for (size_t i = 0; i < N; ++i)
        ids[i] = prefix + juce::String ((int) i);
    return ids;
}
} // namespace

double tickSeconds (std::uint64_t lastSamples, std::uint64_t nowSamples, double sampleRate) noexcept
{
    if (nowSamples <= lastSamples || ! (sampleRate > 0.0))
        return 0.0;
    return std::min ((double) (nowSamples - lastSamples) / sampleRate, maxTickSeconds);
}

double syncFeelFactor (int feel) noexcept
{
    switch (feel)
    {
        case 1: return 1.5;
        case 2: return 2.0 / 3.0;
        default: return 1.0;
    }
}

double syncedRate (double bpm, int feel, int syncIndex) noexcept
{
    const auto index = (size_t) std::clamp (syncIndex, 0, (int) syncBeatsPerCycle.size() - 1);
    return bpm / 60.0 * syncFeelFactor (feel) / syncBeatsPerCycle[index];
}

double logSweep (double value, double m, double lo, double hi) noexcept
{
    return m >= 0.0 ? value * std::pow (hi / value, m) : value * std::pow (value / lo, m);
}

double grandLfoRate (double freeRateHz, int sync, int feel, double bpm, bool rateModulated, double m) noexcept
{
    if (sync < 1)
    {
        if (! rateModulated)
            return freeRateHz;
        return logSweep (lfoRateLimitsHz.clamp (freeRateHz), m, lfoRateLimitsHz.lo, lfoRateLimitsHz.hi);
    }
    const int index = std::min (sync - 1, (int) syncBeatsPerCycle.size() - 1);
    // Rate modulation steps through the sync table, one entry per tenth of the range.
    return syncedRate (bpm, feel, rateModulated ? (int) std::lround (10.0 * m) + index : index);
}

double nextLfoPhase (double phase, double rate, const ModTick& tick, bool followTransport) noexcept
{
    if (followTransport && tick.playing)
        return wrapPhase (tick.positionSeconds * rate);
    return wrapPhase (phase + tick.dt * rate);
}

float lfoWaveValue (int wave, double p, const CustomWaveTable* table) noexcept
{
    switch (wave)
    {
        case LfoWave::triangle: return (float) (1.0 - 4.0 * std::abs (p - 0.5));
        case LfoWave::sawUp: return (float) (2.0 * p - 1.0);
        case LfoWave::sawDown: return (float) (1.0 - 2.0 * p);
        case LfoWave::square: return p < 0.5 ? 1.0f : -1.0f;
        case LfoWave::custom:
            if (table != nullptr)
            {
                const double position = p * customWaveSize;
                const int k = (int) std::floor (position);
                const int i = ((k % customWaveSize) + customWaveSize) % customWaveSize;
                const int next = (i + 1) % customWaveSize;
                const double f = position - k;
                const double value = (*table)[(size_t) next].load() * f + (*table)[(size_t) i].load() * (1.0 - f);
                return (float) (2.0 * value - 1.0);
            }
            break;
        default: break;
    }
    return (float) std::sin (juce::MathConstants<double>::twoPi * p);
}

//==============================================================================
void VeskEQProcessor::watchStateTree()
{
    const juce::ScopedLock sl (modelLock);
    if (watchedState == parameters.state)
        return;
    // Our own handle on the tree carries the listener, so replacing the parameter state (state or
    // preset load) leaves it on the old tree until this step moves it.
    watchedState.removeListener (this);
    watchedState = parameters.state;
    watchedState.addListener (this);
}

void VeskEQProcessor::advanceGrandLfos (const ModTick& tick)
{
    static const auto rateIds = numberedIds<numGrandLfos> ("grate");
    const juce::ScopedLock sl (modelLock);

    if (tick.playing && ! wasPlaying)
    {
        for (auto& lfo : lfos)
            lfo.phase = 0.0;
        bandLfoPhase.fill (0.0);
    }
    wasPlaying = tick.playing;

    const double bpm = hostBpm.load();
    for (size_t j = 0; j < lfos.size(); ++j)
    {
        auto& lfo = lfos[j];
        const bool rateModulated = std::any_of (assignments.begin(), assignments.end(),
                                                [&] (const auto& a) { return isActive (a) && a.target == rateIds[j]; });
        const double m = rateModulated ? std::clamp ((double) getModulationFor (rateIds[j]), -1.0, 1.0) : 0.0;
        const double rate = grandLfoRate (lfo.rate.load(), lfo.sync.load(), lfo.feel.load(), bpm, rateModulated, m);
        // A modulated rate has no fixed place on the host's timeline, so it runs free.
        lfo.phase = nextLfoPhase (lfo.phase, rate, tick, ! rateModulated);
        lfo.output.store (lfoWaveValue (lfo.wave.load(), lfo.phase, &lfo.table));
    }
}

void VeskEQProcessor::updateMasterModulation()
{
    if (! hasAssignments())
    {
        outGainModDb.store (0.0f);
        mixMod.store (0.0f);
        return;
    }
    outGainModDb.store (std::clamp (24.0f * getModulationFor (GlobalParameterIds::outGain), -18.0f, 18.0f));
    // The audio thread adds this to the mix fraction and clamps the sum.
    mixMod.store (getModulationFor (GlobalParameterIds::mix));
}

void VeskEQProcessor::updateEnvelopeFollowers()
{
    static const auto attackIds = numberedIds<numEnvFollowers> ("envatk");
    static const auto releaseIds = numberedIds<numEnvFollowers> ("envrel");
    const juce::ScopedLock sl (modelLock);
    const bool anyAssignment = ! assignments.empty();

    for (size_t i = 0; i < envFollowers.size(); ++i)
    {
        auto& follower = envFollowers[i];
        double attack = follower.attack.load(), release = follower.release.load();
        if (anyAssignment)
        {
            if (const double m = getModulationFor (attackIds[i]); m != 0.0)
                attack = logSweep (attack, m, attackLimitsSeconds.lo, attackLimitsSeconds.hi);
            if (const double m = getModulationFor (releaseIds[i]); m != 0.0)
                release = logSweep (release, m, releaseLimitsSeconds.lo, releaseLimitsSeconds.hi);
        }
        follower.effectiveAttack.store ((float) attackLimitsSeconds.clamp (attack));
        follower.effectiveRelease.store ((float) releaseLimitsSeconds.clamp (release));

        const int source = firstFollowerSource + (int) i;
        const bool used = std::any_of (assignments.begin(), assignments.end(),
                                       [source] (const auto& a) {
            return (a.source == source && a.depth != 0.0f) || (a.auxSource == source && a.auxAmount != 0.0f);
        });
        follower.active.store (editorOpen.load() || used);
    }
}

bool VeskEQProcessor::advanceBandLfo (int band, double rangeValue, const ModTick& tick)
{
    using Slot = BandParameterIds::Slot;
    if (band < 0 || band >= numBands)
        return false;
    const auto b = (size_t) band;

    const float depth = applyBandModulation (band, "lfoDepth", getBandParam (band, Slot::lfoDepth));
    if (getBandParam (band, Slot::used) <= 0.5f || getBandParam (band, Slot::on) <= 0.5f || depth <= bandLfoMinDepth)
    {
        bandLfoOffset[b].store (0.0f);
        return false;
    }

    const float rate = applyBandModulation (band, "lfoRate", getBandParam (band, Slot::lfoRate));
    bandLfoPhase[b] = nextLfoPhase (bandLfoPhase[b], rate, tick, true);
    // The band's own LFO offers waves 0 to 4 only; anything else runs as a sine.
    const int wave = (int) getBandParam (band, Slot::lfoWave);
    bandLfoOffset[b].store ((float) (depth * rangeValue * lfoWaveValue (wave, bandLfoPhase[b])));

    // Brownian and Runaway Res draw nothing the kernel would have to follow.
    const int shape = (int) getBandParam (band, Slot::shape);
    return shape != BandShape::brownian && shape != BandShape::runawayRes;
}
} // namespace vesk
