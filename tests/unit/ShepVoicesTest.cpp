#include "processor/dsp/ShepVoices.h"
#include "support/SignalMeasures.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace vesk
{
namespace
{
constexpr double rate = 48000.0;
constexpr float centre = 2000.0f, bandQ = 2.0f; // sweep width centre / Q = 1000 Hz

std::vector<float> runShep (ShepVoices& shep, float amount, size_t length)
{
    shep.setTargets (centre, bandQ, amount);
    std::vector<float> out (length);
    for (size_t n = 0; n < length; ++n)
    {
        const auto x = 0.5f * (float) std::sin (2.0 * M_PI * centre * (double) n / rate);
        out[n] = shep.processSample (x, 0);
        shep.processSample (x, 1);
    }
    return out;
}

/** How far, in FFT bins, the output's spectrum moves between frames `frameGap` hops apart:
    the lag that best lines up their magnitude spectra (positive: moving up). */
int spectralDrift (const std::vector<float>& x, size_t from, int frameGap)
{
    constexpr int order = 12, size = 1 << order, hop = size / 2, maxLag = 20;
    juce::dsp::FFT fft (order);
    std::vector<std::vector<float>> frames;
    for (size_t start = from; start + size <= x.size(); start += hop)
    {
        std::vector<float> frame (2 * size, 0.0f);
        for (int i = 0; i < size; ++i)
            frame[(size_t) i] = x[start + (size_t) i] * (float) (0.5 - 0.5 * std::cos (2.0 * M_PI * i / size));
        fft.performFrequencyOnlyForwardTransform (frame.data());
        frame.resize (size / 2);
        frames.push_back (std::move (frame));
    }
    double best = -1.0;
    int bestLag = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double score = 0.0;
        for (size_t t = 0; t + (size_t) frameGap < frames.size(); ++t)
            for (int k = maxLag; k < size / 2 - maxLag; ++k)
                score += (double) frames[t][(size_t) k] * frames[t + (size_t) frameGap][(size_t) (k + lag)];
        if (score > best)
        {
            best = score;
            bestLag = lag;
        }
    }
    return bestLag;
}

struct DirectionCase
{
    float amount;
    int expectedDriftSign;

    friend std::ostream& operator<< (std::ostream& os, const DirectionCase& c) { return os << "amount " << c.amount; }
};

class ShepDirection : public ::testing::TestWithParam<DirectionCase>
{};

// "A positive amount sweeps downward": at 1 sweep per second across a 1000 Hz width the pattern
// of voices moves 1000 Hz per second, 7.3 bins between frames two hops apart.
TEST_P (ShepDirection, SweepMovesTheSpectrumTheWayTheAmountSays)
{
    const auto c = GetParam();
    ShepVoices shep;
    shep.prepare (rate);
    const auto out = runShep (shep, c.amount, (size_t) (3.0 * rate));
    const int drift = spectralDrift (out, (size_t) (0.5 * rate), 2);
    const double expectedBins = std::abs (c.amount) * 1000.0 * (2.0 * 2048.0 / rate) / (rate / 4096.0);
    EXPECT_EQ (drift > 0 ? 1 : (drift < 0 ? -1 : 0), c.expectedDriftSign) << "drift " << drift;
    EXPECT_NEAR (std::abs (drift), expectedBins, 1.5);
}

INSTANTIATE_TEST_SUITE_P (Amounts, ShepDirection,
                          ::testing::Values (DirectionCase { 1.0f, -1 }, DirectionCase { -1.0f, 1 }, DirectionCase { 0.5f, -1 }));

// With the sweep stopped each voice holds a constant shift (r - 0.5) x width at level
// 0.75 x sin^2(pi r); its mirror image stays at least 40 dB below it.
TEST (ShepVoices, FrozenSweepGivesThreeSingleSidebandVoices)
{
    ShepVoices shep;
    shep.prepare (rate);
    runShep (shep, 0.37f, (size_t) (0.3 * rate));
    runShep (shep, 0.0f, (size_t) rate); // the sweep rate glides to rest
    const double sweep = shep.getSweepPhase();
    const size_t span = (size_t) rate;
    const auto out = runShep (shep, 0.0f, span);
    ASSERT_NEAR (shep.getSweepPhase(), sweep, 1.0e-6);

    const double width = centre / bandQ;
    int measured = 0;
    for (int k = 0; k < ShepVoices::numVoices; ++k)
    {
        double r = k / 3.0 + sweep;
        r -= std::floor (r);
        const double window = std::pow (std::sin (M_PI * r), 2.0);
        if (window < 0.2)
            continue;
        const double shift = (r - 0.5) * width;
        const double wanted = std::abs (test::toneAt (out, centre + shift, rate, 0, span));
        const double image = std::abs (test::toneAt (out, centre - shift, rate, 0, span));
        EXPECT_NEAR (test::dbOf (wanted), test::dbOf (0.5 * 0.75 * window), 0.5) << "voice " << k;
        EXPECT_LE (test::dbOf (image), test::dbOf (wanted) - 40.0) << "voice " << k << " shift " << shift;
        ++measured;
    }
    EXPECT_GE (measured, 2);
}

TEST (ShepVoices, SweepRateIsLimitedTo8PerSecond)
{
    ShepVoices shep;
    shep.prepare (rate);
    runShep (shep, -100.0f, (size_t) (0.5 * rate)); // let the rate glide to its limit
    const double before = shep.getSweepPhase();
    runShep (shep, -100.0f, 4800);
    double advanced = shep.getSweepPhase() - before;
    advanced -= std::floor (advanced);
    EXPECT_NEAR (advanced, 0.8, 0.01);
}
} // namespace
} // namespace vesk
