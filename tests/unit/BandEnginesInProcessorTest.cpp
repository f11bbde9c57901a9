// Bands on the smooth, parallel and transient engines, measured through the whole processor.
#include "processor/dsp/BandpassCoefficients.h"
#include "support/BandEngineHarness.h"
#include "support/ProcessorFixture.h"
#include "support/SignalMeasures.h"
#include "support/SmoothBanks.h"

#include <complex>

namespace vesk
{
using test::noise;
using test::ProcessorHarness;
using test::sine;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;
constexpr int latency = 960; // 20 ms: the default time range of a used band

/** Band-passes x around freq (a narrow biquad run forwards), to look at one band's content. */
std::vector<float> bandPassed (const std::vector<float>& x, double freq, double q)
{
    juce::dsp::IIR::Filter<float> filter;
    filter.coefficients = juce::dsp::IIR::Coefficients<float>::makeBandPass (rate, freq, q);
    std::vector<float> y (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = filter.processSample (x[i]);
    return y;
}

/** Lag (samples) at which y best matches x, searched over 0..maxLag. */
int bestLag (const std::vector<float>& x, const std::vector<float>& y, int maxLag, size_t from)
{
    int best = 0;
    double bestValue = -1e300;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = from; i + (size_t) lag < y.size(); ++i)
            sum += (double) x[i] * (double) y[i + (size_t) lag];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

} // namespace

TEST (BandEnginesInProcessor, ZeroDbBellAtTimeZeroIsExactlyTheDryPath)
{
    ProcessorHarness h;
    h.setBand (0, { { "used", 1 }, { "freq", 700 }, { "q", 2 } }); // smooth switch on by default
    h->prepareToPlay (rate, block);
    h.tick();
    ASSERT_EQ (h->audioEngine().band (0).engineKind.load(), EngineKind::smooth);
    const auto in = noise (24000, 0.5f, 4);
    const auto out = h.play (in, block);
    for (size_t i = latency; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i - latency], 1e-6f) << i;
}

/** What a smooth Bell that does not move in time adds at frequency f, for a small signal: its gain
    minus one times its four band-pass sub-bands, summed to about unity at its centre. */
std::complex<double> smoothBellAdds (double f, float freq, float gainDb, float q)
{
    SmoothEngine::Targets t;
    t.freq = freq;
    t.q = q;
    t.setBellTaps (0.0f, 0.0f, false);
    const std::complex<double> z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / rate), z2 = z1 * z1;
    std::complex<double> sum;
    for (int p = 0; p < SmoothEngine::numTaps; ++p)
    {
        const auto k = BandpassCoefficients::design (t.tapFreq[p], t.tapQ, rate);
        sum += (double) k.b0 * (1.0 - z2) / (1.0 + (double) k.a1 * z1 + (double) k.a2 * z2);
    }
    return (double) SmoothEngine::tapSumScale * (std::pow (10.0, gainDb / 20.0) - 1.0) * sum;
}

// Bells at rest in parallel routing, which the processor runs together: each one's centre takes what
// its own filters give, at every host block size, one sample and odd sizes and blocks longer than
// prepared included.
TEST (BandEnginesInProcessor, BellsAtRestTakeTheirGainsAtEveryBlockSize)
{
    struct Bell
    {
        float freq, gainDb;
    };
    const Bell bells[] = { { 100.0f, 6.0f }, { 500.0f, -6.0f }, { 2500.0f, 3.0f }, { 10000.0f, -3.0f } };
    for (const int hostBlock : { 1, 37, 256, 1000 })
    {
        ProcessorHarness h;
        for (int b = 0; b < (int) std::size (bells); ++b)
            h.setBand (b, { { "used", 1 }, { "freq", bells[b].freq }, { "gain", bells[b].gainDb }, { "q", 3 } });
        h->prepareToPlay (rate, block);
        h.tick();
        for (const auto& bell : bells)
        {
            // Parallel routing: the dry plus what every bell adds.
            std::complex<double> expected = 1.0;
            for (const auto& other : bells)
                expected += smoothBellAdds (bell.freq, other.freq, other.gainDb, 3.0f);
            const auto out = h.play (sine (bell.freq, rate, 24000, 0.05f), hostBlock);
            const double dB = 20.0 * std::log10 (test::amplitudeOf (out, bell.freq, rate, 14400, 9600) / 0.05);
            EXPECT_NEAR (dB, 20.0 * std::log10 (std::abs (expected)), 0.02) << bell.freq << " Hz, host block " << hostBlock;
        }
    }
}

// The processor runs Bells together in its two banks: those at rest, their lines borrowing the
// shared input, and those moved in time or feeding back while they hold still. A session played
// that way and again with every Bell running alone nulls, through routing changes both ways, a
// bypass, moves in time and back, feedback, and Bells added while others rest.
TEST (BandEnginesInProcessor, BellsRunTogetherSoundAsEachAlone)
{
    struct Change
    {
        double atSecond;
        std::function<void (ProcessorHarness&)> apply;
    };
    const auto bells = [] (ProcessorHarness& h, int from, int to)
    {
        for (int b = from; b < to; ++b)
            h.setBand (b, { { "used", 1 },
                            { "freq", 40.0f * std::pow (300.0f, (float) b / 9.0f) },
                            { "gain", b % 2 == 0 ? 3.0f : -3.0f } });
    };
    // Two Bells at a time, so that the bank for Bells moved in time has members to run together.
    const auto setBands = [] (std::vector<int> bands, const char* id, float value)
    {
        return [=] (ProcessorHarness& h)
        {
            for (const int b : bands)
                h.setBand (b, { { id, value } });
            };
    };
    const std::vector<Change> changes {
        { 0.0, [&] (ProcessorHarness& h) { bells (h, 0, 8); } },
        { 1.0, [] (ProcessorHarness& h) { h.set (GlobalParameterIds::bandsSerial, 1); } },
        { 1.5, [] (ProcessorHarness& h) { h.set (GlobalParameterIds::bandsSerial, 0); } },
        { 2.5, setBands ({ 2, 6 }, "time", 15) },
        { 2.7, setBands ({ 4, 5 }, "fb", 0.4f) },
        { 3.3, setBands ({ 2, 6 }, "time", 0) },
        { 3.5, setBands ({ 4, 5 }, "fb", 0) },
        { 3.8, [] (ProcessorHarness& h) { h.set (GlobalParameterIds::bypassAll, 1); } },
        { 4.0, [] (ProcessorHarness& h) { h.set (GlobalParameterIds::bypassAll, 0); } },
        { 4.2, [&] (ProcessorHarness& h) { bells (h, 8, 10); } },
    };
    const auto in = noise ((size_t) (5.5 * rate), 0.5f, 21);
    for (const int hostBlock : { 64, 500 })
    {
        std::vector<float> out[2];
        for (const int lanes : { 16, 0 })
        {
            const test::BankLanes limit (lanes);
            ProcessorHarness h;
            h->prepareToPlay (rate, 512);
            size_t next = 0;
            out[lanes == 0] = h.play (in, hostBlock,
                                      [&] (size_t start)
                                      {
                for (; next < changes.size() && start >= (size_t) (changes[next].atSecond * rate); ++next)
                    changes[next].apply (h);
            });
        }
        EXPECT_LT (test::nullDb (out[0], out[1]), -100.0) << "host block " << hostBlock;
    }
}

TEST (BandEnginesInProcessor, TwoZeroDbShelvesInParallelRoutingAreFlat)
{
    ProcessorHarness h;
    h.setBand (0, { { "used", 1 }, { "shape", BandShape::lowShelf }, { "freq", 200 } });
    h.setBand (1, { { "used", 1 }, { "shape", BandShape::highShelf }, { "freq", 1500 } });
    h->prepareToPlay (rate, block);
    for (double f : { 60.0, 200.0, 550.0, 1500.0, 6000.0 })
    {
        h->prepareToPlay (rate, block);
        const auto out = h.play (sine (f, rate, 24000, 0.5f), block);
        const double dB = 20.0 * std::log10 (test::amplitudeOf (out, f, rate, 12000, 9600) / 0.5);
        EXPECT_NEAR (dB, 0.0, 0.1) << f << " Hz";
    }
}

TEST (BandEnginesInProcessor, BellTimeMovesItsBandLateOrEarly)
{
    struct Case
    {
        float timeMs;
        int expectedLag;
    };
    // The bell spreads its move over four sub-bands, the middle ones moved most, so the band's
    // content as a whole lands a little short of the full move.
    for (const auto& c : { Case { 10.0f, latency + 480 }, Case { -10.0f, latency - 480 }, Case { 0.0f, latency } })
    {
        ProcessorHarness h;
        h.setBand (0, { { "used", 1 }, { "freq", 1000 }, { "q", 1 }, { "time", c.timeMs }, { "range", 2 } });
        h->prepareToPlay (rate, block);
        const auto in = noise (48000, 0.5f, 8);
        const auto out = h.play (in, block);
        const int lag = bestLag (bandPassed (in, 1000.0, 4.0), bandPassed (out, 1000.0, 4.0), 2000, 4800);
        EXPECT_EQ (h->getLatencySamples(), latency);
        EXPECT_NEAR (lag, c.expectedLag, 72) << c.timeMs << " ms";
    }
}

TEST (BandEnginesInProcessor, FeedbackStaysFiniteAndBoundedAndDecays)
{
    struct Case
    {
        float fb, q, time;
        int shape;
        bool parallel;
    };
    const Case cases[] = {
        { 0.98f, 6.0f, 5.0f, BandShape::bell, false },  { 0.98f, 0.3f, 100.0f, BandShape::bell, false },
        { 0.98f, 2.0f, 20.0f, BandShape::tilt, false }, { 0.98f, 1.0f, 20.0f, BandShape::highCut, false },
        { 0.98f, 1.0f, 20.0f, BandShape::bell, true },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.setBand (0, { { "used", 1 },
                        { "gain", 12 },
                        { "q", c.q },
                        { "time", c.time },
                        { "range", 3 },
                        { "fb", c.fb },
                        { "shape", (float) c.shape },
                        { "parallel", c.parallel ? 1.0f : 0.0f } });
        h->prepareToPlay (rate, block);
        auto in = noise (96000, 1.0f, 13);
        std::fill (in.begin() + 48000, in.end(), 0.0f);
        const auto out = h.play (in, block);
        float peak = 0.0f;
        for (float v : out)
        {
            ASSERT_TRUE (std::isfinite (v));
            peak = std::max (peak, std::abs (v));
        }
        EXPECT_LT (peak, 8.0f) << "fb " << c.fb << " shape " << c.shape;
    }

    // At feedback 0.5 a moved band dies away once the input stops.
    ProcessorHarness h;
    h.setBand (0, { { "used", 1 }, { "q", 1 }, { "time", 10 }, { "fb", 0.5f } });
    h->prepareToPlay (rate, block);
    auto in = noise (96000, 1.0f, 13);
    std::fill (in.begin() + 48000, in.end(), 0.0f);
    const auto out = h.play (in, block);
    float tail = 0.0f;
    for (size_t i = 90000; i < out.size(); ++i)
        tail = std::max (tail, std::abs (out[i]));
    EXPECT_LT (tail, 1e-3f);
}

TEST (BandEnginesInProcessor, TransientAtAmountZeroAndParallelAtZeroDbLeaveTheSignal)
{
    ProcessorHarness h;
    h.setBand (0, { { "used", 1 }, { "veskMode", VeskMode::transient }, { "range", 0 } }); // plain character
    h.setBand (1, { { "used", 1 }, { "parallel", 1 }, { "time", 4 } }); // 0 dB: nothing to add
    h->prepareToPlay (rate, block);
    h.tick();
    ASSERT_EQ (h->audioEngine().band (0).engineKind.load(), EngineKind::transient);
    ASSERT_EQ (h->audioEngine().band (1).engineKind.load(), EngineKind::parallel);
    const auto in = noise (24000, 0.5f, 17);
    const auto out = h.play (in, block);
    for (size_t i = latency; i < in.size(); ++i)
        ASSERT_NEAR (out[i], in[i - latency], 1e-5f) << i;
}
} // namespace vesk
