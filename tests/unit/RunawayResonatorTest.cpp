#include "processor/dsp/RunawayResonator.h"
#include "support/ProcessorFixture.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vesk
{
namespace
{
struct Run
{
    std::vector<float> out;
    std::vector<float> level; // published level after each 64-sample block
};

Run run (RunawayResonator& res, const std::vector<float>& in0, const std::vector<float>& in1)
{
    Run r;
    r.out.resize (in0.size());
    for (size_t n = 0; n < in0.size(); ++n)
    {
        r.out[n] = res.processSample (in0[n], 0);
        res.processSample (in1[n], 1);
        if (n % 64 == 63)
            r.level.push_back (res.getLevel());
    }
    return r;
}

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
