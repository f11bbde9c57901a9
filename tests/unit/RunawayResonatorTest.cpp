#include "processor/dsp/RunawayResonator.h"
#include "support/ProcessorFixture.h"
#include "support/SignalMeasures.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace vesk
{
namespace
{
struct GridCase
{
    double rate;
    float freq, q, aux1, aux2;

    friend std::ostream& operator<< (std::ostream& os, const GridCase& c)
    {
        return os << c.freq << " Hz Q " << c.q << " aux " << c.aux1 << "/" << c.aux2 << " at " << c.rate;
    }
};

std::vector<GridCase> grid()
{
    std::vector<GridCase> cases;
    for (const double rate : { 44100.0, 96000.0 })
        for (const float freq : { 20.0f, 1000.0f, 20000.0f })
            for (const float q : { 0.3f, 3.0f, 6.0f })
                for (const float aux1 : { 0.0f, 1.0f })
                    for (const float aux2 : { 0.0f, 1.0f })
                        cases.push_back ({ rate, freq, q, aux1, aux2 });
    return cases;
}

struct Run
{
    std::vector<float> out;
    std::vector<float> level; // published level after each 64-sample block
    bool finite = true;
    float peak = 0.0f;
};

Run run (RunawayResonator& res, const std::vector<float>& in0, const std::vector<float>& in1)
{
    Run r;
    r.out.resize (in0.size());
    for (size_t n = 0; n < in0.size(); ++n)
    {
        const float o0 = res.process (0, in0[n]);
        const float o1 = res.process (1, in1[n]);
        r.finite = r.finite && std::isfinite (o0) && std::isfinite (o1);
        r.peak = std::max ({ r.peak, std::abs (o0), std::abs (o1) });
        r.out[n] = o0;
        if (n % 64 == 63)
            r.level.push_back (res.getLevel());
    }
    return r;
}

std::vector<float> noiseThenSilence (double rate, juce::int64 seed)
{
    auto x = test::noise ((int) (2.0 * rate), 1.0f, seed);
    x.resize ((size_t) (4.0 * rate), 0.0f);
    return x;
}

class RunawayGrid : public ::testing::TestWithParam<GridCase>
{
};

// Even with the pole radius above 1 the state rescale and the tanh keep the output finite and
// within 0.35 x scale / drive, and once the input stops the radius falls back and it all dies away.
TEST_P (RunawayGrid, NoiseThenSilenceStaysFiniteBoundedAndDecays)
{
    const juce::ScopedNoDenormals noDenormals; // as on the audio thread
    const auto c = GetParam();
    RunawayResonator res;
    res.prepare (c.rate);
    res.setTargets (c.freq, c.q, c.aux1, c.aux2);
    const auto r = run (res, noiseThenSilence (c.rate, 31), noiseThenSilence (c.rate, 32));

    const float drive = 0.1f * std::pow (100.0f, c.aux1);
    EXPECT_TRUE (r.finite);
    EXPECT_LE (r.peak, 0.35f * c.aux2 / drive * 1.0001f + 1.0e-9f);
    const size_t window = (size_t) (0.25 * c.rate);
    if (c.aux2 > 0.0f)
        EXPECT_GT (test::rmsOf (r.out, (size_t) (2.0 * c.rate) - window, window), 1.0e-4);
    EXPECT_LT (test::rmsOf (r.out, r.out.size() - window, window), 1.0e-6);
    EXPECT_LT (r.level.back(), 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (Grid, RunawayGrid, ::testing::ValuesIn (grid()));

// At the highest Q the radius may pass 1 while the input is loud enough: a quiet noise then makes
// the resonator ring at the band frequency far louder than at a low Q, and the published level
// follows it.
TEST (RunawayResonator, HighQRunsAwayOnQuietInputAndRingsAtTheBand)
{
    const double rate = 48000.0;
    const float freq = 700.0f;
    auto ringing = [&] (float q)
    {
        RunawayResonator res;
        res.prepare (rate);
        res.setTargets (freq, q, 0.5f, 1.0f);
        const auto in = test::noise ((int) (2.0 * rate), 0.05f, 8);
        return run (res, in, in);
    };
    const auto high = ringing (6.0f), low = ringing (0.3f);
    const size_t from = (size_t) rate, span = (size_t) rate;
    // Drive 1: the output is bounded by 0.35; a run-away resonance sits close to that bound.
    EXPECT_GT (test::rmsOf (high.out, from, span), 0.35 * 0.5);
    EXPECT_LT (test::rmsOf (low.out, from, span), 0.25 * test::rmsOf (high.out, from, span));
    EXPECT_GT (std::abs (test::toneAt (high.out, freq, rate, from, span)),
               10.0 * std::abs (test::toneAt (high.out, 1.5 * freq, rate, from, span)));
    EXPECT_GT (high.level.back(), 0.5f);
    EXPECT_LT (low.level.back(), high.level.back());
}

// The output scale is aux 2: zero scale silences the band, the level still shows the resonance.
TEST (RunawayResonator, OutputScaleIsAux2)
{
    const double rate = 48000.0;
    const auto in = test::noise (24000, 0.5f, 2);
    double rms[2] {};
    for (const float aux2 : { 0.0f, 1.0f })
    {
        RunawayResonator res;
        res.prepare (rate);
        res.setTargets (500.0f, 3.0f, 0.5f, aux2);
        const auto r = run (res, in, in);
        rms[(int) aux2] = test::rmsOf (r.out, 0, r.out.size());
        EXPECT_GT (r.level.back(), 0.01f);
    }
    EXPECT_EQ (rms[0], 0.0);
    EXPECT_GT (rms[1], 0.01);
}
} // namespace
} // namespace vesk
