/*
 * Tests how the processor stores its modulation sources and assignments in the GRANDMOD child of
 * the parameter state tree, and how it reads them back. The tests cover property names and
 * formats, undo and redo, a listener that follows a replaced tree, defaults for missing values,
 * and clamping or dropping hostile input. Each test builds a ProcessorHarness and drives the
 * processor through its setters or by restoring a state block made from XML text. It then checks
 * either the tree or the modulation model. Tests that edit through the tree call tick first, since
 * that is when the tree listener is attached or moved.
 */
#include "support/ProcessorFixture.h"

#include <cmath>

namespace vesk::test
{
namespace
{
// JUCE returns an invalid tree when no GRANDMOD child exists, so a later getChild on it also
// yields an invalid node instead of throwing.
juce::ValueTree grandMod (VeskEQProcessor& p)
{
    return p.getParameterState().state.getChildWithName ("GRANDMOD");
}

/** Restores a state whose only content is the given GRANDMOD child text. */
void restoreModText (VeskEQProcessor& p, const juce::String& grandModXml)
{
    // The GRANDMOD text is wrapped in a PARAMS root so the block looks like a whole saved state;
    // everything outside GRANDMOD is absent from it.
    const auto block = stateBlockFromText ("<PARAMS>" + grandModXml + "</PARAMS>");
    p.setStateInformation (block.getData(), (int) block.getSize());
}

TEST (ModulationState, AssignChildCarriesAuxPropertiesOnlyWithAnAuxSource)
{
    ProcessorHarness h;
    h->addAssignment (2, "b1_gain", 0.5f);
    auto node = grandMod (*h).getChild (0);
    ASSERT_TRUE (node.hasType ("ASSIGN"));
    // Exactly three properties (lfo, param, depth) proves that no auxSrc or auxAmt is written
    // while the assignment has no aux source.
    EXPECT_EQ (node.getNumProperties(), 3);
    EXPECT_EQ ((int) node["lfo"], 2);
    EXPECT_EQ (node["param"].toString(), "b1_gain");
    EXPECT_DOUBLE_EQ ((double) node["depth"], 0.5);

    // Gives assignment 0 aux source 7 with amount 0.25, which adds the two aux properties to the
    // same node for a count of five.
    h->setAssignmentAux (0, 7, 0.25f);
    node = grandMod (*h).getChild (0);
    EXPECT_EQ (node.getNumProperties(), 5);
    EXPECT_EQ ((int) node["auxSrc"], 7);
    EXPECT_DOUBLE_EQ ((double) node["auxAmt"], 0.25);
}

TEST (ModulationState, AssigningAnExistingPairAgainKeepsItsTunedDepth)
{
    ProcessorHarness h;
    h->addAssignment (1, "b3_time", 0.5f);
    h->setAssignmentDepth (0, 0.8f);
    // Clearing the history here means canUndo below reports only what the repeated addAssignment
    // recorded.
    h->clearUndoHistory();

    // The same source and target pair again: the list must stay at one entry and keep depth 0.8
    // rather than the 0.5 passed here.
    h->addAssignment (1, "b3_time", 0.5f);

    const auto list = h->getAssignments();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_FLOAT_EQ (list[0].depth, 0.8f);
    EXPECT_DOUBLE_EQ ((double) grandMod (*h).getChild (0)["depth"], 0.8);
    EXPECT_FALSE (h->canUndo()) << "assigning it again left nothing to undo";
}

TEST (ModulationState, SourceSettingsAreStoredUnderTheirIndexedNames)
{
    ProcessorHarness h;
    h->setEnvAttack (1, 0.03f);
    h->setEnvSidechain (2, true);
    h->setLfoSync (3, 7);
    h->setLfoSyncFeel (4, 1);
    h->setLfoPoints (0, "0,0.5,0");
    // The reset runs after the settings so the checks below show which settings it restores (sync)
    // and which it keeps (feel, sidechain, attack).
    h->resetModulation();

    const auto mod = grandMod (*h);
    // Floats are stored as the decimal a person would write, not the float's binary expansion.
    EXPECT_EQ (mod["envAtk1"].toString(), "0.03");
    EXPECT_EQ ((bool) mod["envSC2"], true);
    EXPECT_EQ ((int) mod["sync3"], 0) << "reset returns sync to free";
    EXPECT_EQ ((int) mod["smod4"], 1) << "reset keeps the feel";
    for (auto* name : { "envAtk0", "envRel2", "envMode1", "wave4", "rate0", "pts2", "table3" })
        EXPECT_TRUE (mod.hasProperty (name)) << name;

    // The table is split on commas with no quote characters, so each token is one stored number.
    const auto table = juce::StringArray::fromTokens (mod["table0"].toString(), ",", "");
    ASSERT_EQ (table.size(), customWaveSize);
    EXPECT_EQ (table[0], "0.5000");
    EXPECT_EQ (table[1], "0.5490");
    EXPECT_EQ (table[16], "1.0000");
    for (const auto& value : table)
        EXPECT_TRUE (value.length() == 6 && value[1] == '.' && value.containsOnly ("0123456789.")) << value;
}

TEST (ModulationState, UndoAndRedoOfAnAssignmentReloadTheModel)
{
    ProcessorHarness h;
    h.tick(); // attaches the tree listener
    // Each edit opens its own transaction, so the undo below reverts only the assignment.
    h->beginUndoTransaction();
    h->addAssignment (0, "b2_gain", 0.5f);
    h->beginUndoTransaction();
    h->setLfoRate (0, 4.0f);
    // The request is cleared so the check after undo shows that the undo itself asked for the
    // kernel rebuild.
    h->bandControl().clearRebuildRequest();

    ASSERT_TRUE (h->undo());
    EXPECT_TRUE (h->getAssignments().empty());
    EXPECT_EQ (grandMod (*h).getNumChildren(), 0);
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (0).rate.load(), 4.0f) << "LFO settings never enter the undo history";
    EXPECT_TRUE (h->bandControl().isRebuildRequested()) << "the kernel must drop the undone modulation";

    ASSERT_TRUE (h->redo());
    const auto list = h->getAssignments();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].target, "b2_gain");
    EXPECT_FLOAT_EQ (list[0].depth, 0.5f);
}

TEST (ModulationState, ListenerFollowsAReplacedStateTree)
{
    ProcessorHarness h;
    h.tick();
    h->addAssignment (1, "mix", 0.5f);
    juce::MemoryBlock block;
    h->getStateInformation (block);
    // The round trip replaces the state tree, and the listener stays on the old tree until the
    // next tick.
    h->setStateInformation (block.getData(), (int) block.getSize());
    h.tick(); // moves the listener to the restored tree

    // An edit made through the tree by someone else (an editor, a preset) reaches the model.
    grandMod (*h).getChild (0).setProperty ("depth", -0.75, nullptr);
    ASSERT_EQ (h->getAssignments().size(), 1u);
    EXPECT_FLOAT_EQ (h->getAssignments()[0].depth, -0.75f);
}

TEST (ModulationState, MissingValuesLoadAsDefaults)
{
    ProcessorHarness h;
    // Only ten table entries and no depth or auxSrc are given. The remaining table entries, depth
    // 0.5, aux source -1, follower 1 release and LFO 4 rate all come from defaults.
    restoreModText (*h, R"(<GRANDMOD table2="0,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9"><ASSIGN lfo="3" param="mix"/></GRANDMOD>)");
    const auto list = h->getAssignments();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_FLOAT_EQ (list[0].depth, 0.5f);
    EXPECT_EQ (list[0].auxSource, -1);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR (h->modulationModel().grandLfo (2).table[(size_t) i].load(), 0.1f * (float) i, 1e-6f);
    for (int i = 10; i < customWaveSize; ++i)
        EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (2).table[(size_t) i].load(), defaultWaveValue (i));
    EXPECT_FLOAT_EQ (h->modulationModel().follower (1).release.load(), 0.2f);
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (4).rate.load(), 0.25f);
}

// One hostile ASSIGN case. When kept is false the assignment must be dropped and the remaining
// fields are zero and unchecked. An auxSource of -1 is the expected value when no aux source
// survives loading.
struct AssignCase
{
    const char* name;
    const char* attributes;
    bool kept;
    int source;
    float depth;
    int auxSource;
    float auxAmount;
};

// Outside input: whatever a state block or a preset holds must land inside the model's ranges.
const AssignCase assignCases[] = {
    { "Plain", R"(lfo="1" param="b4_q" depth="0.25")", true, 1, 0.25f, -1, 0.0f },
    { "NegativeSource", R"(lfo="-1" param="mix" depth="0.5")", false },
    { "SourceBeyondFollowers", R"(lfo="40" param="mix" depth="0.5")", false },
    { "NanSourceIsLfo1", R"(lfo="nan" param="mix" depth="0.5")", true, 0, 0.5f, -1, 0.0f },
    { "UnknownTarget", R"(lfo="0" param="b25_freq" depth="0.5")", false },
    { "EmptyTarget", R"(lfo="0" param="" depth="0.5")", false },
    { "MacroTargetFromMacro", R"(lfo="6" param="macro1" depth="0.5")", false },
    { "FollowerOnOwnAttack", R"(lfo="9" param="envatk0" depth="0.5")", false },
    { "NanDepth", R"(lfo="0" param="outGain" depth="nan")", true, 0, 0.5f, -1, 0.0f },
    { "InfiniteDepth", R"(lfo="0" param="outGain" depth="inf")", true, 0, 0.5f, -1, 0.0f },
    { "HugeDepth", R"(lfo="0" param="outGain" depth="1e30")", true, 0, 1.0f, -1, 0.0f },
    { "NegativeDepth", R"(lfo="0" param="outGain" depth="-7")", true, 0, -1.0f, -1, 0.0f },
    { "AuxBeyondSources", R"(lfo="0" param="mix" depth="0.5" auxSrc="12" auxAmt="0.5")", true, 0, 0.5f, -1, 0.5f },
    { "NegativeAux", R"(lfo="0" param="mix" depth="0.5" auxSrc="-5" auxAmt="0.5")", true, 0, 0.5f, -1, 0.5f },
    { "WildAuxAmount", R"(lfo="0" param="mix" depth="0.5" auxSrc="5" auxAmt="3")", true, 0, 0.5f, 5, 1.0f },
    { "NanAuxAmount", R"(lfo="0" param="mix" depth="0.5" auxSrc="5" auxAmt="nan")", true, 0, 0.5f, 5, 0.0f },
};

class HostileAssignCase : public ::testing::TestWithParam<AssignCase>
{};

// Loads a single ASSIGN with the case's attributes, compares the clamped result field by field,
// then runs a tick to check that the outputs stay finite.
TEST_P (HostileAssignCase, LoadsClampedOrDropsIt)
{
    const auto& c = GetParam();
    ProcessorHarness h;
    restoreModText (*h, juce::String ("<GRANDMOD><ASSIGN ") + c.attributes + "/></GRANDMOD>");
    const auto list = h->getAssignments();
    if (! c.kept)
    {
        EXPECT_TRUE (list.empty());
        return;
    }
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].source, c.source);
    EXPECT_FLOAT_EQ (list[0].depth, c.depth);
    EXPECT_EQ (list[0].auxSource, c.auxSource);
    EXPECT_FLOAT_EQ (list[0].auxAmount, c.auxAmount);

    // Whatever was kept drives the master stage with finite numbers.
    h.set ("macro1", 1.0f);
    h.tick();
    EXPECT_TRUE (std::isfinite (h->modulationModel().getOutGainModDb()));
    EXPECT_TRUE (std::isfinite (h->modulationModel().getMixMod()));
}

// The name generator labels each instance by its case name, for example NanDepth, so a failure
// points to its row.
INSTANTIATE_TEST_SUITE_P (Blocks, HostileAssignCase, ::testing::ValuesIn (assignCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ModulationState, HostileSourceSettingsAreClamped)
{
    ProcessorHarness h;
    // Expected results: wave0 9 becomes 5 and rate0 -3 becomes 0.02. sync0 40 becomes 11 and smod0
    // -2 becomes 0. rate1 nan falls back to 0.25, wave1 -4 becomes 0 and rate2 1e99 becomes 20. In
    // table0, nan takes the default, 2 becomes 1, and both -1 and abc become 0. The follower
    // values go 0 to 0.001, 99 to 5, mode 7 to 1, nan to 0.01 and -inf to 0.2.
    restoreModText (*h, R"(<GRANDMOD wave0="9" rate0="-3" sync0="40" smod0="-2" rate1="nan" wave1="-4" rate2="1e99"
                                      table0="nan,2,-1,abc" envAtk0="0" envRel0="99" envMode0="7" envAtk1="nan" envRel1="-inf"/>)");
    EXPECT_EQ (h->modulationModel().grandLfo (0).wave.load(), 5);
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (0).rate.load(), 0.02f);
    EXPECT_EQ (h->modulationModel().grandLfo (0).sync.load(), 11);
    EXPECT_EQ (h->modulationModel().grandLfo (0).feel.load(), 0);
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (1).rate.load(), 0.25f);
    EXPECT_EQ (h->modulationModel().grandLfo (1).wave.load(), 0);
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (2).rate.load(), 20.0f);
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (0).table[0].load(), defaultWaveValue (0));
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (0).table[1].load(), 1.0f);
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (0).table[2].load(), 0.0f);
    EXPECT_FLOAT_EQ (h->modulationModel().grandLfo (0).table[3].load(), 0.0f);
    EXPECT_FLOAT_EQ (h->modulationModel().follower (0).attack.load(), 0.001f);
    EXPECT_FLOAT_EQ (h->modulationModel().follower (0).release.load(), 5.0f);
    EXPECT_EQ (h->modulationModel().follower (0).mode.load(), 1);
    EXPECT_FLOAT_EQ (h->modulationModel().follower (1).attack.load(), 0.01f);
    EXPECT_FLOAT_EQ (h->modulationModel().follower (1).release.load(), 0.2f);

    // Ticks with those settings keep every phase and output in range.
    h->setHostPlaying (false);
    for (int i = 0; i < 20; ++i)
        h.tick();
    for (int i = 0; i < numGrandLfos; ++i)
    {
        const auto& lfo = h->modulationModel().grandLfo (i);
        EXPECT_GE (lfo.phase, 0.0);
        // Each phase must stay in [0, 1) and each output within [-1, 1], even for LFO 2 at the 20
        // Hz upper clamp.
        EXPECT_LT (lfo.phase, 1.0);
        EXPECT_LE (std::abs (lfo.output.load()), 1.0f);
    }
}
} // namespace
} // namespace vesk::test
