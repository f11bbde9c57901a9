#include "processor/dsp/TransientEngine.h"
#include "support/BandEngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk::test
{
namespace
{
constexpr float latencyMs = 10.0f;

/** The band loop around the transient engine: the engine applies the band gain itself, and the
    band is delayed by the alignment only. */
Channels renderTransientBand (const Channels& input, float freq, float amount, int character, float gainDb)
{
    TransientEngine engine;
    engine.prepare (engineRate);
    const float gainLinMinusOne = std::pow (10.0f, gainDb / 20.0f) - 1.0f;
    BandLoop loop;
    loop.beginBlock = [&] { engine.setTargets (freq, 1.0f, amount, character, gainLinMinusOne); };
    loop.sample = [&] (float x, int c) { return engine.processSample (x, c); };
    loop.gainApplied = true;
    loop.delayMs = latencyMs;
    loop.latencyMs = latencyMs;
    return loop.render (input, 128);
}

/** A drum-like burst after silence: a 1 kHz tone with an instant attack and a 60 ms decay. */
constexpr size_t burstStart = 4800;
Signal drumBurst()
{
    Signal x (burstStart + 24000, 0.0f);
    for (size_t n = burstStart; n < x.size(); ++n)
    {
        const double t = (double) (n - burstStart) / engineRate;
        x[n] = (float) (0.3 * std::exp (-t / 0.06) * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * t));
    }
    return x;
}

/** RMS of the burst's first 4 ms over that of its 40..120 ms. */
double attackToSustain (const Signal& x, size_t start)
{
    return rms (x, start, start + 192) / rms (x, start + 1920, start + 5760);
}
} // namespace

TEST (TransientEngine, AmountZeroLeavesTheSignalUnchanged)
{
    for (int character : { (int) TransientEngine::plain, (int) TransientEngine::clip })
    {
        const Channels in { whiteNoise (24000, 0.9f, 21), drumBurst() };
        const auto out =
            renderTransientBand ({ in[0], Signal (in[1].begin(), in[1].begin() + 24000) }, 1000.0f, 0.0f, character, 0.0f);
        const int latency = msToSamples (latencyMs);
        for (int c = 0; c < 2; ++c)
            for (size_t n = (size_t) latency; n < 24000; ++n)
                ASSERT_EQ (out[(size_t) c][n], in[(size_t) c][n - (size_t) latency]) << "character " << character;
    }
}

// Against the same character at amount 0, a positive amount lifts the burst's attack over its
// decay and a negative one softens it.
TEST (TransientEngine, LiftsOrSoftensADrumBurst)
{
    struct Case
    {
        float amount;
        int character;
    };
    const Case cases[] = { { 1.0f, TransientEngine::plain },  { 0.5f, TransientEngine::plain },
                           { -0.5f, TransientEngine::plain }, { -1.0f, TransientEngine::plain },
                           { 1.0f, TransientEngine::smear },  { -1.0f, TransientEngine::smear },
                           { 1.0f, TransientEngine::clip },   { -1.0f, TransientEngine::saturate } };
    const Signal in = drumBurst();
    const size_t start = burstStart + (size_t) msToSamples (latencyMs);
    for (const auto& k : cases)
    {
        const auto neutral = renderTransientBand ({ in }, 1000.0f, 0.0f, k.character, 0.0f);
        const auto out = renderTransientBand ({ in }, 1000.0f, k.amount, k.character, 0.0f);
        ASSERT_TRUE (allFinite (out));
        const double ratio = attackToSustain (out[0], start) / attackToSustain (neutral[0], start);
        if (k.amount > 0.0f)
            EXPECT_GT (ratio, 1.5) << "amount " << k.amount << " character " << k.character;
        else
            EXPECT_LT (ratio, 0.92) << "amount " << k.amount << " character " << k.character;
    }
}
} // namespace vesk::test
