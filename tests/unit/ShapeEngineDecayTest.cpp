// The Brownian and Runaway Res shapes both filter with states that move on their own (a
// wandering centre, a pole radius above 1). Over a grid of rates, frequencies, Q and aux values,
// two seconds of full-scale noise and then silence must give finite, bounded output that dies
// away.
#include "processor/dsp/BrownianFilter.h"
#include "processor/dsp/RunawayResonator.h"
#include "support/ProcessorFixture.h"
#include "support/SignalMeasures.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace vesk
{
namespace
{
enum class Shape
{
    brownian,
    runaway
};

struct DecayCase
{
    Shape shape;
    double rate;
    float freq, q, aux1, aux2;

    friend std::ostream& operator<< (std::ostream& os, const DecayCase& c)
    {
        return os << (c.shape == Shape::brownian ? "Brownian " : "Runaway Res ") << c.freq << " Hz Q " << c.q << " aux " << c.aux1
                  << "/" << c.aux2 << " at " << c.rate;
    }
};

std::vector<DecayCase> grid()
{
    std::vector<DecayCase> cases;
    for (const auto shape : { Shape::brownian, Shape::runaway })
        for (const double rate : { 44100.0, 96000.0 })
            for (const float freq : { 20.0f, 1000.0f, 20000.0f })
                for (const float q : { 0.3f, 3.0f, 6.0f })
                    for (const float aux1 : { 0.0f, 1.0f })
                        for (const float aux2 : { 0.0f, 1.0f })
                            cases.push_back ({ shape, rate, freq, q, aux1, aux2 });
    return cases;
}

class ShapeEngineDecay : public ::testing::TestWithParam<DecayCase>
{};

TEST_P (ShapeEngineDecay, NoiseThenSilenceStaysFiniteBoundedAndDecays)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const auto c = GetParam();
    BrownianFilter brownian;
    RunawayResonator runaway;
    float bound = 0.0f;
    if (c.shape == Shape::brownian)
    {
        brownian.prepare (c.rate, BrownianFilter::seedForSlot (3));
        brownian.setTargets (c.freq, c.q, c.aux1, c.aux2);
        bound = 64.0f;
    }
    else
    {
        runaway.prepare (c.rate);
        runaway.setTargets (c.freq, c.q, c.aux1, c.aux2);
        // The tanh bounds the resonance at 1 / drive; the output scale is aux 2.
        bound = 0.35f * c.aux2 / (0.1f * std::pow (100.0f, c.aux1)) * 1.0001f;
    }
    auto process = [&] (int channel, float x)
    { return c.shape == Shape::brownian ? brownian.processSample (x, channel) : runaway.processSample (x, channel); };

    const size_t loud = (size_t) (2.0 * c.rate), quiet = (size_t) (5.0 * c.rate);
    const auto in0 = test::noise ((int) loud, 1.0f, 21), in1 = test::noise ((int) loud, 1.0f, 22);
    std::vector<float> out (loud + quiet);
    bool finite = true;
    float peak = 0.0f;
    for (size_t n = 0; n < out.size(); ++n)
    {
        const float o0 = process (0, n < loud ? in0[n] : 0.0f);
        const float o1 = process (1, n < loud ? in1[n] : 0.0f);
        finite = finite && std::isfinite (o0) && std::isfinite (o1);
        peak = std::max ({ peak, std::abs (o0), std::abs (o1) });
        out[n] = o0;
    }
    EXPECT_TRUE (finite);
    EXPECT_LE (peak, bound);
    const size_t window = (size_t) (0.25 * c.rate);
    if (bound > 0.0f)
        EXPECT_GT (test::rmsOf (out, loud - window, window), 1.0e-4);
    EXPECT_LT (test::rmsOf (out, out.size() - window, window), 1.0e-5);
    if (c.shape == Shape::runaway)
        EXPECT_LT (runaway.getLevel(), 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Grid, ShapeEngineDecay, ::testing::ValuesIn (grid()));
} // namespace
} // namespace vesk
