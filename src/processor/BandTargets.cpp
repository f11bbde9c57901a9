// The control timer's per-band work: automation streaks and the automatic smooth switch, the band
// LFO, the engine choice, the motion watch with the FIR/smooth hand-over, and the publication of
// every target the audio thread renders the band from.
#include "processor/RangeFunctions.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
using Slot = BandParameterIds::Slot;

namespace
{
// Cut slopes in dB per octave selected by a cut band's aux 2.
constexpr float cutSlopes[] = { 6.0f, 12.0f, 18.0f, 24.0f, 30.0f, 36.0f, 48.0f, 72.0f, 96.0f };

void setSmoothVeskOn (juce::RangedAudioParameter* p)
{
    if (p == nullptr)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost (1.0f);
    p->endChangeGesture();
}
} // namespace

int VeskEQProcessor::chooseEngineKind (int shape, int mode, bool parallel, bool smooth, bool serial, float fb) noexcept
{
    if (shape == BandShape::brownian) return (int) EngineKind::brownian;
    if (shape == BandShape::runawayRes) return (int) EngineKind::runawayRes;
    if (mode == VeskMode::freqShift) return (int) EngineKind::freqShift;
    if (mode == VeskMode::shep) return (int) EngineKind::shep;
    if (mode == VeskMode::fft) return (int) EngineKind::fft;
    if (mode == VeskMode::transient) return (int) EngineKind::transient;
    if (shape == BandShape::notch) return (int) EngineKind::smooth;
    if (parallel) return (int) EngineKind::parallel;
    if (smooth || serial) return (int) EngineKind::smooth;
    if (fb > 0.005f) return (int) EngineKind::smooth;
    return (int) EngineKind::fir;
}

void VeskEQProcessor::updateBand (int b, BandTick& tick)
{
    auto& dsp = bands[(size_t) b];
    const auto raw = [this, b] (int slot) { return getBandParam (b, slot); };
    const std::uint32_t now = nowMs();

    // 1. What the band is.
    const bool used = raw (Slot::used) > 0.5f;
    const bool on = raw (Slot::on) > 0.5f;
    const int shape = (int) raw (Slot::shape);
    const int mode = (int) raw (Slot::veskMode);
    const bool noiseOrResonator = shape == BandShape::brownian || shape == BandShape::runawayRes;
    const float rawLfoDepth = raw (Slot::lfoDepth);
    const bool smoothOn = raw (Slot::smoothVesk) > 0.5f;

    // 2. Automation streak: host changes less than 200 ms apart build it, 300 ms of rest ends it.
    const std::uint32_t elapsed = now - bandAutomationLastMs[(size_t) b];
    const int count = bandAutomationCount[(size_t) b].load();
    if (count != bandAutomationSeen[(size_t) b])
    {
        bandAutomationStreak[(size_t) b] = elapsed < 200 ? bandAutomationStreak[(size_t) b] + 1 : 1;
        bandAutomationSeen[(size_t) b] = count;
        bandAutomationLastMs[(size_t) b] = now;
    }
    else if (elapsed > 300)
    {
        bandAutomationStreak[(size_t) b] = 0;
        bandAutoSmoothBlocked[(size_t) b] = false;
    }
    const int streak = bandAutomationStreak[(size_t) b];

    // 3. Automatic smooth switch. Turning smoothing off by hand during automation blocks it.
    if (bandLastSmooth[(size_t) b] && ! smoothOn && streak > 0)
        bandAutoSmoothBlocked[(size_t) b] = true;
    bandLastSmooth[(size_t) b] = smoothOn;
    const bool depthRaised = bandLastLfoDepth[(size_t) b] <= 0.0001f && rawLfoDepth > 0.0001f
                             && (std::int32_t) (now - settleUntilMs.load()) >= 0;
    bandLastLfoDepth[(size_t) b] = rawLfoDepth;
    const bool parallel = raw (Slot::parallel) > 0.5f;
    if ((streak > 3 || depthRaised) && ! bandAutoSmoothBlocked[(size_t) b] && used && on && mode == VeskMode::time
        && ! parallel && ! noiseOrResonator && ! smoothOn)
        setSmoothVeskOn (parameters.getParameter (bandParamId (b, "smoothVesk")));

    // 4. The band's range in its mode's unit; Transient moves on the Time range here.
    const double S = mode == VeskMode::transient ? timeMsForRange ((int) raw (Slot::range), raw (Slot::rangeMs))
                                                 : rangeValueForMode (b, mode);

    // 5. Band LFO.
    if (advanceBandLfo (b, S, tick.mod))
        tick.motion = true;

    // 6. Engine kind.
    if (! used || ! on)
    {
        dsp.engineKind.store ((int) EngineKind::fir);
        return;
    }
    const float fb = raw (Slot::fb);
    int kind = chooseEngineKind (shape, mode, parallel, raw (Slot::smoothVesk) > 0.5f, tick.serial, fb);
    // Bands that would sit in the FIR kernel (or are smooth only for their feedback) are watched
    // for motion, so a moving band can be rendered smooth meanwhile.
    const bool bellFamily = shape >= BandShape::bell && shape <= BandShape::ripple;
    const bool watched = bellFamily && mode == VeskMode::time && ! parallel && ! (raw (Slot::smoothVesk) > 0.5f)
                         && ! tick.serial;

    // 7. Motion watch and the smooth-now hand-over.
    const float timeMod = tick.modulated ? getModulationFor (bandParamId (b, "time")) : 0.0f;
    if (watched)
    {
        const double freq = raw (Slot::freq), gain = raw (Slot::gain), q = raw (Slot::q);
        const double time = bandLfoOffset[(size_t) b].load() + raw (Slot::time) + 2.0 * S * timeMod;
        const bool moved = std::abs (std::log2 (std::max (freq, 20.0) / std::max (bandWatchFreq[(size_t) b], 20.0))) > 0.0004
                           || std::abs (gain - bandWatchGain[(size_t) b]) > 0.01
                           || std::abs (q - bandWatchQ[(size_t) b]) > 0.002
                           || std::abs (time - bandWatchTime[(size_t) b]) > 0.01;
        if (moved)
        {
            bandWatchFreq[(size_t) b] = freq;
            bandWatchGain[(size_t) b] = gain;
            bandWatchQ[(size_t) b] = q;
            bandWatchTime[(size_t) b] = time;
            bandMotionUntilMs[(size_t) b] = now + 300;
        }
    }

    bool flag = dsp.transitionFlag.load() != 0;
    // A Notch sits in the kernel and on the smooth engine at once, so it has nothing to hand over;
    // every other Time-mode band is rendered by exactly one of the two.
    const bool handsOver = shape != BandShape::notch && mode == VeskMode::time && ! noiseOrResonator
                           && ! parallel;
    const bool moving = (std::int32_t) (now - bandMotionUntilMs[(size_t) b]) < 0;
    if (watched && (moving || (nodeDragActive.load() && flag)))
    {
        if (kind == (int) EngineKind::fir)
        {
            if (! flag)
            {
                dsp.transitionValue.store (0.0f);
                dsp.transitionDir.store (0);
                flag = true;
            }
            kind = (int) EngineKind::smooth;
            if (! bandSmoothRequested[(size_t) b].load())
            {
                bandSmoothRequested[(size_t) b].store (true);
                needsRebuild.store (true);
            }
        }
    }
    else if (flag)
    {
        if (bandSmoothRequested[(size_t) b].load())
        {
            bandSmoothRequested[(size_t) b].store (false);
            needsRebuild.store (true);
        }
        if (kind == (int) EngineKind::fir)
        {
            // Stay smooth until the kernel that takes the band back has faded in.
            if (bandSmoothApplied[(size_t) b] || dsp.transitionDir.load() != 0 || dsp.transitionValue.load() > 0.01f
                || ! bandInFirKernel[(size_t) b])
                kind = (int) EngineKind::smooth;
            else
                flag = false;
        }
        else if (kind == (int) EngineKind::smooth && handsOver && (bandInFirKernel[(size_t) b] || dsp.transitionDir.load() != 0))
        {
            // The kernel still holds the band, or is fading it out: keep following it.
        }
        else
        {
            dsp.transitionDir.store (0);
            dsp.transitionValue.store (kind == (int) EngineKind::smooth ? 1.0f : 0.0f);
            flag = false;
        }
    }
    else if (handsOver && kind == (int) EngineKind::smooth && bandInFirKernel[(size_t) b])
    {
        // Switched onto the smooth engine while the kernel still renders the band: stay silent
        // and fade in as the kernel without it fades in, instead of doubling the band at once.
        dsp.transitionValue.store (0.0f);
        dsp.transitionDir.store (0);
        flag = true;
    }
    else if (handsOver && kind == (int) EngineKind::fir && ! bandInFirKernel[(size_t) b])
    {
        // Switched back to FIR before a kernel holds the band: keep rendering it smooth until
        // that kernel fades in.
        kind = (int) EngineKind::smooth;
        dsp.transitionValue.store (1.0f);
        dsp.transitionDir.store (0);
        flag = true;
    }
    if (flag && ! convolution.isFadePending() && dsp.transitionDir.load() != 0)
    {
        dsp.transitionValue.store (dsp.transitionDir.load() >= 1 ? 1.0f : 0.0f);
        dsp.transitionDir.store (0);
    }
    if (kind == (int) EngineKind::smooth && ! flag)
    {
        dsp.transitionDir.store (0);
        dsp.transitionValue.store (1.0f);
    }
    dsp.transitionFlag.store (flag ? 1 : 0);

    // 8. Publication.
    if (kind == (int) EngineKind::fir)
    {
        dsp.engineKind.store (kind);
        return;
    }
    publishTargets (b, kind, S, timeMod, tick);
}

void VeskEQProcessor::publishTargets (int b, int kind, double S, float timeMod, const BandTick& tick)
{
    auto& dsp = bands[(size_t) b];
    const auto raw = [this, b] (int slot) { return getBandParam (b, slot); };
    const auto modulated = [&] (const char* suffix, int slot)
    { return tick.modulated ? applyBandModulation (b, suffix, raw (slot)) : raw (slot); };

    const float freq = modulated ("freq", Slot::freq);
    const float q = modulated ("q", Slot::q);
    dsp.targetFreq.store (freq);
    dsp.targetQ.store (q);
    dsp.targetAux1.store (modulated ("aux1", Slot::aux1));
    dsp.targetAux2.store (modulated ("aux2", Slot::aux2));
    dsp.parallelOn.store (raw (Slot::parallel) > 0.5f ? 1 : 0);
    dsp.gainLinMinusOne.store (std::pow (10.0f, modulated ("gain", Slot::gain) / 20.0f) - 1.0f);

    const int mode = (int) raw (Slot::veskMode);
    const auto time = resolveBandTime (bandLfoOffset[(size_t) b].load(), raw (Slot::time), timeMod, S, mode,
                                       tick.serial || tick.zeroLatency);
    const float t = time.effective;
    const float latency = tick.serial ? 0.0f : (float) tick.latencyMs;
    dsp.latencyAlignMs.store (latency);

    switch (kind)
    {
        case (int) EngineKind::freqShift:
        case (int) EngineKind::shep:
        case (int) EngineKind::transient:
            dsp.modeAmount.store (t);
            dsp.delayMs.store (latency);
            if (kind == (int) EngineKind::transient)
                dsp.transientStyle.store (std::clamp ((int) raw (Slot::range), 0, 3));
            break;
        case (int) EngineKind::fft:
        {
            const int order = fftOrderForRange ((int) raw (Slot::range), raw (Slot::rangeHz));
            dsp.modeAmount.store (t);
            dsp.fftOrderRequest.store (order);
            // The frame delay is subtracted so every band lands on the same total latency.
            dsp.delayMs.store (std::max (latency - (float) (std::ldexp (1.0, order) / sampleRateHz.load() * 1000.0), 0.0f));
            break;
        }
        default:
            dsp.delayMs.store (latency + t);
            break;
    }

    if (kind == (int) EngineKind::smooth)
    {
        const int shape = (int) raw (Slot::shape);
        const float wet = std::min (std::abs (t) * 0.5f, 1.0f);
        if (shape == BandShape::lowShelf || shape == BandShape::highShelf || shape == BandShape::tilt)
        {
            dsp.cutType.store (shape - BandShape::lowShelf + 1);
            dsp.wetLevel.store (-1.0f);
        }
        else if (shape == BandShape::lowCut || shape == BandShape::highCut)
        {
            const int slopeIndex = std::clamp ((int) std::lround (raw (Slot::aux2) * 8.0f), 0, 8);
            dsp.cutType.store (shape == BandShape::lowCut ? 4 : 5);
            dsp.cutOrder.store (std::clamp ((int) std::lround (cutSlopes[slopeIndex] / 12.0f), 1, 4));
            dsp.wetLevel.store (wet);
        }
        else
        {
            dsp.cutType.store (0);
            const float qq = std::max (q, 0.3f);
            for (int i = 0; i < 4; ++i)
            {
                const float d = 0.5f * (float) i - 0.75f;
                dsp.tapFreq[(size_t) i].store (std::exp2 (d * 0.5f / qq) * freq);
                dsp.tapMs[(size_t) i].store (std::exp (-d * d / 2.0f) * t + latency);
            }
            dsp.tapQ.store (3.0f * qq);
            dsp.wetLevel.store (shape == BandShape::notch ? wet : -1.0f);
        }
        const float fbValue = std::min (modulated ("fb", Slot::fb), 0.98f);
        dsp.feedback.store (t > 0.01f && fbValue >= 0.0f ? fbValue : 0.0f);
    }

    // The kind selects the code path the audio thread takes, so it goes last: the audio thread
    // never enters an engine with the targets of another.
    dsp.engineKind.store (kind);
}
} // namespace vesk
