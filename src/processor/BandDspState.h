#pragma once

#include "processor/dsp/BandKinds.h"
#include "processor/dsp/BrownianFilter.h"
#include "processor/dsp/FracDelayLine.h"
#include "processor/dsp/FreqShifter.h"
#include "processor/dsp/ParallelEngine.h"
#include "processor/dsp/RunawayResonator.h"
#include "processor/dsp/ShepVoices.h"
#include "processor/dsp/SmoothEngine.h"
#include "processor/dsp/SpectralBand.h"
#include "processor/dsp/TransientEngine.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk
{
/** One band slot's audio-thread state. It holds every engine's state so a band can change engine
    without allocating. The timer writes the targets with atomic stores; the audio thread reads
    them. The engine kind selects a code path, so it is published after the targets it selects. */
struct BandDspState
{
    // Delay line B carries the band's own delay, C the latency alignment of its dry reference.
    FracDelayLine delayB, delayC;

    BrownianFilter brownian;
    RunawayResonator runaway;
    FreqShifter shifter;
    ParallelEngine parallel;
    ShepVoices shep;
    SpectralBand spectral;
    SmoothEngine smooth;
    TransientEngine transient;

    std::atomic<EngineKind> engineKind { EngineKind::fir };
    EngineKind previousKind = EngineKind::fir; // last kind other than FIR that ran the band
    float smoothedGain = 0.0f;

    // Targets written by the control timer.
    std::atomic<float> gainLinMinusOne { 0.0f };
    std::atomic<float> delayMs { 0.0f };
    std::atomic<float> latencyAlignMs { 0.0f };
    std::atomic<float> modeAmount { 0.0f };
    std::atomic<std::uint8_t> parallelOn { 0 };
    std::atomic<float> targetFreq { 1000.0f };
    std::atomic<float> targetQ { 1.0f };
    std::atomic<float> targetAux1 { 0.0f };
    std::atomic<float> targetAux2 { 0.5f };
    std::atomic<int> fftOrderRequest { 11 };
    std::atomic<int> transientStyle { 0 };

    SmoothHandOver handOver;

    // Smooth-engine settings (kind 7 only).
    std::atomic<int> cutType { 0 };
    std::atomic<int> cutOrder { 1 };
    std::array<std::atomic<float>, 4> tapFreq {};
    std::array<std::atomic<float>, 4> tapMs {};
    std::atomic<float> tapQ { 3.0f };
    std::atomic<float> wetLevel { -1.0f };
    std::atomic<float> feedback { 0.0f };

    // Published for the display.
    std::atomic<float> brownianWanderOct { 0.0f };
    std::atomic<float> runawayLevel { 0.0f };

    // Set when the audio the band holds no longer belongs to the stream (leaving bypass); the band
    // clears it the next time it runs, so the cost falls only on bands that play.
    bool historyStale = false;

    /** maxLatencySamples: the largest latency the processor can report at this rate. Line C
        holds that plus a margin, line B that plus a full time move (1 s) and a margin. */
    void prepare (double sampleRate, int maxLatencySamples, int slot)
    {
        // Each slot wanders its own reproducible way, and its FFT frames start at their own point
        // so frames of many bands do not all fall into the same block.
        brownian.prepare (sampleRate, BrownianFilter::seedForSlot (slot));
        runaway.prepare (sampleRate);
        shifter.prepare (sampleRate);
        shep.prepare (sampleRate);
        spectral.prepare (sampleRate, slot);
        delayB.prepare (sampleRate, 8 + maxLatencySamples + (int) (1.2 * sampleRate));
        delayC.prepare (sampleRate, 8 + maxLatencySamples + (int) (0.2 * sampleRate));
        smooth.prepare (sampleRate, maxLatencySamples);
        parallel.prepare (sampleRate);
        transient.prepare (sampleRate);
        historyStale = false;
    }

    void clearHistory() noexcept
    {
        delayB.clear();
        delayC.clear();
        brownian.reset();
        runaway.reset();
        shifter.reset();
        parallel.reset();
        shep.reset();
        spectral.reset();
        smooth.reset();
        transient.reset();
        historyStale = false;
    }

    /** Routing changed: delays jump to their targets instead of gliding. */
    void snapDelays() noexcept
    {
        delayB.snapToTarget();
        delayC.snapToTarget();
        smooth.snapTapsAndClearFeedback();
    }

    /** The smooth engine's view of the published targets. */
    SmoothEngine::Targets smoothTargets() const noexcept
    {
        SmoothEngine::Targets t;
        t.freq = targetFreq.load();
        t.q = targetQ.load();
        t.gainLinMinusOne = gainLinMinusOne.load();
        t.cutType = cutType.load();
        t.cutOrder = cutOrder.load();
        for (size_t i = 0; i < 4; ++i)
        {
            t.tapFreq[i] = tapFreq[i].load();
            t.tapMs[i] = tapMs[i].load();
        }
        t.tapQ = tapQ.load();
        t.wetLevel = wetLevel.load();
        t.feedback = feedback.load();
        t.handOver = handOver.get();
        return t;
    }
};
} // namespace vesk
