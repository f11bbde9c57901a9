#include "support/ReferenceSmoothEngine.h"
#include "support/SmoothBanks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vesk::test
{
// Bells run together in the bank against the engine they replaced, each on its own: the same
// settings and input give the same sum, far below audibility, with any number of bells (across
// the bank's groups of eight or sixteen), one or two channels, every block size, and bells that
// leave the bank to move in time, with feedback or gliding, and come back. Bells moved far after a
// long rest read the history their lines borrowed while they rested.
TEST (SmoothBellBank, NullsAgainstTheEngineItReplaced)
{
    struct Segment
    {
        float gainDb, q, timeMs, feedback;
        int movedEvery; // every n-th bell moves in time (0: none)
        float freqScale = 1.0f;
    };
    struct Case
    {
        const char* name;
        float latencyMs;
        int bells;
        size_t channels;
        std::vector<Segment> segments; // each played for segmentLength samples
        double limitDb;
        bool allAtRest;
    };
    const Case cases[] = {
        { "16 bells at rest", 20.0f, 16, 2, { { 3.0f, 1.0f, 0.0f, 0.0f, 0 } }, -100.0, true },
        { "one narrow bell at rest without latency", 0.0f, 1, 2, { { 9.0f, 4.0f, 0.0f, 0.0f, 0 } }, -100.0, true },
        { "16 loud bells at rest, their shapers driven past unity",
          20.0f,
          16,
          2,
          { { 18.0f, 1.0f, 0.0f, 0.0f, 0 } },
          -100.0,
          true },
        { "20 mono bells at rest", 10.0f, 20, 1, { { -6.0f, 0.7f, 0.0f, 0.0f, 0 } }, -100.0, true },
        { "9 bells, some moving in time with feedback and back, all gliding",
          20.0f,
          9,
          2,
          { { 3.0f, 1.0f, 0.0f, 0.0f, 0 },
            { 3.0f, 1.0f, 5.0f, 0.3f, 3 },
            { -6.0f, 2.0f, 0.0f, 0.0f, 0, 1.5f },
            { -6.0f, 2.0f, 0.0f, 0.0f, 0, 1.5f } },
          -80.0,
          false },
        { "bells without latency moving early and back",
          0.0f,
          5,
          2,
          { { 3.0f, 1.0f, 0.0f, 0.0f, 0 }, { 3.0f, 1.0f, -3.0f, 0.0f, 2 }, { 6.0f, 1.0f, 0.0f, 0.0f, 0 } },
          -80.0,
          false },
        { "bells moved 400 ms late after a long rest, and back",
          20.0f,
          6,
          2,
          { { 3.0f, 1.0f, 0.0f, 0.0f, 0 },
            { 3.0f, 1.0f, 0.0f, 0.0f, 0 },
            { 3.0f, 1.0f, 400.0f, 0.0f, 2 },
            { 3.0f, 1.0f, 400.0f, 0.0f, 2 },
            { 3.0f, 1.0f, 0.0f, 0.0f, 0 } },
          -80.0,
          false },
        { "bells that take feedback after a long rest, and hold still",
          20.0f,
          6,
          2,
          { { 3.0f, 1.0f, 0.0f, 0.0f, 0 }, { 3.0f, 1.0f, 0.0f, 0.0f, 0 }, { 3.0f, 1.0f, 0.0f, 0.5f, 2 } },
          -100.0,
          false },
    };
    constexpr size_t segmentLength = 12000;

    // Each vector width the bank has, where this processor runs it.
    atEachWidth (
        [&] (int lanes)
        {
        for (const auto& k : cases)
        {
            const size_t length = segmentLength * k.segments.size();
            Channels in { whiteNoise (length, 0.5f, 51), whiteNoise (length, 0.5f, 52) };
            in.resize (k.channels);
            for (const int block : { 1, 37, 64, 512, 4096 })
            {
                BankNull rig (k.bells, k.channels);
                for (size_t s = 0; s < k.segments.size(); ++s)
                {
                    const auto& t = k.segments[s];
                    for (int b = 0; b < k.bells; ++b)
                    {
                        const float freq = t.freqScale * 20.0f * std::pow (800.0f, (float) b / (float) std::max (1, k.bells - 1));
                        const bool moved = t.movedEvery > 0 && b % t.movedEvery == 0;
                        const float gainDb = b % 2 == 0 ? t.gainDb : -t.gainDb;
                        const float timeMs = moved ? t.timeMs : 0.0f, feedback = moved ? t.feedback : 0.0f;
                        rig.set (b, SmoothEngine::noCut, freq, gainDb, t.q, timeMs, k.latencyMs, feedback);
                    }
                    rig.play (slice (in, s * segmentLength, (s + 1) * segmentLength), msToSamples (k.latencyMs), block);
                }
                const auto& joined = rig.joined;
                const auto& out = rig.out;

                // The bank takes the bells once their histories are full and their gains settled:
                // a good share of the blocks.
                const long blocks = (long) ((length + (size_t) block - 1) / (size_t) block);
                if (k.allAtRest)
                    EXPECT_GT (joined.resting, blocks * k.bells / 4)
                        << k.name << ", block " << block << ", " << lanes << " lanes";
                else
                    EXPECT_GT (joined.resting, 0) << k.name << ", block " << block << ", " << lanes << " lanes";

                for (size_t c = 0; c < k.channels; ++c)
                    EXPECT_LT (nullDb (out[0][c], out[1][c]), k.limitDb)
                        << k.name << ", block " << block << ", channel " << c << ", " << lanes << " lanes";
            }
        }
    });
}
} // namespace vesk::test
