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
/** One band slot's audio-thread state. The small engines live here whole; the large memory (delay
    lines, the smooth engine's multi-tap line, the spectral buffers) is held only while the engine
    the band runs on needs it. The timer writes the targets with atomic stores; the audio thread
    reads them. The engine kind selects a code path, so it is published after the targets it
    selects and after the memory it needs is in place. */
struct BandDspState
{
    /** The pieces of large memory an engine runs on. */
    enum Part : unsigned
    {
        lineBPart = 1, // the band's own delay
        lineCPart = 2, // the latency alignment of its dry reference
        tapsPart = 4, // the smooth engine's multi-tap line (bell family)
        spectralPart = 8 // the FFT engine's frame buffers
    };
    static constexpr unsigned allParts = lineBPart | lineCPart | tapsPart | spectralPart;

    /** What an engine runs on; cutType is the smooth engine's (SmoothEngine::CutType). */
    static constexpr unsigned partsFor (EngineKind kind, int cutType) noexcept
    {
        switch (kind)
        {
            case EngineKind::fir: return 0;
            case EngineKind::smooth: return lineCPart | (cutType == SmoothEngine::noCut ? tapsPart : lineBPart);
            case EngineKind::parallel: return lineBPart | lineCPart;
            case EngineKind::fft: return lineBPart | spectralPart;
            case EngineKind::brownian:
            case EngineKind::runawayRes:
            case EngineKind::freqShift:
            case EngineKind::shep:
            case EngineKind::transient:
            default: return lineBPart;
        }
    }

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

    //==============================================================================
    // Message thread (and prepareToPlay), under the processor's memory lock.

    /** maxLatencySamples: the largest latency the processor can report at this rate. Line C
        holds that plus a margin, line B that plus a full time move (1 s) and a margin. The parts
        held are sized again for the rate, and so are those the published kind runs on. */
    void prepare (double sampleRate, int maxLatencySamples, int slot)
    {
        rate = sampleRate;
        maxLatency = maxLatencySamples;
        index = slot;
        // Each slot wanders its own reproducible way.
        brownian.prepare (sampleRate, BrownianFilter::seedForSlot (slot));
        runaway.prepare (sampleRate);
        shifter.prepare (sampleRate);
        shep.prepare (sampleRate);
        parallel.prepare (sampleRate);
        transient.prepare (sampleRate);
        smooth.prepareSections (sampleRate, maxLatencySamples);
        delayB.setSampleRate (sampleRate);
        delayC.setSampleRate (sampleRate);

        const unsigned wanted = held | partsFor (engineKind.load(), cutType.load());
        releaseParts (held);
        acquire (wanted);
        retiring = 0;
        staleParts = 0;
        snapPending = false;
    }

    /** Allocates the parts of `parts` not held yet. Nothing before the first prepare. */
    void acquire (unsigned parts)
    {
        const unsigned missing = parts & ~held;
        if (rate <= 0.0)
            return;
        if ((missing & lineBPart) != 0)
            delayB.allocate (8 + maxLatency + (int) (1.2 * rate));
        if ((missing & lineCPart) != 0)
            delayC.allocate (8 + maxLatency + (int) (0.2 * rate));
        if ((missing & tapsPart) != 0)
            smooth.allocateTaps();
        // Each slot's FFT frames start at their own point, so frames of many bands do not all
        // fall into the same block.
        if ((missing & spectralPart) != 0)
            spectral.prepare (rate, index);
        held |= missing;
    }

    /** After the timer published what the band runs on now: parts it no longer needs are given
        back once the audio thread has finished every block that could still have used them
        (audioEpoch: odd while a block runs, bumped at its start and end). */
    void retireUnused (unsigned inUse, std::uint64_t audioEpoch)
    {
        retiring &= ~inUse;
        if (retiring != 0 && ((retireEpoch & 1) == 0 || audioEpoch > retireEpoch))
        {
            releaseParts (retiring);
            retiring = 0;
        }
        if (retiring == 0 && (held & ~inUse) != 0)
        {
            retiring = held & ~inUse;
            retireEpoch = audioEpoch;
        }
    }

    unsigned heldParts() const noexcept { return held; }

    //==============================================================================
    // Audio thread.

    /** Leaving bypass: the audio the band holds no longer belongs to the stream. Each part is
        cleared the next time the band runs on it, so the cost falls only on what plays. */
    void forgetHistory() noexcept { staleParts = allParts | enginesStale; }

    /** Routing changed: delays jump to their targets instead of gliding, when the band next runs. */
    void requestSnap() noexcept { snapPending = true; }

    /** Before the band runs a block on `parts`: the pending clears and snaps. */
    void settle (unsigned parts) noexcept
    {
        if (const unsigned due = staleParts & (parts | enginesStale); due != 0)
        {
            if ((due & lineBPart) != 0)
                delayB.clear();
            if ((due & lineCPart) != 0)
                delayC.clear();
            if ((due & tapsPart) != 0)
                smooth.clearTaps();
            if ((due & spectralPart) != 0)
                spectral.reset();
            if ((due & enginesStale) != 0)
            {
                brownian.reset();
                runaway.reset();
                shifter.reset();
                parallel.reset();
                shep.reset();
                smooth.resetSections();
                transient.reset();
            }
            staleParts &= ~due;
        }
        if (snapPending)
        {
            if ((parts & lineBPart) != 0)
                delayB.snapToTarget();
            if ((parts & lineCPart) != 0)
                delayC.snapToTarget();
            smooth.snapTapsAndClearFeedback();
            snapPending = false;
        }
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

private:
    void releaseParts (unsigned parts)
    {
        if ((parts & lineBPart) != 0)
            delayB.release();
        if ((parts & lineCPart) != 0)
            delayC.release();
        if ((parts & tapsPart) != 0)
            smooth.releaseTaps();
        if ((parts & spectralPart) != 0)
            spectral.release();
        held &= ~parts;
    }

    static constexpr unsigned enginesStale = 16; // the small engines' states

    // Message thread.
    double rate = 0.0;
    int maxLatency = 0, index = 0;
    unsigned held = 0, retiring = 0;
    std::uint64_t retireEpoch = 0;

    // Audio thread.
    unsigned staleParts = 0;
    bool snapPending = false;
};
} // namespace vesk
