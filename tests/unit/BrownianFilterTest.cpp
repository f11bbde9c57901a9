#include "processor/dsp/BrownianFilter.h"
#include "support/ProcessorFixture.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

namespace vesk
{
namespace
{
/** The wander every 32 samples over `steps` steps, and the output of a noise input alongside. */
struct Trace
{
    std::vector<float> wander, out;
};

Trace trace (BrownianFilter& filter, int steps)
{
    const auto in = test::noise (steps * 32, 0.5f, 9);
    Trace t;
    for (int i = 0; i < steps * 32; ++i)
    {
        t.out.push_back (filter.processSample (in[(size_t) i], 0));
        filter.processSample (in[(size_t) i], 1);
        if (i % 32 == 0)
            t.wander.push_back (filter.getWanderOctaves());
    }
    return t;
}

// The walk is fully determined by the seed: two filters with the same seed, or one filter after
// a reset, repeat it exactly; the seeds of other band slots give other walks.
TEST (BrownianFilter, SameSeedGivesTheSameWander)
{
    auto prepared = [] (int slot)
    {
        auto f = std::make_unique<BrownianFilter>();
        f->prepare (48000.0, BrownianFilter::seedForSlot (slot));
        f->setTargets (1000.0f, 1.0f, 0.5f, 0.6f);
        return f;
    };
    auto a = prepared (4), b = prepared (4), other = prepared (5);
    const auto ta = trace (*a, 3000), tb = trace (*b, 3000), tOther = trace (*other, 3000);
    EXPECT_EQ (ta.wander, tb.wander);
    EXPECT_EQ (ta.out, tb.out);
    EXPECT_NE (ta.wander, tOther.wander);
    EXPECT_GT (*std::max_element (ta.wander.begin(), ta.wander.end()), 0.5f);

    a->reset();
    EXPECT_EQ (trace (*a, 3000).wander, ta.wander);

    std::set<std::uint32_t> seeds;
    for (int slot = 0; slot < 20; ++slot)
        seeds.insert (BrownianFilter::seedForSlot (slot));
    EXPECT_EQ (seeds.size(), 20u);
    EXPECT_EQ (seeds.count (0u), 0u);
}

struct SpreadCase
{
    float aux1, aux2, expectedOctaves;

    friend std::ostream& operator<< (std::ostream& os, const SpreadCase& c) { return os << "aux " << c.aux1 << "/" << c.aux2; }
};

class BrownianSpread : public ::testing::TestWithParam<SpreadCase>
{};

// The walk reverts to the band frequency: over a minute it averages near 0 octaves and spreads
// by about the depth (aux 1 x 4 octaves), whatever the wander rate.
TEST_P (BrownianSpread, WanderSpreadsByTheDepthAroundTheBand)
{
    const auto c = GetParam();
    BrownianFilter filter;
    filter.prepare (48000.0, BrownianFilter::seedForSlot (0));
    filter.setTargets (1000.0f, 1.0f, c.aux1, c.aux2);
    const auto w = trace (filter, 90000).wander;
    double sum = 0.0, sumSq = 0.0;
    for (const float v : w)
    {
        sum += v;
        sumSq += (double) v * v;
    }
    const double mean = sum / (double) w.size();
    const double spread = std::sqrt (sumSq / (double) w.size() - mean * mean);
    EXPECT_NEAR (mean, 0.0, 0.15 + 0.15 * c.expectedOctaves);
    EXPECT_NEAR (spread, c.expectedOctaves, 0.02 + 0.15 * c.expectedOctaves);
}

INSTANTIATE_TEST_SUITE_P (Depths, BrownianSpread,
                          ::testing::Values (SpreadCase { 0.0f, 0.5f, 0.0f }, SpreadCase { 0.125f, 0.5f, 0.5f },
                                             SpreadCase { 0.25f, 0.2f, 1.0f }, SpreadCase { 0.25f, 0.9f, 1.0f }));

// Without wander the band-pass sits on the band frequency at unity gain.
TEST (BrownianFilter, DepthZeroIsABandPassAtTheBandFrequency)
{
    const double rate = 48000.0;
    auto levelAt = [&] (double f)
    {
        BrownianFilter filter;
        filter.prepare (rate, BrownianFilter::seedForSlot (1));
        filter.setTargets (2000.0f, 1.0f, 0.0f, 1.0f);
        const auto in = test::sine (f, rate, 48000, 0.5f);
        std::vector<float> out (in.size());
        for (size_t n = 0; n < in.size(); ++n)
            out[n] = filter.processSample (in[n], 0);
        return std::abs (test::toneAt (out, f, rate, 24000, 24000)) / 0.5;
    };
    EXPECT_NEAR (levelAt (2000.0), 1.0, 0.01);
    // Q 4 x 1: the -3 dB points lie an eighth of the centre either side.
    EXPECT_NEAR (test::dbOf (levelAt (2000.0 * (std::sqrt (1.0 + 1.0 / 64.0) + 0.125))), -3.0, 0.2);
    EXPECT_LT (test::dbOf (levelAt (200.0)), -30.0);
}
} // namespace
} // namespace vesk
