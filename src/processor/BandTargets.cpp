// The control timer's per-band work: automation streaks and the automatic smooth switch, the band
// LFO, the engine choice, the motion watch with the FIR/smooth hand-over, and the publication of
// every target the audio thread renders the band from.
#include "processor/BandControl.h"
#include "processor/RangeFunctions.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
using Slot = BandParameterIds::Slot;

namespace
{
constexpr float bandLfoMinDepth = 0.0001f;

int smoothCutTypeFor (int shape) noexcept
{
    switch (shape)
    {
        case BandShape::lowShelf: return SmoothEngine::lowShelf;
        case BandShape::highShelf: return SmoothEngine::highShelf;
        case BandShape::tilt: return SmoothEngine::tilt;
        case BandShape::lowCut: return SmoothEngine::lowCut;
        case BandShape::highCut: return SmoothEngine::highCut;
        default: return SmoothEngine::noCut;
    }
}
} // namespace

EngineKind BandControl::chooseEngineKind (int shape, int mode, bool parallel, bool smooth, bool serial, float fb) noexcept
{
    if (shape == BandShape::brownian)
        return EngineKind::brownian;
    if (shape == BandShape::runawayRes)
        return EngineKind::runawayRes;
    if (mode == VeskMode::freqShift)
        return EngineKind::freqShift;
    if (mode == VeskMode::shep)
        return EngineKind::shep;
    if (mode == VeskMode::fft)
        return EngineKind::fft;
    if (mode == VeskMode::transient)
        return EngineKind::transient;
    if (shape == BandShape::notch)
        return EngineKind::smooth;
    if (parallel)
        return EngineKind::parallel;
    return isFirKernelMember (shape, mode, parallel, smooth, serial, fb) ? EngineKind::fir : EngineKind::smooth;
}

void BandControl::switchSmoothVeskOn (int band)
{
    auto* p = parameters.getParameter (bandParamId (band, "smoothVesk"));
    if (p == nullptr)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost (1.0f);
    p->endChangeGesture();
}

namespace
{
/** Band slot of a band id ending in "_freq" or "_time", whose modulation the FIR engine cannot
    follow; -1 for any other target. */
int smoothRuleBand (const juce::String& target)
{
    if (! (target.endsWith ("_freq") || target.endsWith ("_time")) || ! target.startsWithChar ('b'))
        return -1;
    const auto number = target.substring (1).upToFirstOccurrenceOf ("_", false, false);
    if (number.isEmpty() || ! number.containsOnly ("0123456789"))
        return -1;
    const int band = number.getIntValue();
    return band < numBands ? band : -1;
}
} // namespace

void BandControl::applySmoothRule (const juce::String& target)
{
    const int band = smoothRuleBand (target);
    if (band < 0 || getBandParam (band, Slot::veskMode) >= 0.5f || getBandParam (band, Slot::smoothVesk) >= 0.5f)
        return;
    switchSmoothVeskOn (band);
}

BandControl::BandSettings BandControl::readBandSettings (int b) const noexcept
{
    const auto raw = [this, b] (int slot) { return getBandParam (b, slot); };
    BandSettings s;
    s.used = raw (Slot::used) > 0.5f;
    s.on = raw (Slot::on) > 0.5f;
    s.shape = (int) raw (Slot::shape);
    s.mode = (int) raw (Slot::veskMode);
    s.parallel = raw (Slot::parallel) > 0.5f;
    s.smooth = raw (Slot::smoothVesk) > 0.5f;
    s.lfoDepth = raw (Slot::lfoDepth);
    s.fb = raw (Slot::fb);
    // Transient moves on the Time range here.
    s.range = s.mode == VeskMode::transient ? timeMsForRange ((int) raw (Slot::range), raw (Slot::rangeMs))
                                            : rangeValueForMode (b, s.mode);
    return s;
}

int BandControl::trackAutomationStreak (int b, std::uint32_t now)
{
    // Host changes less than 200 ms apart build the streak, 300 ms of rest ends it.
    const auto i = (size_t) b;
    const std::uint32_t elapsed = now - bandAutomationLastMs[i];
    const int count = bandAutomationCount[i].load();
    if (count != bandAutomationSeen[i])
    {
        bandAutomationStreak[i] = elapsed < 200 ? bandAutomationStreak[i] + 1 : 1;
        bandAutomationSeen[i] = count;
        bandAutomationLastMs[i] = now;
    }
    else if (elapsed > 300)
    {
        bandAutomationStreak[i] = 0;
        bandAutoSmoothBlocked[i] = false;
    }
    return bandAutomationStreak[i];
}

void BandControl::applyAutomaticSmoothSwitch (int b, const BandSettings& s, int streak, std::uint32_t now)
{
    // Turning smoothing off by hand during automation blocks the switch.
    const auto i = (size_t) b;
    if (bandLastSmooth[i] && ! s.smooth && streak > 0)
        bandAutoSmoothBlocked[i] = true;
    bandLastSmooth[i] = s.smooth;
    const bool depthRaised =
        bandLastLfoDepth[i] <= 0.0001f && s.lfoDepth > 0.0001f && (std::int32_t) (now - settleUntilMs.load()) >= 0;
    bandLastLfoDepth[i] = s.lfoDepth;
    if ((streak > 3 || depthRaised) && ! bandAutoSmoothBlocked[i] && s.used && s.on && s.mode == VeskMode::time && ! s.parallel
        && ! s.isNoiseOrResonator() && ! s.smooth)
        switchSmoothVeskOn (b);
}

bool BandControl::watchMotion (int b, const BandSettings& s, float timeModulation, std::uint32_t now)
{
    const auto i = (size_t) b;
    const double freq = getBandParam (b, Slot::freq), gain = getBandParam (b, Slot::gain), q = getBandParam (b, Slot::q);
    const double time = bandTimeSum (bandLfoOffset[i].load(), getBandParam (b, Slot::time), timeModulation, s.range);
    const bool moved = std::abs (std::log2 (std::max (freq, 20.0) / std::max (bandWatchFreq[i], 20.0))) > 0.0004
                       || std::abs (gain - bandWatchGain[i]) > 0.01 || std::abs (q - bandWatchQ[i]) > 0.002
                       || std::abs (time - bandWatchTime[i]) > 0.01;
    if (moved)
    {
        bandWatchFreq[i] = freq;
        bandWatchGain[i] = gain;
        bandWatchQ[i] = q;
        bandWatchTime[i] = time;
        bandMotionUntilMs[i] = now + 300;
    }
    return (std::int32_t) (now - bandMotionUntilMs[i]) < 0;
}

EngineKind BandControl::stepHandOver (int b, const BandSettings& s, EngineKind kind, bool watched, bool moving, bool dragActive)
{
    const auto i = (size_t) b;
    SmoothHandOver::Tick t;
    t.kind = kind;
    t.watched = watched;
    t.moving = moving;
    t.dragActive = dragActive;
    // A Notch sits in the kernel and on the smooth engine at once, so it has nothing to hand
    // over; every other Time-mode band is rendered by exactly one of the two.
    t.handsOver = s.shape != BandShape::notch && s.mode == VeskMode::time && ! s.isNoiseOrResonator() && ! s.parallel;
    t.inKernel = bandInFirKernel[i];
    t.smoothApplied = bandSmoothApplied[i];
    t.fadePending = engine.isKernelFadePending();

    auto& handOver = engine.band (b).handOver;
    const auto step = SmoothHandOver::next (handOver.get(), t);
    handOver.set (step.state);

    const bool ask = step.request == SmoothHandOver::Request::ask;
    if (step.request != SmoothHandOver::Request::keep && bandSmoothRequested[i].load() != ask)
    {
        bandSmoothRequested[i].store (ask);
        needsRebuild.store (true);
    }
    return step.kind;
}

BandControl::ModulatedBand BandControl::modulatedBand (int b, bool modulated, float timeModulation) const
{
    const auto raw = [this, b] (int slot) { return getBandParam (b, slot); };
    ModulatedBand m { raw (Slot::freq), raw (Slot::q),  raw (Slot::aux1), raw (Slot::aux2),
                      raw (Slot::gain), raw (Slot::fb), timeModulation };
    if (! modulated)
        return m;
    m.freq = modulation.applyBandModulation (b, "freq", m.freq);
    m.q = modulation.applyBandModulation (b, "q", m.q);
    m.aux1 = modulation.applyBandModulation (b, "aux1", m.aux1);
    m.aux2 = modulation.applyBandModulation (b, "aux2", m.aux2);
    m.gainDb = modulation.applyBandModulation (b, "gain", m.gainDb);
    m.fb = modulation.applyBandModulation (b, "fb", m.fb);
    return m;
}

void BandControl::updateBand (int b, BandTick& tick)
{
    const std::uint32_t now = tick.now;
    auto s = readBandSettings (b);

    applyAutomaticSmoothSwitch (b, s, trackAutomationStreak (b, now), now);
    s.smooth = getBandParam (b, Slot::smoothVesk) > 0.5f; // the switch may just have turned it on

    if (advanceBandLfo (b, s.range, tick.mod))
        tick.motion = true;

    if (! s.used || ! s.on)
    {
        publishBand (b, EngineKind::fir, s, {}, tick);
        return;
    }

    const EngineKind chosen = chooseEngineKind (s.shape, s.mode, s.parallel, s.smooth, tick.serial, s.fb);
    // Bands that would sit in the FIR kernel (or are smooth only for their feedback) are watched
    // for motion, so a moving band can be rendered smooth meanwhile.
    const bool bellFamily = s.shape >= BandShape::bell && s.shape <= BandShape::ripple;
    const bool watched = bellFamily && s.mode == VeskMode::time && ! s.parallel && ! s.smooth && ! tick.serial;
    const float timeMod = tick.modulated ? modulation.getModulationFor (bandParamId (b, "time")) : 0.0f;
    const bool moving = watched && watchMotion (b, s, timeMod, now);

    const auto kind = stepHandOver (b, s, chosen, watched, moving, tick.dragActive);
    // A band in the kernel publishes nothing but its kind.
    publishBand (b, kind, s, kind == EngineKind::fir ? ModulatedBand {} : modulatedBand (b, tick.modulated, timeMod), tick);
}

void BandControl::publishBand (int b, EngineKind kind, const BandSettings& s, const ModulatedBand& values, const BandTick& tick)
{
    const unsigned parts = BandDspState::partsFor (kind, smoothCutTypeFor (s.shape));
    // The memory goes in place before the kind that runs on it is published, and what the
    // published kind no longer runs on is given back once the audio thread has let go of it.
    // A smooth Bell without feedback may rest in the bank, whose lines borrow the shared input.
    const bool mayRest = (parts & BandDspState::tapsPart) != 0 && getBandParam (b, Slot::fb) == 0.0f;
    engine.publishBand (
        b, parts,
        [&] (BandDspState& dsp)
        {
        if (kind == EngineKind::fir)
            dsp.engineKind.store (kind);
        else
            publishTargets (dsp, b, kind, s, values, tick);
        },
        mayRest);
}

void BandControl::publishTargets (BandDspState& dsp, int b, EngineKind kind, const BandSettings& s, const ModulatedBand& m,
                                  const BandTick& tick)
{
    const auto raw = [this, b] (int slot) { return getBandParam (b, slot); };

    dsp.targetFreq.store (m.freq);
    dsp.targetQ.store (m.q);
    dsp.targetAux1.store (m.aux1);
    dsp.targetAux2.store (m.aux2);
    dsp.parallelOn.store (raw (Slot::parallel) > 0.5f ? 1 : 0);
    dsp.gainLinMinusOne.store (std::pow (10.0f, m.gainDb / 20.0f) - 1.0f);

    const auto time = resolveBandTime (bandLfoOffset[(size_t) b].load(), raw (Slot::time), m.time, s.range, s.mode,
                                       tick.serial || tick.zeroLatency);
    const float t = time.effective;
    const float latency = tick.serial ? 0.0f : (float) tick.latencyMs;
    dsp.latencyAlignMs.store (latency);

    switch (kind)
    {
        case EngineKind::freqShift:
        case EngineKind::shep:
        case EngineKind::transient:
            dsp.modeAmount.store (t);
            dsp.delayMs.store (latency);
            if (kind == EngineKind::transient)
                dsp.transientStyle.store (std::clamp ((int) raw (Slot::range), 0, 3));
            break;
        case EngineKind::fft:
        {
            const int order = fftOrderForRange ((int) raw (Slot::range), raw (Slot::rangeHz));
            dsp.modeAmount.store (t);
            dsp.fftOrderRequest.store (order);
            // The frame delay is subtracted so every band lands on the same total latency.
            dsp.delayMs.store (std::max (latency - (float) (std::ldexp (1.0, order) / tick.sampleRate * 1000.0), 0.0f));
            break;
        }
        default: dsp.delayMs.store (latency + t); break;
    }

    if (kind == EngineKind::smooth)
        publishSmoothTargets (dsp, b, s.shape, m.freq, m.q, t, latency, m.fb);

    // The kind selects the code path the audio thread takes, so it goes last: the audio thread
    // never enters an engine with the targets of another.
    dsp.engineKind.store (kind);
}

void BandControl::publishSmoothTargets (BandDspState& dsp, int b, int shape, float freq, float q, float timeMs, float latency,
                                        float fb)
{
    const int cutType = smoothCutTypeFor (shape);
    const float wet = std::min (std::abs (timeMs) * 0.5f, 1.0f);
    if (cutType >= SmoothEngine::lowShelf && cutType <= SmoothEngine::tilt)
    {
        dsp.cutType.store (cutType);
        dsp.wetLevel.store (-1.0f);
    }
    else if (cutType == SmoothEngine::lowCut || cutType == SmoothEngine::highCut)
    {
        const auto slope = (float) cutSlopeForAux (getBandParam (b, Slot::aux2));
        dsp.cutType.store (cutType);
        dsp.cutOrder.store (std::clamp ((int) std::lround (slope / 12.0f), 1, 4));
        dsp.wetLevel.store (wet);
    }
    else
    {
        SmoothEngine::Targets taps;
        taps.freq = freq;
        taps.q = q;
        taps.setBellTaps (timeMs, latency, shape == BandShape::notch);
        dsp.cutType.store (SmoothEngine::noCut);
        for (size_t i = 0; i < SmoothEngine::numTaps; ++i)
        {
            dsp.tapFreq[i].store (taps.tapFreq[i]);
            dsp.tapMs[i].store (taps.tapMs[i]);
        }
        dsp.tapQ.store (taps.tapQ);
        dsp.wetLevel.store (taps.wetLevel);
    }
    const float fbValue = std::min (fb, 0.98f);
    dsp.feedback.store (timeMs > 0.01f && fbValue >= 0.0f ? fbValue : 0.0f);
}

bool BandControl::advanceBandLfo (int band, double rangeValue, const ModTick& tick)
{
    if (band < 0 || band >= numBands)
        return false;
    const auto b = (size_t) band;

    const float depth = modulation.applyBandModulation (band, "lfoDepth", getBandParam (band, Slot::lfoDepth));
    if (getBandParam (band, Slot::used) <= 0.5f || getBandParam (band, Slot::on) <= 0.5f || depth <= bandLfoMinDepth)
    {
        bandLfoOffset[b].store (0.0f);
        return false;
    }

    const float rate = modulation.applyBandModulation (band, "lfoRate", getBandParam (band, Slot::lfoRate));
    bandLfoPhase[b] = nextLfoPhase (bandLfoPhase[b], rate, tick, true);
    // The band's own LFO offers waves 0 to 4 only; anything else runs as a sine.
    const int wave = (int) getBandParam (band, Slot::lfoWave);
    bandLfoOffset[b].store ((float) (depth * rangeValue * lfoWaveValue (wave, bandLfoPhase[b])));

    // Brownian and Runaway Res draw nothing the kernel would have to follow.
    const int shape = (int) getBandParam (band, Slot::shape);
    return shape != BandShape::brownian && shape != BandShape::runawayRes;
}
} // namespace vesk
