/*
 * Tests the rules of the modulation assignment list and the values derived from it. Covered are
 * adding and refusing assignments, aux-source exclusions, retargeting, effective depths, source
 * values and sums, band modulation in normalised space, master gain and mix, reset, batch depth
 * writes, setter clamping and target naming. Each test builds a fresh ProcessorHarness and edits
 * it through the processor's methods. Some tests also read the saved GRANDMOD child of the
 * parameter state, where assignments and LFO curves persist.
 */
#include "processor/ModulationModel.h"
#include "support/ProcessorFixture.h"

#include <cmath>

namespace vesk::test
{
namespace
{
// One addAssignment call and its outcome. As the rows use them, sources 0..4 are LFOs, 5..8 are
// macros and 9..11 are followers.
struct AddCase
{
    const char* name;
    int source;
    const char* target;
    float depth;
    bool added;
    int storedSource;
    float storedDepth;
};

// Source 15 clamps to 11 and depth 2 clamps to 1, while -3 and -4 clamp to 0 and -1. A follower
// may not drive its own attack or release, and macros take no macro or follower source, but an LFO
// may drive a macro.
const AddCase addCases[] = {
    { "LfoOnBandFreq", 0, "b3_freq", 0.5f, true, 0, 0.5f },
    { "FollowerOnOwnAttack", 9, "envatk0", 0.5f, false, 0, 0.0f },
    { "FollowerOnOwnRelease", 11, "envrel2", 0.5f, false, 0, 0.0f },
    { "FollowerOnAnotherAttack", 10, "envatk0", 0.5f, true, 10, 0.5f },
    { "MacroOnMacro", 5, "macro2", 1.0f, false, 0, 0.0f },
    { "FollowerOnMacro", 11, "macro1", 1.0f, false, 0, 0.0f },
    { "LfoOnMacro", 0, "macro2", 1.0f, true, 0, 1.0f },
    { "SourceAndDepthAboveRange", 15, "outGain", 2.0f, true, 11, 1.0f },
    { "SourceAndDepthBelowRange", -3, "mix", -4.0f, true, 0, -1.0f },
    // 20 clamps to follower 3, which may not drive its own release.
    { "ClampedSourceStillRefused", 20, "envrel2", 0.5f, false, 0, 0.0f },
};

class AddAssignmentCase : public ::testing::TestWithParam<AddCase>
{};

TEST_P (AddAssignmentCase, AddsOrRefuses)
{
    const auto& c = GetParam();
    ProcessorHarness h;
    h->addAssignment (c.source, c.target, c.depth);

    // A refused add must leave both the list and the saved GRANDMOD tree empty.
    if (! c.added)
    {
        EXPECT_TRUE (h->getAssignments().empty());
        EXPECT_EQ (h->getParameterState().state.getChildWithName ("GRANDMOD").getNumChildren(), 0);
        return;
    }
    const auto list = h->getAssignments();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].source, c.storedSource);
    EXPECT_EQ (list[0].target, juce::String (c.target));
    EXPECT_FLOAT_EQ (list[0].depth, c.storedDepth);
    // -1 means no aux source.
    EXPECT_EQ (list[0].auxSource, -1);
}

INSTANTIATE_TEST_SUITE_P (Rules, AddAssignmentCase, ::testing::ValuesIn (addCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ModulationModel, AddingAModulatedFreqSwitchesATimeBandToSmoothOnlyOnce)
{
    ProcessorHarness h;
    // Clearing the flag first shows that the add itself sets it.
    h.set ("b3_smoothVesk", 0.0f);
    h->addAssignment (0, "b3_freq", 0.5f);
    EXPECT_EQ (h.get ("b3_smoothVesk"), 1.0f);

    h.set ("b3_smoothVesk", 0.0f);
    // This source and target pair already exists, so neither its depth of 0.5 nor the flag
    // changes.
    h->addAssignment (0, "b3_freq", 0.2f);
    EXPECT_EQ (h.get ("b3_smoothVesk"), 0.0f) << "re-adding an existing pair changes nothing";
    const auto list = h->getAssignments();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_FLOAT_EQ (list[0].depth, 0.5f);

    // A band outside Time mode, and a target other than freq or time, keep their engine.
    h.set ("b4_smoothVesk", 0.0f);
    // veskMode 1 puts band 4 outside Time mode.
    h.set ("b4_veskMode", 1.0f);
    h->addAssignment (0, "b4_time", 0.5f);
    h.set ("b5_smoothVesk", 0.0f);
    h->addAssignment (0, "b5_gain", 0.5f);
    EXPECT_EQ (h.get ("b4_smoothVesk"), 0.0f);
    EXPECT_EQ (h.get ("b5_smoothVesk"), 0.0f);
}

TEST (ModulationModel, AuxSourcesFollowTheExclusionRules)
{
    struct Case
    {
        int source;
        const char* target;
        int aux;
        int expectedAux;
    };
    // Aux is refused when it equals the source, when it is the thing the assignment drives, or
    // when it lies outside 0..11. In each refused case auxSource reads -1.
    const Case cases[] = {
        { 0, "grate1", 0, -1 }, // its own source
        { 0, "grate1", 1, -1 }, // the LFO whose rate it drives
        { 0, "grate1", 5, 5 },  { 0, "macro2", 6, -1 }, // the macro it drives
        { 0, "macro2", 7, 7 },  { 0, "envatk1", 10, -1 }, // the follower whose attack it drives
        { 0, "envatk1", 9, 9 }, { 0, "mix", 12, -1 }, // outside 0..11 means none
        { 0, "mix", -4, -1 },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h->addAssignment (c.source, c.target, 0.5f);
        h->setAssignmentAux (0, c.aux, 0.7f);
        EXPECT_EQ (h->getAssignments()[0].auxSource, c.expectedAux) << c.target << " aux " << c.aux;
    }
}

TEST (ModulationModel, EffectiveDepthAddsTheScaledAuxSource)
{
    ProcessorHarness h;
    h->addAssignment (0, "mix", 0.5f);
    // Effective depth is depth plus aux scale times the aux value: 0.5 + 0.5 * 0.6 = 0.8.
    h->setAssignmentAux (0, 5, 0.5f);
    h.set ("macro1", 0.6f);
    EXPECT_NEAR (h->getEffectiveDepth (h->getAssignments()[0]), 0.8f, 1e-6f);

    h->setAssignmentAux (0, 5, 1.0f);
    h.set ("macro1", 1.0f);
    // 0.5 + 1.0 * 1.0 = 1.5, clamped to 1.
    EXPECT_FLOAT_EQ (h->getEffectiveDepth (h->getAssignments()[0]), 1.0f);

    // An excluded aux source that arrived some other way is ignored.
    ModAssignment own { 0, "mix", 0.5f, 0, 1.0f };
    // Built directly, bypassing setAssignmentAux, so the exclusion must also hold when the depth
    // is evaluated.
    EXPECT_FLOAT_EQ (h->getEffectiveDepth (own), 0.5f);
}

TEST (ModulationModel, RetargetingAndResourcingApplyTheRules)
{
    ProcessorHarness h;
    h->addAssignment (9, "mix", 0.5f);
    // Source 9 is follower 0, so retargeting to envrel0 resets the source to 0.
    h->setAssignmentTarget (0, "envrel0");
    EXPECT_EQ (h->getAssignments()[0].source, 0) << "a follower may not drive its own release";

    h->addAssignment (1, "b2_gain", 0.5f);
    h->setAssignmentAux (1, 6, 0.5f);
    // Retargeting to macro2 clears an aux of 6, since macro 2 would then scale its own target.
    h->setAssignmentTarget (1, "macro2");
    EXPECT_EQ (h->getAssignments()[1].auxSource, -1) << "macro 2 cannot scale its own target";

    h->setAssignmentSource (1, 5);
    EXPECT_EQ (h->getAssignments()[1].source, 1) << "a macro target takes only LFOs";

    // Setting aux 3 first makes the new source equal to it.
    h->setAssignmentAux (1, 3, 0.5f);
    h->setAssignmentSource (1, 3);
    EXPECT_EQ (h->getAssignments()[1].source, 3);
    EXPECT_EQ (h->getAssignments()[1].auxSource, -1) << "aux equal to the new source is cleared";

    // Out-of-range indices change nothing.
    const auto before = h->getAssignments().size();
    h->removeAssignment (7);
    h->setAssignmentDepth (-1, 0.3f);
    h->setAssignmentTarget (5, "mix");
    EXPECT_EQ (h->getAssignments().size(), before);

    h->removeAssignment (0);
    EXPECT_EQ (h->getAssignments().size(), before - 1);
}

TEST (ModulationModel, SourceValuesAndSums)
{
    ProcessorHarness h;
    h->modulationModel().grandLfo (0).output.store (1.0f);
    h.set ("macro2", 0.2f);
    h->addAssignment (0, "macro2", 1.0f);
    // LFO output 1 counts as source value 1, so macro 2 gets 0.2 + 1.0 from the assignment.
    EXPECT_FLOAT_EQ (h->getModSourceValue (6), 1.0f) << "0.2 + 1.0, clamped";

    ProcessorHarness g;
    g->modulationModel().grandLfo (0).output.store (-1.0f);
    g.set ("macro1", 0.5f);
    g->addAssignment (0, "mix", 1.0f);
    g->addAssignment (5, "mix", -0.5f);
    // getModSourceValue gives 0 for an LFO output of -1, so mix gets 0 * 1 + 0.5 * -0.5 = -0.25.
    // outGain has no assignment.
    EXPECT_NEAR (g->getModulationFor ("mix"), -0.25f, 1e-6f);
    EXPECT_EQ (g->getModulationFor ("outGain"), 0.0f);

    g->modulationModel().follower (1).level.store (0.4f);
    EXPECT_FLOAT_EQ (g->getModSourceValue (10), 0.4f);
    // The display value reports the raw LFO output. Index 12 is outside the sources and reads 0.
    EXPECT_FLOAT_EQ (g->getModSourceDisplayValue (0), -1.0f);
    EXPECT_FLOAT_EQ (g->getModSourceValue (0), 0.0f);
    EXPECT_EQ (g->getModSourceValue (12), 0.0f);
}

TEST (ModulationModel, BandModulationMovesTheValueInNormalisedSpace)
{
    ProcessorHarness h;
    h.set ("macro1", 0.5f);
    h->addAssignment (5, "b0_freq", 0.5f);

    // The freq range is 20 Hz to 20 kHz with skew 0.25: add 0.25 to the normalised position.
    const double x = std::pow ((1000.0 - 20.0) / 19980.0, 0.25);
    // For 1000 Hz, x is about 0.471, and 20 + 19980 * 0.721^4 comes to about 5.41 kHz.
    const double expected = 20.0 + 19980.0 * std::pow (x + 0.25, 4.0);
    EXPECT_NEAR (h->applyBandModulation (0, "freq", 1000.0f), expected, expected * 1e-4);

    // The sum is clamped at the range's end, and an unmodulated parameter passes unchanged.
    h.set ("macro1", 1.0f);
    h->setAssignmentDepth (0, 1.0f);
    // 15 kHz plus a full unit of modulation overshoots, so the result stops at 20 kHz.
    EXPECT_FLOAT_EQ (h->applyBandModulation (0, "freq", 15000.0f), 20000.0f);
    EXPECT_FLOAT_EQ (h->applyBandModulation (0, "gain", 3.0f), 3.0f);
    // Band 1 has no assignment.
    EXPECT_FLOAT_EQ (h->applyBandModulation (1, "freq", 440.0f), 440.0f);
}

TEST (ModulationModel, MasterModulationIsClampedForGainOnly)
{
    struct Case
    {
        const char* target;
        float macro;
        float depth;
        float gainDb;
        float mix;
    };
    // outGain moves 24 dB per unit of macro times depth, clamped to ±18 dB. 0.5 * 0.5 gives 6 dB,
    // while 1 * 1 would give 24 dB and stops at 18. Mix takes the product unscaled.
    const Case cases[] = {
        { "outGain", 1.0f, 1.0f, 18.0f, 0.0f },
        { "outGain", 1.0f, -1.0f, -18.0f, 0.0f },
        { "outGain", 0.5f, 0.5f, 6.0f, 0.0f },
        { "mix", 1.0f, -1.0f, 0.0f, -1.0f },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.set ("macro1", c.macro);
        h->addAssignment (5, c.target, c.depth);
        h.tick();
        EXPECT_FLOAT_EQ (h->modulationModel().getOutGainModDb(), c.gainDb) << c.target << " " << c.depth;
        EXPECT_FLOAT_EQ (h->modulationModel().getMixMod(), c.mix) << c.target << " " << c.depth;
    }
}

TEST (ModulationModel, ResetKeepsFeelAndFollowersAndRequestsADesign)
{
    ProcessorHarness h;
    h->setLfoSyncFeel (1, 2);
    h->setEnvAttack (0, 0.3f);
    h->setLfoRate (1, 3.0f);
    h->setLfoWave (1, 4);
    h->setLfoPoints (1, "0,0,0;1,1,0");
    const float flat[customWaveSize] = {};
    h->setLfoTable (1, flat);
    h->addAssignment (0, "mix", 0.5f);
    // Clearing the pending rebuild means the final assertion shows that the reset itself requested
    // one.
    h->bandControl().clearRebuildRequest();

    // Reset clears the assignments and restores rate, wave, points and table, but keeps the sync
    // feel and the follower attack.
    h->resetModulation();
    EXPECT_TRUE (h->getAssignments().empty());
    EXPECT_EQ (h->modulationModel().grandLfo (1).feel.load(), 2);
    EXPECT_FLOAT_EQ (h->modulationModel().follower (0).attack.load(), 0.3f);
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (1).rate.load(), 0.25f);
    EXPECT_EQ (h->modulationModel().grandLfo (1).wave.load(), 0);
    EXPECT_TRUE (h->getLfoPoints (1).isEmpty());
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (1).table[16].load(), 1.0f);
    EXPECT_TRUE (h->bandControl().isRebuildRequested());
}

TEST (ModulationModel, SeveralDepthsAreClampedAndSavedInOneWrite)
{
    ProcessorHarness h;
    for (const char* target : { "b0_gain", "b1_gain", "b2_gain", "mix" })
        h->addAssignment (0, target, 0.1f);

    // Counts children added to the state tree while the batch runs.
    struct ChildCounter : juce::ValueTree::Listener
    {
        int added = 0;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++added; }
    } counter;
    auto state = h->getParameterState().state;
    state.addListener (&counter);
    // Indices 9 and -1 do not exist and are skipped, while 1.7 and -3.0 clamp to 1 and -1.
    const std::pair<int, float> depths[] { { 0, 0.4f }, { 1, 1.7f }, { 2, -3.0f }, { 9, 0.2f }, { -1, 0.2f } };
    h->setAssignmentDepths (depths);
    state.removeListener (&counter);

    const auto a = h->getAssignments();
    ASSERT_EQ (a.size(), 4u);
    EXPECT_FLOAT_EQ (a[0].depth, 0.4f);
    EXPECT_FLOAT_EQ (a[1].depth, 1.0f);
    EXPECT_FLOAT_EQ (a[2].depth, -1.0f);
    EXPECT_FLOAT_EQ (a[3].depth, 0.1f);
    // The tree holds one node per assignment and was written once, not once per depth.
    EXPECT_EQ (counter.added, 4);
    const auto mod = h->getParameterState().state.getChildWithName ("GRANDMOD");
    ASSERT_EQ (mod.getNumChildren(), 4);
    EXPECT_NEAR ((double) mod.getChild (1).getProperty ("depth"), 1.0, 1e-6);
}

TEST (ModulationModel, SettersClampIntoRange)
{
    ProcessorHarness h;
    // Each value lies outside its range. The limits are wave 5, rate 20 Hz, sync 0, feel 2, table
    // entries 0..1, attack 0.001 s, release 5 s and mode 1.
    h->setLfoWave (0, 9);
    h->setLfoRate (0, 100.0f);
    h->setLfoSync (0, -3);
    h->setLfoSyncFeel (0, 5);
    const float wild[] = { -2.0f, 3.0f };
    h->setLfoTable (0, wild);
    h->setEnvAttack (2, 0.0f);
    h->setEnvRelease (2, 60.0f);
    h->setEnvMode (2, 4);
    EXPECT_EQ (h->modulationModel().grandLfo (0).wave.load(), 5);
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (0).rate.load(), 20.0f);
    EXPECT_EQ (h->modulationModel().grandLfo (0).sync.load(), 0);
    EXPECT_EQ (h->modulationModel().grandLfo (0).feel.load(), 2);
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (0).table[0].load(), 0.0f);
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (0).table[1].load(), 1.0f);
    EXPECT_FLOAT_EQ (h->modulationModel().follower (2).attack.load(), 0.001f);
    EXPECT_FLOAT_EQ (h->modulationModel().follower (2).release.load(), 5.0f);
    EXPECT_EQ (h->modulationModel().follower (2).mode.load(), 1);

    // A curve edit: table limited, wave Custom, points kept as text, all in the saved tree.
    h->setLfoCurve (3, wild, "0,1,0;1,0,0");
    // Index numGrandLfos is one past the last LFO, so the call changes nothing.
    h->setLfoCurve (numGrandLfos, wild, "ignored");
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (3).table[0].load(), 0.0f);
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (3).table[1].load(), 1.0f);
    EXPECT_EQ (h->modulationModel().grandLfo (3).wave.load(), 5);
    EXPECT_EQ (h->getLfoPoints (3), "0,1,0;1,0,0");
    const auto mod = h->getParameterState().state.getChildWithName ("GRANDMOD");
    EXPECT_EQ ((int) mod["wave3"], 5);
    EXPECT_EQ (mod["pts3"].toString(), "0,1,0;1,0,0");
    // The table is saved as comma-separated text with four decimals.
    EXPECT_TRUE (mod["table3"].toString().startsWith ("0.0000,1.0000,"));
    // None of these edits lands in the undo history.
    EXPECT_FALSE (h->canUndo());
}

TEST (ModulationModel, TargetVocabulary)
{
    // The band LFO's rate and depth count as targets here, even though the editor gives them no
    // item ID.
    for (auto* valid : { "outGain", "mix", "macro1", "macro4", "grate0", "grate4", "envatk2", "envrel0", "b0_freq", "b19_aux2",
                         "b7_lfoRate", "b7_lfoDepth" })
        EXPECT_TRUE (isModTarget (valid)) << valid;
    // Refused are out-of-range numbers, leading zeros, non-target band suffixes and trailing text.
    for (auto* invalid : { "", "macro0", "macro5", "grate5", "envatk3", "b20_freq", "b03_freq", "b3_shape", "b3_freqx", "bx_freq",
                           "grate", "envatk-1" })
        EXPECT_FALSE (isModTarget (invalid)) << invalid;
    // Returns the follower number from an env target name, or -1 for any other text.
    EXPECT_EQ (envFollowerIndexOf ("envrel2"), 2);
    EXPECT_EQ (envFollowerIndexOf ("mix"), -1);
}
} // namespace
} // namespace vesk::test
