#include "processor/dsp/ParallelEngine.h"
#include "support/BandEngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk::test
{
namespace
{
Channels renderParallelBand (const Channels& input, float freq, float q, float gainDb, float timeMs, float latencyMs,
                             int blockSize)
{
    ParallelEngine engine;
    engine.prepare (engineRate);
    BandLoop loop;
    loop.beginBlock = [&] { engine.setTargets (freq, q); };
    loop.sample = [&] (float x, int c) { return engine.processSample (x, c); };
    loop.bothLines = true;
    loop.gainDb = gainDb;
    loop.delayMs = latencyMs + timeMs;
    loop.latencyMs = latencyMs;
    return loop.render (input, blockSize);
}
} // namespace

TEST (ParallelEngine, ZeroDbBandLeavesTheDryPath)
{
    const Channels in { whiteNoise (24000, 0.9f, 11), whiteNoise (24000, 0.9f, 12) };
    const auto out = renderParallelBand (in, 1000.0f, 1.0f, 0.0f, 10.0f, 20.0f, 64);
    const int latency = msToSamples (20.0);
    for (int c = 0; c < 2; ++c)
        for (size_t n = (size_t) latency; n < in[0].size(); ++n)
            ASSERT_EQ (out[(size_t) c][n], in[(size_t) c][n - (size_t) latency]);
}

// At time 0 both lines carry the same gain change: a bell of the band's gain at its frequency.
TEST (ParallelEngine, TimeZeroIsABellOfTheBandGain)
{
    struct Case
    {
        float freq, gainDb;
    };
    for (const auto& k : { Case { 1000.0f, 6.0f }, Case { 250.0f, -6.0f }, Case { 8000.0f, 3.0f } })
    {
        const float amp = 0.01f;
        // The band-pass glides from its prepared setting for a few ms: measure after it has settled.
        const auto out = renderParallelBand ({ impulse (48000, amp, 9600) }, k.freq, 2.0f, k.gainDb, 0.0f, 10.0f, 128);
        EXPECT_NEAR (20.0 * std::log10 (dftMagnitude (out[0], k.freq) / amp), k.gainDb, 0.05) << k.freq;
        EXPECT_NEAR (20.0 * std::log10 (dftMagnitude (out[0], k.freq / 16.0) / amp), 0.0, 0.1) << k.freq;
    }
}

// With a time, half the band's gain change arrives with the aligned dry and half at the band's
// time: the change's energy sits in two equal bursts.
TEST (ParallelEngine, TimeSplitsTheGainChangeBetweenTheTwoLines)
{
    for (float timeMs : { 10.0f, 40.0f })
    {
        const float amp = 0.01f, latencyMs = 20.0f;
        const int latency = msToSamples (latencyMs), moved = msToSamples (timeMs);
        const Channels in { impulse (48000, amp, 9600) };
        const auto out = renderParallelBand (in, 2000.0f, 1.0f, 6.0f, timeMs, latencyMs, 256);

        Signal change (out[0].size());
        for (size_t n = 0; n < change.size(); ++n)
            change[n] = out[0][n] - (n >= (size_t) latency ? in[0][n - (size_t) latency] : 0.0f);
        const size_t aligned = 9600 + (size_t) latency, late = aligned + (size_t) moved, span = (size_t) msToSamples (5.0);
        const double first = rms (change, aligned, aligned + span), second = rms (change, late, late + span);
        EXPECT_GT (first, 1e-5);
        EXPECT_NEAR (second / first, 1.0, 0.02) << timeMs;
        EXPECT_LT (rms (change, aligned + span, late), first * 1e-3) << timeMs;
    }
}
} // namespace vesk::test
