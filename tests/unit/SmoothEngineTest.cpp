#include "support/BandEngineHarness.h"
#include "support/ReferenceSmoothEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk::test
{
namespace
{
constexpr float latencyMs = 20.0f;
const int latency = msToSamples (latencyMs);

double dB (double linear)
{
    return 20.0 * std::log10 (linear);
}
} // namespace

TEST (SmoothEngine, ZeroDbBellAtTimeZeroIsExactlyTheDryPath)
{
    struct Case
    {
        float freq, q, latencyMs;
        int block;
    };
    // Latency 0 (zero-latency mode) puts the taps at no delay at all.
    for (const auto& k : { Case { 1000.0f, 1.0f, latencyMs, 64 }, Case { 80.0f, 0.3f, latencyMs, 512 },
                           Case { 12000.0f, 8.0f, latencyMs, 37 }, Case { 1000.0f, 2.0f, 0.0f, 128 } })
    {
        SmoothBand band;
        band.set (SmoothEngine::noCut, k.freq, 0.0f, k.q, 0.0f, k.latencyMs);
        const Channels in { whiteNoise (24000, 0.8f, 1), whiteNoise (24000, 0.8f, 2) };
        const int delay = msToSamples (k.latencyMs);
        const auto out = renderSmoothParallel ({ &band }, in, delay, k.block);
        for (int c = 0; c < 2; ++c)
            for (size_t n = (size_t) delay; n < in[0].size(); ++n)
                ASSERT_EQ (out[(size_t) c][n], in[(size_t) c][n - (size_t) delay]) << k.freq << " Hz, sample " << n;
    }
}

// Whole blocks take faster routes than one sample at a time; they must give the same samples, for
// every cut type, while targets, delays and gain move and feedback runs. Without latency the bell
// taps start too short for the fast route and glide into it.
TEST (SmoothEngine, BlocksMatchSampleBySample)
{
    struct Case
    {
        int cutType;
        bool notch;
        float latencyMs;
    };
    const Case cases[] = { { SmoothEngine::noCut, false, latencyMs },  { SmoothEngine::noCut, true, latencyMs },
                           { SmoothEngine::noCut, false, 0.0f },       { SmoothEngine::lowShelf, false, latencyMs },
                           { SmoothEngine::highShelf, false, 0.0f },   { SmoothEngine::tilt, false, latencyMs },
                           { SmoothEngine::lowCut, false, latencyMs }, { SmoothEngine::highCut, false, 0.0f } };
    for (const auto& k : cases)
    {
        SmoothBand blocks, samples;
        samples.perSample = true;
        const Channels in { whiteNoise (24000, 0.7f, 31), whiteNoise (24000, 0.7f, 32) };
        Channels out[2];
        for (int run = 0; run < 2; ++run)
        {
            auto& band = run == 0 ? blocks : samples;
            band.set (k.cutType, 500.0f, 6.0f, 2.0f, 0.5f, k.latencyMs, 0.5f, k.notch);
            const Channels first { Signal (in[0].begin(), in[0].begin() + 12000), Signal (in[1].begin(), in[1].begin() + 12000) };
            const Channels second { Signal (in[0].begin() + 12000, in[0].end()), Signal (in[1].begin() + 12000, in[1].end()) };
            out[run] = renderSmoothParallel ({ &band }, first, 0, 100);
            band.set (k.cutType, 2000.0f, -4.0f, 1.0f, 8.0f, k.latencyMs, 0.3f, k.notch);
            const auto rest = renderSmoothParallel ({ &band }, second, 0, 100);
            for (int c = 0; c < 2; ++c)
                out[run][(size_t) c].insert (out[run][(size_t) c].end(), rest[(size_t) c].begin(), rest[(size_t) c].end());
        }
        for (int c = 0; c < 2; ++c)
            for (size_t n = 0; n < in[0].size(); ++n)
                ASSERT_EQ (out[0][(size_t) c][n], out[1][(size_t) c][n])
                    << "cut type " << k.cutType << " channel " << c << " sample " << n;
    }
}

// Under serial routing the band reads and writes the running buffer itself.
TEST (SmoothEngine, InPlaceMatchesSeparateBuffers)
{
    for (int cutType : { (int) SmoothEngine::noCut, (int) SmoothEngine::tilt })
    {
        SmoothBand separate, inPlace;
        for (auto* band : { &separate, &inPlace })
            band->set (cutType, 800.0f, 5.0f, 1.0f, 4.0f, latencyMs, 0.4f);
        const Channels in { whiteNoise (9600, 0.7f, 41), whiteNoise (9600, 0.7f, 42) };
        Channels a = in, b = in;
        for (size_t start = 0; start < in[0].size(); start += 96)
        {
            const float* x[2] { in[0].data() + start, in[1].data() + start };
            float* outA[2] { a[0].data() + start, a[1].data() + start };
            float* outB[2] { b[0].data() + start, b[1].data() + start };
            separate.runBlock (x, outA, 2, 96, 1.0f);
            inPlace.runBlock (outB, outB, 2, 96, 1.0f);
        }
        EXPECT_EQ (a, b) << "cut type " << cutType;
    }
}

// The band's content arrives at its time relative to the latency-aligned dry; what is outside the
// band stays aligned.
TEST (SmoothEngine, TimeMovesTheBandEarlyOrLate)
{
    struct Case
    {
        int cutType;
        float freq, timeMs;
        double measureHz;
    };
    const Case cases[] = {
        { SmoothEngine::noCut, 2000.0f, 10.0f, 2000.0 },
        { SmoothEngine::noCut, 2000.0f, -10.0f, 2000.0 },
        { SmoothEngine::lowShelf, 1000.0f, 10.0f, 250.0 },
        { SmoothEngine::highShelf, 1000.0f, -10.0f, 4000.0 },
    };
    for (const auto& k : cases)
    {
        SmoothBand band;
        band.set (k.cutType, k.freq, 0.0f, 1.0f, k.timeMs, latencyMs);
        const Channels in { whiteNoise (48000, 0.3f, 7) };
        const auto out = renderSmoothParallel ({ &band }, in, latency, 256);

        const auto refBand = bandpassed (in[0], k.measureHz, 2.0);
        const auto outBand = bandpassed (out[0], k.measureHz, 2.0);
        const int lag =
            crossCorrelationPeak (refBand, outBand, latency - msToSamples (15.0), latency + msToSamples (15.0), 4800, 40000);
        const double movedMs = (lag - latency) * 1000.0 / engineRate;
        EXPECT_NEAR (movedMs, k.timeMs, 0.75) << "cut type " << k.cutType << " at " << k.timeMs << " ms";
    }
}

// Shelves and tilts split the band off with two-section low- and high-passes; at 0 dB and time 0
// they must add nothing, not an all-pass minus the input, or several of them comb the signal.
TEST (SmoothEngine, TwoZeroDbShelvesInParallelAreFlat)
{
    struct Case
    {
        int first, second;
    };
    for (const auto& k :
         { Case { SmoothEngine::lowShelf, SmoothEngine::highShelf }, Case { SmoothEngine::lowShelf, SmoothEngine::lowShelf },
           Case { SmoothEngine::tilt, SmoothEngine::tilt } })
    {
        SmoothBand a, b;
        a.set (k.first, 200.0f, 0.0f, 1.0f, 0.0f, latencyMs);
        b.set (k.second, 1500.0f, 0.0f, 1.0f, 0.0f, latencyMs);
        const Channels in { impulse (24000, 0.25f) };
        const auto out = renderSmoothParallel ({ &a, &b }, in, latency, 128);
        for (double f = 20.0; f < 20000.0; f *= 1.25)
            EXPECT_NEAR (dB (dftMagnitude (out[0], f) / 0.25), 0.0, 0.1)
                << "types " << k.first << "+" << k.second << " at " << f << " Hz";
    }
}

// Away from 0 dB a shelf keeps the response of its split: gain P below and Q above the frequency,
// blended by the fourth-order split's magnitudes, P |L| + Q |H|.
TEST (SmoothEngine, ShelvesAndTiltKeepTheirSplitResponse)
{
    struct Case
    {
        int cutType;
        float gainDb;
    };
    for (const auto& k : { Case { SmoothEngine::lowShelf, 6.0f }, Case { SmoothEngine::lowShelf, -9.0f },
                           Case { SmoothEngine::highShelf, -6.0f }, Case { SmoothEngine::tilt, 6.0f } })
    {
        const float fc = 1000.0f;
        SmoothBand band;
        band.set (k.cutType, fc, k.gainDb, 1.0f, 0.0f, latencyMs);
        const float amp = 0.01f; // small, so the output shaping is linear
        const Channels in { impulse (24000, amp) };
        const auto out = renderSmoothParallel ({ &band }, in, latency, 64);

        const double g = std::pow (10.0, k.gainDb / 20.0);
        const double low = k.cutType == SmoothEngine::lowShelf ? g : (k.cutType == SmoothEngine::tilt ? 1.0 / g : 1.0);
        const double high = k.cutType == SmoothEngine::lowShelf ? 1.0 : g;
        for (double octave : { -3.0, -1.0, -0.5, 0.0, 0.5, 1.0, 3.0 })
        {
            const double f = fc * std::pow (2.0, octave);
            const double omega = std::tan (juce::MathConstants<double>::pi * f / engineRate)
                                 / std::tan (juce::MathConstants<double>::pi * fc / engineRate);
            const double h4 = std::pow (omega, 4.0);
            const double expected = (low + high * h4) / (1.0 + h4);
            EXPECT_NEAR (dB (dftMagnitude (out[0], f) / amp), dB (expected), 0.05)
                << "cut type " << k.cutType << " " << k.gainDb << " dB at " << f << " Hz";
        }
    }
}

// Near-maximum feedback lets bell-type bands ring on; the fed-back memory and the band's output
// are tanh-bounded, so the output stays finite and within the band's reach.
TEST (SmoothEngine, FeedbackStaysFiniteAndBounded)
{
    for (int cutType : { (int) SmoothEngine::noCut, (int) SmoothEngine::lowShelf, (int) SmoothEngine::tilt })
        for (float q : { 0.3f, 1.0f, 4.0f, 12.0f })
            for (float timeMs : { 0.5f, 10.0f, 100.0f })
                for (float gainDb : { 0.0f, 12.0f })
                {
                    SmoothBand band;
                    band.set (cutType, 700.0f, gainDb, q, timeMs, latencyMs, 0.98f);
                    Channels in { whiteNoise (48000, 1.0f, 3), whiteNoise (48000, 1.0f, 4) };
                    for (auto& ch : in)
                        std::fill (ch.begin() + 24000, ch.end(), 0.0f);
                    const auto out = renderSmoothParallel ({ &band }, in, latency, 512);
                    ASSERT_TRUE (allFinite (out)) << cutType << " q " << q << " t " << timeMs;
                    for (int c = 0; c < 2; ++c)
                        for (size_t n = (size_t) latency; n < out[0].size(); ++n)
                            ASSERT_LE (std::abs (out[(size_t) c][n] - in[(size_t) c][n - (size_t) latency]), 1.25f + 1e-5f)
                                << cutType << " q " << q << " t " << timeMs;
                }
}

// High Q and long times bring the loop close to unity gain, so the decay can be slow, but it
// keeps falling.
TEST (SmoothEngine, ModerateFeedbackDecaysAfterTheInputStops)
{
    for (int cutType : { (int) SmoothEngine::noCut, (int) SmoothEngine::lowShelf })
        for (float q : { 0.3f, 1.0f, 12.0f })
            for (float timeMs : { 1.0f, 10.0f, 100.0f })
            {
                SmoothBand band;
                band.set (cutType, 700.0f, 0.0f, q, timeMs, latencyMs, 0.5f);
                Channels in { whiteNoise (5 * 48000, 0.5f, 5) };
                std::fill (in[0].begin() + 48000, in[0].end(), 0.0f);
                const auto out = renderSmoothParallel ({ &band }, in, latency, 512);
                const double during = rms (out[0], 24000, 48000);
                const double earlier = rms (out[0], 144000, 168000), tail = rms (out[0], 216000, 240000);
                EXPECT_LT (tail, during * 1e-2) << cutType << " q " << q << " t " << timeMs;
                EXPECT_LT (tail, earlier * 0.5 + 1e-30) << cutType << " q " << q << " t " << timeMs;
            }
}

// Handed over from the FIR, the band fades in with the crossfade whose kernel no longer holds it,
// and out again with the kernel that takes it back: no step in the output.
TEST (SmoothEngine, HandOverFollowsTheCrossfadeWithoutSteps)
{
    const int block = 64;
    const int fadeBlocks = 30; // 1920 samples, a crossfade of 40 ms
    SmoothBand band;
    band.set (SmoothEngine::noCut, 1000.0f, 9.0f, 1.0f, 0.0f, latencyMs);

    const size_t length = 48000;
    Channels in { Signal (length) };
    for (size_t n = 0; n < length; ++n)
        in[0][n] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * (double) n / engineRate);

    // The band fades in toward the smooth engine from block 20 and back out from block 420.
    auto progress = [&] (int b)
    {
        const int start = b < 400 ? 20 : 420;
        band.targets.handOver = b < 400 ? SmoothHandOver::State::fadingIn : SmoothHandOver::State::fadingOut;
        return (float) std::clamp ((b - start) / (double) fadeBlocks, 0.0, 1.0);
    };
    const auto out = renderSmoothParallel ({ &band }, in, latency, block, progress);

    double steadyStep = 0.0;
    for (size_t n = 300 * block; n < 400 * block; ++n)
        steadyStep = std::max (steadyStep, (double) std::abs (out[0][n] - out[0][n - 1]));
    double maxStep = 0.0;
    for (size_t n = (size_t) latency + 1; n < length; ++n)
        maxStep = std::max (maxStep, (double) std::abs (out[0][n] - out[0][n - 1]));
    EXPECT_LE (maxStep, steadyStep * 1.001);

    auto contribution = [&] (size_t begin, size_t end)
    {
        Signal d (end - begin);
        for (size_t n = begin; n < end; ++n)
            d[n - begin] = out[0][n] - in[0][n - (size_t) latency];
        return rms (d, 0, d.size());
    };
    EXPECT_EQ (contribution ((size_t) latency, 20 * block), 0.0);
    EXPECT_GT (contribution (300 * block, 400 * block), 0.2);
    EXPECT_LT (contribution (700 * block, length), 1e-4);
}
// The engine's faster routes against the engine as it was before them: the same settings and input
// must give the same output, far below audibility, at rest and while a band moves (frequency,
// gain, Q, time, feedback, shape), for every block size including one sample and odd sizes.
TEST (SmoothEngine, NullsAgainstTheEngineItReplaced)
{
    struct Setting
    {
        int cutType;
        float freq, gainDb, q, timeMs, feedback = 0.0f;
        bool notch = false;
    };
    struct Case
    {
        const char* name;
        float latencyMs;
        std::vector<Setting> segments; // each played for segmentLength samples
        double limitDb;
        size_t channels = 2;
    };
    constexpr int bell = SmoothEngine::noCut;
    const Case cases[] = {
        { "low bell at rest", 0.0f, { { bell, 20.0f, 3.0f, 1.0f, 0.0f } }, -100.0 },
        { "bell at rest, latency", latencyMs, { { bell, 1000.0f, -3.0f, 1.0f, 0.0f } }, -100.0 },
        { "narrow high bell at rest", latencyMs, { { bell, 16000.0f, 12.0f, 6.0f, 0.0f } }, -100.0 },
        { "notch at rest", latencyMs, { { bell, 2000.0f, 0.0f, 2.0f, 0.0f, 0.0f, true } }, -100.0 },
        { "shelf and cut at rest",
          latencyMs,
          { { SmoothEngine::lowShelf, 200.0f, 6.0f, 1.0f, 0.0f }, { SmoothEngine::highCut, 5000.0f, 0.0f, 1.0f, 0.0f } },
          -100.0 },
        { "bell gliding in frequency, gain and Q at rest",
          latencyMs,
          { { bell, 1000.0f, 3.0f, 1.0f, 0.0f }, { bell, 3000.0f, -6.0f, 3.0f, 0.0f }, { bell, 300.0f, 9.0f, 0.5f, 0.0f } },
          -80.0 },
        { "bell moving in time and feedback, then at rest again",
          latencyMs,
          { { bell, 1000.0f, 3.0f, 1.0f, 0.0f },
            { bell, 1000.0f, 3.0f, 1.0f, 5.0f, 0.5f },
            { bell, 1000.0f, 3.0f, 1.0f, 5.0f },
            { bell, 500.0f, -3.0f, 2.0f, 0.0f },
            { bell, 500.0f, -3.0f, 2.0f, 0.0f } },
          -80.0 },
        { "bell without latency moving early and back",
          0.0f,
          { { bell, 80.0f, -3.0f, 1.0f, 0.0f }, { bell, 80.0f, -3.0f, 1.0f, -3.0f }, { bell, 80.0f, 6.0f, 1.0f, 0.0f } },
          -80.0 },
        { "shape changes around a bell at rest",
          latencyMs,
          { { SmoothEngine::lowCut, 100.0f, 0.0f, 1.0f, 0.0f },
            { bell, 100.0f, 6.0f, 1.0f, 0.0f },
            { SmoothEngine::tilt, 1000.0f, 6.0f, 1.0f, 0.0f },
            { bell, 1000.0f, -6.0f, 1.0f, 0.0f } },
          -80.0 },
        { "mono bell at rest, then moving",
          latencyMs,
          { { bell, 150.0f, 3.0f, 1.0f, 0.0f }, { bell, 150.0f, 3.0f, 1.0f, 2.0f, 0.3f } },
          -80.0,
          1 },
    };
    constexpr size_t segmentLength = 12000;
    using ReferenceBand = SmoothBandOf<reference::SmoothEngine>;

    for (const auto& k : cases)
    {
        const size_t length = segmentLength * k.segments.size();
        Channels in { whiteNoise (length, 0.5f, 41), whiteNoise (length, 0.5f, 42) };
        in.resize (k.channels);
        for (const int block : { 1, 37, 64, 512, 4096 })
        {
            SmoothBand band;
            ReferenceBand referenceBand;
            Channels out[2] { Channels (k.channels), Channels (k.channels) };
            for (size_t s = 0; s < k.segments.size(); ++s)
            {
                const auto& t = k.segments[s];
                const Channels part = slice (in, s * segmentLength, (s + 1) * segmentLength);
                band.set (t.cutType, t.freq, t.gainDb, t.q, t.timeMs, k.latencyMs, t.feedback, t.notch);
                referenceBand.set (t.cutType, t.freq, t.gainDb, t.q, t.timeMs, k.latencyMs, t.feedback, t.notch);
                append (out[0], renderSmoothParallel ({ &band }, part, 0, block));
                append (out[1], renderSmoothParallel<ReferenceBand> ({ &referenceBand }, part, 0, block));
            }
            for (size_t c = 0; c < k.channels; ++c)
                EXPECT_LT (nullDb (out[0][c], out[1][c]), k.limitDb) << k.name << ", block " << block << ", channel " << c;
        }
    }
}
} // namespace vesk::test
