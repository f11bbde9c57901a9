#pragma once

#include "processor/dsp/FracDelayLine.h"

#include <atomic>
#include <cstdint>

namespace vesk
{
/** The engine a band slot is rendered by, chosen by the control timer every tick. */
enum class EngineKind : int
{
    fir = 0,
    brownian = 1,
    runawayRes = 2,
    freqShift = 3,
    parallel = 4,
    shep = 5,
    fft = 6,
    smooth = 7,
    transient = 8
};

/** One band slot's audio-thread state. It holds every engine's state so a band can change engine
    without allocating. The timer writes the targets with atomic stores; the audio thread reads
    them. The engine kind selects a code path, so it is published after the targets it selects. */
struct BandDspState
{
    // Delay line B carries the band's own delay, C the latency alignment of its dry reference.
    FracDelayLine delayB, delayC;

    std::atomic<int> engineKind { (int) EngineKind::fir };
    int previousKind = (int) EngineKind::fir; // last kind other than FIR that ran the band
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

    // Published for the display.
    std::atomic<float> brownianWanderOct { 0.0f };
    std::atomic<float> runawayLevel { 0.0f };

    // Set when the audio the band holds no longer belongs to the stream (leaving bypass); the band
    // clears it the next time it runs, so the cost falls only on bands that play.
    bool historyStale = false;

    void prepare (double sampleRate)
    {
        delayB.prepare (sampleRate, 8 + (int) (2.2 * sampleRate));
        delayC.prepare (sampleRate, 8 + (int) (1.2 * sampleRate));
        historyStale = false;
    }

    void clearHistory() noexcept
    {
        delayB.clear();
        delayC.clear();
        historyStale = false;
    }

    /** Routing changed: delays jump to their targets instead of gliding. */
    void snapDelays() noexcept
    {
        delayB.snapToTarget();
        delayC.snapToTarget();
    }
};
} // namespace vesk
