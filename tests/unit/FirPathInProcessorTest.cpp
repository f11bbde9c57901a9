// Bands on the FIR engine, measured through the whole processor: the kernel is designed by the
// timer, loaded on the audio thread and faded in.
#include "support/ProcessorFixture.h"
#include "support/SignalMeasures.h"

#include <complex>
#include <thread>

namespace vesk
{
using test::ProcessorHarness;
using test::sine;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

/** Runs silence until the designed kernel is in place (bounded by wall time). */
void settle (ProcessorHarness& h)
{
    // Up to 400 passes, each playing six 256-sample blocks of silence.
    const std::vector<float> silence (block * 6, 0.0f);
    for (int i = 0; i < 400; ++i)
    {
        h.play (silence, block, {}, true);
        bool handingOver = false;
        for (int b = 0; b < numBands; ++b)
            handingOver = handingOver || h->audioEngine().band (b).handOver.isFollowing();
        // Settled means all of these hold after the same pass: no band still handing over, no
        // rebuild requested, no kernel fade pending, and a non-empty FIR path.
        if (! handingOver && ! h->bandControl().isRebuildRequested() && ! h->audioEngine().isKernelFadePending()
            && ! h->audioEngine().isFirEmpty())
            return;
    }
    FAIL() << "the kernel never settled";
}

// Level of the tone at freq over count samples from sample from, in dB relative to the input
// amplitude. For example, 0.25 in and 0.5 out gives about +6 dB.
double levelDb (const std::vector<float>& x, double freq, size_t from, size_t count, double reference)
{
    return test::dbOf (std::abs (test::toneAt (x, freq, rate, from, count)) / reference);
}
} // namespace

TEST (FirPathInProcessor, BellOnTheFirEngineHasItsGain)
{
    struct Case
    {
        bool zeroLatency;
        bool linearPhase;
    };
    // Latency with linear phase, zero latency, and minimum phase, each on a fresh harness, so no
    // case inherits another's kernel.
    for (const auto& c : { Case { false, true }, Case { true, true }, Case { false, false } })
    {
        ProcessorHarness h;
        h.set ("b0_used", 1.0f);
        h.set ("b0_smoothVesk", 0.0f);
        h.set ("b0_gain", 6.0f);
        h.set ("zeroLat", c.zeroLatency ? 1.0f : 0.0f);
        h.set ("linPhase", c.linearPhase ? 1.0f : 0.0f);
        h->prepareToPlay (rate, block);
        settle (h);
        // Confirms band 0 really runs on the FIR engine, so the gain measured next comes from the
        // designed kernel.
        ASSERT_EQ (h->audioEngine().band (0).engineKind.load(), EngineKind::fir);
        const auto out = h.play (sine (1000.0, rate, 24000, 0.25f), block, {}, true);
        // Measured over samples 14400 to 24000, well after the start of the 24000-sample tone. A
        // tone at 80 Hz, far below the bell, must stay within 0.1 dB of unity.
        EXPECT_NEAR (levelDb (out, 1000.0, 14400, 9600, 0.25), 6.0, 0.05) << c.zeroLatency << c.linearPhase;
        EXPECT_NEAR (levelDb (h.play (sine (80.0, rate, 24000, 0.25f), block, {}, true), 80.0, 14400, 9600, 0.25), 0.0, 0.1);
    }
}

TEST (FirPathInProcessor, SwitchingBetweenFirAndSmoothIsSeamless)
{
    ProcessorHarness h;
    h.set ("b0_used", 1.0f);
    h.set ("b0_smoothVesk", 0.0f);
    h.set ("b0_gain", 6.0f);
    h.set ("b0_time", 3.0f);
    h->prepareToPlay (rate, block);
    settle (h);

    // Four seconds of 700 Hz. The smooth switch flips at the block start nearest each whole
    // second: 48000 / 256 × 256 = 47872 and 95744.
    const auto in = sine (700.0, rate, 4 * 48000, 0.3f);
    auto* smooth = h->getParameterState().getParameter ("b0_smoothVesk");
    const auto out = h.play (
        in, block,
        [&] (size_t start)
        {
        if (start == 48000 / block * block)
            smooth->setValueNotifyingHost (1.0f);
        if (start == 2 * 48000 / block * block)
            smooth->setValueNotifyingHost (0.0f);
        },
        true);

    // The sine's own largest step, scaled by the band's gain (+6 dB), bounds every step.
    const float ownStep = 0.3f * 2.0f * (float) std::sin (juce::MathConstants<double>::pi * 700.0 / rate) * 2.0f;
    // Steps are only checked from 24000 on, half a second into the tone, while both switches fall
    // later.
    float worst = 0.0f;
    for (size_t i = 24000; i < out.size(); ++i)
        worst = std::max (worst, std::abs (out[i] - out[i - 1]));
    // Allows 5 % above the bound, so any click at either switch fails the test.
    EXPECT_LE (worst, ownStep * 1.05f);
}
} // namespace vesk
