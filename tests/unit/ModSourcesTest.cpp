/*
 * Exercises the modulation sources: the shape function lfoWaveValue, the grand LFOs in free and
 * host-synced modes, rate and envelope-time modulation, when followers run, and the per-band LFO.
 * Most tests build a ProcessorHarness and set parameters through it. They then advance it with
 * tick() or timerCallback() and read the atomics that modulationModel() and bandControl() expose.
 * Expected values are worked out from phase in cycles (0..1) and the wave formulas, so each table
 * row can be traced by hand.
 */
#include "processor/ModulationSources.h"
#include "support/ProcessorFixture.h"

#include <cmath>

namespace vesk::test
{
namespace
{
TEST (ModSources, WaveShapes)
{
    struct Case
    {
        int wave;
        double phase;
        float expected;
    };
    // The rows pin each formula. Saw up at 0.75 gives 2 * 0.75 - 1 = 0.5, and saw down is its
    // negation. Triangle rises from -1 at 0 to 1 at 0.5. The square flips from 1 to -1 exactly at
    // phase 0.5.
    const Case cases[] = {
        { LfoWave::sine, 0.25, 1.0f },     { LfoWave::sine, 0.75, -1.0f },
        { LfoWave::triangle, 0.0, -1.0f }, { LfoWave::triangle, 0.5, 1.0f },
        { LfoWave::triangle, 0.25, 0.0f }, { LfoWave::sawUp, 0.75, 0.5f },
        { LfoWave::sawDown, 0.75, -0.5f }, { LfoWave::square, 0.49, 1.0f },
        { LfoWave::square, 0.5, -1.0f },   { 7, 0.25, 1.0f } /* unknown waves are sines */,
    };
    for (const auto& c : cases)
        EXPECT_NEAR (lfoWaveValue (c.wave, c.phase), c.expected, 1e-6f) << "wave " << c.wave << " at " << c.phase;
}

TEST (ModSources, CustomWaveInterpolatesAcrossTheWrap)
{
    CustomWaveTable table;
    // Setting every entry to the midpoint 0.5 means only the two edited entries shape the result
    // near the wrap.
    for (auto& v : table)
        v.store (0.5f);
    table[63].store (0.2f);
    table[0].store (0.6f);
    // Halfway between entry 63 and entry 0: (0.2 + 0.6) / 2 = 0.4, as -1..1.
    EXPECT_NEAR (lfoWaveValue (LfoWave::custom, 63.5 / 64.0, &table), -0.2f, 1e-6f);
    // Phase 0 lands exactly on entry 0, so the stored 0.6 maps to 2 * 0.6 - 1 = 0.2 in the -1..1
    // output.
    EXPECT_NEAR (lfoWaveValue (LfoWave::custom, 0.0, &table), 0.2f, 1e-6f);
}

// Sync and feel are indices passed to setLfoSync and setLfoSyncFeel, and position is host time in
// seconds.
struct TransportCase
{
    const char* name;
    int wave;
    int sync;
    int feel;
    float freeRate;
    double bpm;
    double position;
    float expected;
};

// At 120 BPM a beat lasts 0.5 s, so sync 6 (one beat) at 0.25 s is phase 0.5. Triplet feel runs
// 1.5 times faster, to phase 0.75 and saw 0.5. Dotted runs 2/3 as fast, to phase 1/3 and saw -1/3.
// At 90 BPM two beats last 4/3 s, so 1 s is phase 0.75. A free 0.25 Hz LFO at 1 s sits at phase
// 0.25, where saw down is 0.5. Position -0.25 at 1 Hz wraps to phase 0.75, the sine trough.
const TransportCase transportCases[] = {
    { "OneBeatSineAtHalfCycle", LfoWave::sine, 6, 0, 1.0f, 120.0, 0.25, 0.0f },
    { "OneBeatSawAtHalfCycle", LfoWave::sawUp, 6, 0, 1.0f, 120.0, 0.25, 0.0f },
    { "TripletRunsOneAndAHalfTimesFaster", LfoWave::sawUp, 6, 1, 1.0f, 120.0, 0.25, 0.5f },
    { "DottedRunsTwoThirdsAsFast", LfoWave::sawUp, 6, 2, 1.0f, 120.0, 0.25, -1.0f / 3.0f },
    { "FourBeatTrianglePeak", LfoWave::triangle, 4, 0, 1.0f, 120.0, 1.0, 1.0f },
    { "FourBeatTriangleFalling", LfoWave::triangle, 4, 0, 1.0f, 120.0, 1.5, 0.0f },
    { "QuarterBeatSquareHigh", LfoWave::square, 8, 0, 1.0f, 120.0, 0.03, 1.0f },
    { "QuarterBeatSquareLow", LfoWave::square, 8, 0, 1.0f, 120.0, 0.1, -1.0f },
    { "ShortestSyncAt64Hz", LfoWave::sawUp, 11, 0, 1.0f, 120.0, 1.0 / 128.0, 0.0f },
    { "TwoBeatsAt90Bpm", LfoWave::sawUp, 5, 0, 1.0f, 90.0, 1.0, 0.5f },
    { "FreeRateFollowsTheTimeline", LfoWave::sawDown, 0, 0, 0.25f, 120.0, 1.0, 0.5f },
    { "NegativePositionWraps", LfoWave::sine, 0, 0, 1.0f, 120.0, -0.25, -1.0f },
};

class TransportLfoCase : public ::testing::TestWithParam<TransportCase>
{};

// The output must depend only on the host position, so the earlier tick 3.7 s back and the 517 ms
// clock jump must leave no trace.
TEST_P (TransportLfoCase, ValueAtAPosition)
{
    const auto& c = GetParam();
    ProcessorHarness h;
    h->setLfoWave (0, c.wave);
    h->setLfoSync (0, c.sync);
    h->setLfoSyncFeel (0, c.feel);
    h->setLfoRate (0, c.freeRate);
    h->setHostBpm (c.bpm);
    h->setHostPlaying (true);
    // Tick timing must not matter while the host plays: step the clock irregularly first.
    h->setHostTimeSeconds (c.position - 3.7);
    h.tick();
    h.clockMs += 517;
    h->setHostTimeSeconds (c.position);
    h.tick();
    EXPECT_NEAR (h->modulationModel().grandLfo (0).output.load(), c.expected, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Waves, TransportLfoCase, ::testing::ValuesIn (transportCases),
                          [] (const auto& info) { return std::string (info.param.name); });

// Modulation moves the sound, so it runs on the audio the processor has played: a stalled or
// racing wall clock (an export runs many times faster than real time) must not change it.
TEST (ModSources, FreeLfoAdvancesByAudioTimeCappedAtAFifthOfASecond)
{
    ProcessorHarness h;
    // At 48 kHz, 1584 samples are 33 ms and 48000 samples are one second.
    h->prepareToPlay (48000.0, 512);
    const auto playSilence = [&] (int samples)
    {
        if (samples > 0)
            h.run (std::vector<float> ((size_t) samples, 0.0f), 512);
    };
    // Playing and consuming some audio first means the first measured step sees only its own
    // samples.
    playSilence (1000);
    h->timerCallback();

    struct Step
    {
        const char* what;
        std::uint32_t wallMs;
        int samples;
        double advance; // of a 0.25 Hz LFO's phase
    };
    // 777 samples are 777 / 48000 = 0.0162 s, about 0.00405 of a 0.25 Hz cycle. A full second
    // between ticks is capped at 0.2 s, giving 0.05.
    const Step steps[] = {
        { "33 ms of audio in 33 ms", 33, 1584, 0.25 * 0.033 },
        { "33 ms of audio while the wall clock stalled for a second", 1000, 1584, 0.25 * 0.033 },
        { "33 ms of audio in no wall time at all", 0, 1584, 0.25 * 0.033 },
        { "wall time with no audio", 33, 0, 0.0 },
        { "a second of audio between two ticks counts a fifth", 1000, 48000, 0.25 * 0.2 },
        { "an odd count of samples", 5, 777, 0.25 * 777.0 / 48000.0 },
    };
    for (const auto& step : steps)
    {
        // The wall clock moves by wallMs, but each expected advance depends only on samples
        // played.
        h.clockMs += step.wallMs;
        playSilence (step.samples);
        const double before = h->modulationModel().grandLfo (0).phase;
        h->timerCallback();
        EXPECT_NEAR (h->modulationModel().grandLfo (0).phase - before, step.advance, 1e-9) << step.what;
    }
}

TEST (ModSources, TransportStartResetsEveryPhase)
{
    ProcessorHarness h;
    // A rate-modulated LFO runs free while the host plays, so its phase shows the reset.
    h->addAssignment (5, "grate1", 1.0f); // macro 1 at 0: the rate stays at 0.25 Hz
    h->bandControl().setBandLfoPhase (3, 0.4);
    // Twenty ticks of 0.033 s at 0.25 Hz take LFO 1 to phase 0.165, well clear of zero.
    for (int i = 0; i < 20; ++i)
        h.tick();
    ASSERT_GT (h->modulationModel().grandLfo (1).phase, 0.1);

    // The switch to playing is the start. The next tick resets phases to 0, then advances by one
    // tick, 0.25 * 0.033.
    h->setHostPlaying (true);
    h.tick();
    EXPECT_NEAR (h->modulationModel().grandLfo (1).phase, 0.25 * 0.033, 1e-9);
    EXPECT_EQ (h->bandControl().getBandLfoPhase (3), 0.0);

    h->bandControl().setBandLfoPhase (3, 0.4);
    h.tick();
    EXPECT_EQ (h->bandControl().getBandLfoPhase (3), 0.4) << "only a start resets";
}

TEST (ModSources, RateModulationSweepsBetweenTheRangeEnds)
{
    struct Case
    {
        float depth;
        double phasePerTick;
    };
    // The free rate is 1 Hz and macro 1 is at 1. Depth 1 reaches the 20 Hz top and depth -1 the
    // 0.02 Hz bottom. Depth 0.5 lands halfway on a log scale, at sqrt(20) Hz. Each rate is
    // multiplied by the 0.033 s tick.
    for (const auto& c : { Case { 1.0f, 20.0 * 0.033 }, Case { -1.0f, 0.02 * 0.033 }, Case { 0.5f, std::sqrt (20.0) * 0.033 } })
    {
        ProcessorHarness h;
        h->setLfoRate (0, 1.0f);
        h.set ("macro1", 1.0f);
        h->addAssignment (5, "grate0", c.depth);
        h.tick();
        const double before = h->modulationModel().grandLfo (0).phase;
        h.tick();
        double advance = h->modulationModel().grandLfo (0).phase - before;
        // Only the fractional part is kept, since phase wraps at 1 between the two reads.
        advance -= std::floor (advance);
        EXPECT_NEAR (advance, c.phasePerTick, 1e-6) << "depth " << c.depth;
    }

    // Synced: each tenth of modulation moves one step through the sync table, never past its ends.
    EXPECT_DOUBLE_EQ (grandLfoRate (1.0, 11, 0, 120.0, true, 1.0), 2.0 / 0.03125);
    // grandLfoRate returns Hz, which at 120 BPM is 2 beats per second divided by the beats per
    // cycle. Step 11 (1/32 beat) at +1 stays at 11, giving 64 Hz. Step 6 (one beat) at -0.3 moves
    // three steps, to 8 beats and 0.25 Hz. Step 2 at -1 stops at 32 beats, then the triplet feel
    // multiplies by 1.5.
    EXPECT_DOUBLE_EQ (grandLfoRate (1.0, 6, 0, 120.0, true, -0.3), 2.0 / 8.0);
    EXPECT_DOUBLE_EQ (grandLfoRate (1.0, 2, 1, 120.0, true, -1.0), 2.0 * 1.5 / 32.0);
    // 0.01 Hz is below the 0.02 Hz modulation floor, yet with the modulated flag false it comes
    // back unchanged.
    EXPECT_DOUBLE_EQ (grandLfoRate (0.01, 0, 0, 120.0, false, 0.0), 0.01) << "unmodulated free rates pass through";
}

TEST (ModSources, EnvelopeTimesUnderModulation)
{
    struct Case
    {
        const char* target;
        float depth;
        int assignments;
        float attack, release;
    };
    // From the defaults of 0.01 s attack and 0.2 s release, modulation moves times on a log scale.
    // Attack depth 0.5 gives 0.01 * (1 / 0.01)^0.5 = 0.1 s. Depth -1 reaches 0.001 s for attack
    // and 0.05 s for release.
    const Case cases[] = {
        { "envatk0", 0.5f, 1, 0.1f, 0.2f },
        { "envatk0", -1.0f, 1, 0.001f, 0.2f },
        { "envatk0", 1.0f, 2, 1.0f, 0.2f }, // a sum of 2 overshoots and is clamped
        { "envrel0", 1.0f, 1, 0.01f, 5.0f },
        { "envrel0", -1.0f, 1, 0.01f, 0.05f },
        { "envrel0", 0.25f, 1, 0.01f, 0.2f * std::pow (25.0f, 0.25f) },
        { "envrel1", 1.0f, 1, 0.01f, 0.2f }, // another follower's time leaves follower 0 alone
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.set ("macro1", 1.0f);
        h.set ("macro2", 1.0f);
        h->addAssignment (5, c.target, c.depth);
        // Source 6 adds a second, equal contribution, so the summed modulation exceeds 1.
        if (c.assignments > 1)
            h->addAssignment (6, c.target, c.depth);
        h.tick();
        EXPECT_NEAR (h->modulationModel().follower (0).effectiveAttack.load(), c.attack, c.attack * 1e-4f)
            << c.target << " " << c.depth;
        EXPECT_NEAR (h->modulationModel().follower (0).effectiveRelease.load(), c.release, c.release * 1e-4f)
            << c.target << " " << c.depth;
    }
}

TEST (ModSources, FollowersRunOnlyWhileSomethingListens)
{
    ProcessorHarness h;
    h.tick();
    for (int i = 0; i < numEnvFollowers; ++i)
        EXPECT_FALSE (h->modulationModel().follower (i).active.load());

    // Source 10 drives mix directly. Assignment 1 (LFO 0 on outGain) takes source 11 as its aux.
    h->addAssignment (10, "mix", 0.5f);
    h->addAssignment (0, "outGain", 0.5f);
    h->setAssignmentAux (1, 11, 0.3f);
    h.tick();
    EXPECT_FALSE (h->modulationModel().follower (0).active.load());
    EXPECT_TRUE (h->modulationModel().follower (1).active.load());
    EXPECT_TRUE (h->modulationModel().follower (2).active.load()) << "as an aux source";

    // Zero direct depth on assignment 0 and zero aux depth on assignment 1 each stop their
    // follower.
    h->setAssignmentDepth (0, 0.0f);
    h->setAssignmentAux (1, 11, 0.0f);
    h.tick();
    EXPECT_FALSE (h->modulationModel().follower (1).active.load());
    EXPECT_FALSE (h->modulationModel().follower (2).active.load());

    // With the editor open, every follower runs even though nothing listens.
    h->setEditorOpen (true);
    h.tick();
    for (int i = 0; i < numEnvFollowers; ++i)
        EXPECT_TRUE (h->modulationModel().follower (i).active.load());
}

TEST (ModSources, BandLfoMovesTheTimeByDepthTimesRange)
{
    ProcessorHarness h;
    h.set ("b0_used", 1.0f);
    h.set ("b0_lfoDepth", 0.5f);
    h.set ("b0_lfoWave", (float) LfoWave::square);
    h.set ("b0_lfoRate", 1.0f);

    // Free running at 1 Hz over one cycle in 45 ms steps (none lands on a wave edge): +10 ms for
    // the first half, -10 ms for the second.
    const ModTick step { 0.045, false, 0.0 };
    for (int i = 1; i <= 22; ++i)
    {
        // ModTick holds seconds elapsed, whether the host plays and the host position. The offset
        // is depth 0.5 times the 20 ms range, and 22 steps cover 0.99 s.
        EXPECT_TRUE (h->advanceBandLfo (0, 20.0, step));
        EXPECT_FLOAT_EQ (h->bandControl().getBandLfoOffset (0), 0.045 * i < 0.5 ? 10.0f : -10.0f) << "step " << i;
    }

    // Locked to the host position while it plays.
    EXPECT_TRUE (h->advanceBandLfo (0, 20.0, ModTick { 0.0, true, 2.6 }));
    // At 1 Hz, position 2.6 s is phase 0.6, in the square's low half.
    EXPECT_FLOAT_EQ (h->bandControl().getBandLfoOffset (0), -10.0f);

    // A modulated depth: macro 1 at 0.5, depth 0.5, adds 0.25 to 0.5 in normalised space.
    h.set ("macro1", 0.5f);
    h->addAssignment (5, "b0_lfoDepth", 0.5f);
    // Position 0.1 s is in the high half, so the effective depth of 0.75 times 20 ms gives 15 ms.
    h->advanceBandLfo (0, 20.0, ModTick { 0.0, true, 0.1 });
    EXPECT_FLOAT_EQ (h->bandControl().getBandLfoOffset (0), 15.0f);
}

TEST (ModSources, BandLfoRestsOnIdleBandsAndIsNoMotionForNoiseShapes)
{
    ProcessorHarness h;
    h.set ("b1_lfoDepth", 0.5f);
    h->bandControl().setBandLfoOffset (1, 3.0f);
    h->bandControl().setBandLfoPhase (1, 0.3);
    // Band 1 is not marked used, so the call returns false and zeroes the offset.
    EXPECT_FALSE (h->advanceBandLfo (1, 20.0, ModTick { 0.1, false, 0.0 })) << "band 1 is not used";
    EXPECT_EQ (h->bandControl().getBandLfoOffset (1), 0.0f);
    EXPECT_EQ (h->bandControl().getBandLfoPhase (1), 0.3) << "an idle band LFO keeps its phase";

    h.set ("b1_used", 1.0f);
    h.set ("b1_shape", (float) BandShape::brownian);
    EXPECT_FALSE (h->advanceBandLfo (1, 20.0, ModTick { 0.1, false, 0.0 }));
    EXPECT_NE (h->bandControl().getBandLfoOffset (1), 0.0f) << "the offset still moves";

    h.set ("b1_lfoDepth", 0.0f);
    // Zero depth returns the offset to 0, even for the Brownian shape.
    EXPECT_FALSE (h->advanceBandLfo (1, 20.0, ModTick { 0.1, false, 0.0 }));
    EXPECT_EQ (h->bandControl().getBandLfoOffset (1), 0.0f);
}
} // namespace
} // namespace vesk::test
