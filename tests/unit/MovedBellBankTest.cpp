#include "support/ReferenceSmoothEngine.h"
#include "support/SmoothBanks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vesk::test
{
// Bells moved in time run together in the bank against the engine they replaced, each on its
// own: the same settings and input give the same sum, far below audibility, at each vector width
// the bank has, with any number of
// bells (across the bank's groups), one or two channels, every block size, early and late moves,
// with and without feedback, beside other shapes, and bells that leave the bank while they glide
// (frequency, gain, Q, time, feedback) and come back: after every block each bell's state is what
// its own processing would have left. Bells added later read their own short history, not that of
// the bells long in the bank. A bell whose audio is forgotten between two blocks in the bank goes
// on from what it was left with.
TEST (MovedBellBank, NullsAgainstTheEngineItReplaced)
{
    struct Segment
    {
        float gainDb, q, timeMs, feedback;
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
        int otherShape = -1; // every fourth band has this shape instead, when set
        bool notches = false; // every third bell is a Notch
        int bankEvery = 1; // the bank is offered the bells in every bankEvery-th block only
        int lateBells = 0; // the last lateBells bells are added after the first segment
        // Before each later segment, every third bell runs a while on its own input (as in
        // serial routing) and the line C of every third bell after it is cleared.
        bool detours = false;
        // Before each later segment, every other bell forgets its audio as a bypass makes it, and
        // goes on in the bank at once.
        bool resets = false;
    };
    const Case cases[] = {
        { "20 bells moved +-10 ms with feedback", 20.0f, 20, 2, { { 0.0f, 1.0f, 10.0f, 0.3f } }, -100.0 },
        { "one bell moved late, no feedback", 0.0f, 1, 2, { { 6.0f, 1.5f, 8.0f, 0.0f } }, -100.0 },
        { "7 mono bells moved, strong feedback", 20.0f, 7, 1, { { -6.0f, 3.0f, -5.0f, 0.9f } }, -100.0 },
        { "bells without time but feeding back, beside shelves and notches",
          20.0f,
          10,
          2,
          { { 9.0f, 0.7f, 0.0f, 0.5f } },
          -100.0,
          SmoothEngine::highShelf,
          true },
        { "bells handed between the bank and themselves every other block",
          20.0f,
          6,
          2,
          { { 6.0f, 2.0f, 6.0f, 0.7f } },
          -100.0,
          -1,
          false,
          2 },
        { "bells added beside bells long in the bank",
          20.0f,
          12,
          2,
          { { 3.0f, 1.0f, 8.0f, 0.4f }, { 3.0f, 1.0f, 8.0f, 0.4f } },
          -100.0,
          -1,
          false,
          1,
          4 },
        { "bells back from their own input and with a cleared line, beside bells long in the bank",
          20.0f,
          9,
          2,
          { { -4.0f, 1.5f, 6.0f, 0.5f }, { -4.0f, 1.5f, 6.0f, 0.5f } },
          -100.0,
          -1,
          false,
          1,
          0,
          true },
        { "bells reset between two blocks in the bank",
          20.0f,
          12,
          2,
          { { 6.0f, 2.0f, 8.0f, 0.6f }, { 6.0f, 2.0f, 8.0f, 0.6f }, { 6.0f, 2.0f, 8.0f, 0.6f } },
          -100.0,
          -1,
          false,
          1,
          0,
          false,
          true },
        { "bells moving, gliding in every setting and back",
          20.0f,
          9,
          2,
          { { 3.0f, 1.0f, 5.0f, 0.3f },
            { 3.0f, 1.0f, -7.0f, 0.3f },
            { -6.0f, 2.0f, -7.0f, 0.6f, 1.5f },
            { -6.0f, 2.0f, 0.0f, 0.0f, 1.5f },
            { 4.0f, 0.5f, 3.0f, 0.1f } },
          -80.0 },
        { "bells without latency moving early (too short for the bank) and late",
          0.0f,
          5,
          2,
          { { 3.0f, 1.0f, -3.0f, 0.2f }, { 3.0f, 1.0f, 3.0f, 0.2f } },
          -80.0 },
    };
    constexpr size_t segmentLength = 12000;

    atEachWidth (
        [&] (int lanes)
        {
        for (const auto& k : cases)
        {
            const size_t length = segmentLength * k.segments.size();
            Channels in { whiteNoise (length, 0.5f, 61), whiteNoise (length, 0.5f, 62) };
            in.resize (k.channels);
            for (const int block : { 1, 37, 64, 512, 4096 })
            {
                BankNull rig (k.bells, k.channels);
                for (size_t s = 0; s < k.segments.size(); ++s)
                {
                    const auto& t = k.segments[s];
                    for (int b = 0; b < k.bells; ++b)
                    {
                        const float freq = t.freqScale * 40.0f * std::pow (400.0f, (float) b / (float) std::max (1, k.bells - 1));
                        const float gainDb = b % 2 == 0 ? t.gainDb : -t.gainDb;
                        const float timeMs = b % 2 == 0 ? t.timeMs : -t.timeMs;
                        const int shape = k.otherShape >= 0 && b % 4 == 3 ? k.otherShape : (int) SmoothEngine::noCut;
                        const bool notch = k.notches && b % 3 == 1;
                        rig.set (b, shape, freq, gainDb, t.q, timeMs, k.latencyMs, t.feedback, notch);
                    }
                    if (k.detours && s > 0)
                    {
                        Channels elsewhere { whiteNoise (3000, 0.5f, 63), whiteNoise (3000, 0.5f, 64) };
                        elsewhere.resize (k.channels);
                        for (int b = 0; b < k.bells; ++b)
                        {
                            auto& band = *rig.bands[(size_t) b];
                            auto& reference = *rig.references[(size_t) b];
                            if (b % 3 == 0)
                            {
                                renderSmoothParallel ({ &band }, elsewhere, 0, block);
                                renderSmoothParallel<BankNull::ReferenceBand> ({ &reference }, elsewhere, 0, block);
                            }
                            else if (b % 3 == 1)
                            {
                                band.lineC.clear();
                                reference.lineC.clear();
                            }
                        }
                    }
                    if (k.resets && s > 0)
                        for (int b = 0; b < k.bells; b += 2)
                        {
                            auto& band = *rig.bands[(size_t) b];
                            auto& reference = *rig.references[(size_t) b];
                            band.engine.clearTaps();
                            band.engine.resetSections();
                            band.lineC.clear();
                            reference.engine.clearTaps();
                            reference.engine.resetSections();
                            reference.lineC.clear();
                        }
                    rig.play (slice (in, s * segmentLength, (s + 1) * segmentLength), msToSamples (k.latencyMs), block,
                              k.bankEvery, s == 0 ? k.bells - k.lateBells : k.bells);
                }
                const auto& joined = rig.joined;
                const auto& out = rig.out;

                // Once its glides have settled, a moved bell is the bank's for most of the blocks.
                const long blocks = (long) ((length + (size_t) block - 1) / (size_t) block);
                EXPECT_GT (joined.moved, blocks / 4 / k.bankEvery) << k.name << ", block " << block << ", " << lanes << " lanes";
                for (size_t c = 0; c < k.channels; ++c)
                    EXPECT_LT (nullDb (out[0][c], out[1][c]), k.limitDb)
                        << k.name << ", block " << block << ", channel " << c << ", " << lanes << " lanes";
            }
        }
    });
}
} // namespace vesk::test
