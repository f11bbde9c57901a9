/*
 * Checks the numeric item IDs the modulation editor uses for targets. modTargetItemId maps
 * parameter text to an ID, or 0 when there is none. modTargetParamId maps back, or gives empty
 * text when there is none, and modTargetLabel gives display text. The tests cover both directions,
 * reject malformed text, sweep the ID space against isModTarget, and count the targets that get an
 * ID.
 */
#include "editor/modulation/ModTargetItemId.h"
#include "processor/ModulationModel.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <set>

namespace vesk
{
namespace
{
struct Conversion
{
    juce::String paramId;
    ModTargetItemId id;
};

TEST (ModTargetItemId, ConvertsTargetsBothWays)
{
    // IDs follow fixed bases: macros at 9 + n, LFO rates at 20 + n, attacks at 30 + n and releases
    // at 40 + n. Bands sit at 1000 + 10 * band + suffix slot. For example, band 19 aux2 is 1000 +
    // 190 + 5 = 1195, and fb takes slot 6.
    const Conversion cases[] = {
        { "outGain", 1 },
        { "mix", 2 },
        { "macro1", 10 },
        { "macro3", 12 },
        { "macro4", 13 },
        { "grate0", 20 },
        { "grate4", 24 },
        { "envatk0", 30 },
        { "envatk2", 32 },
        { "envrel0", 40 },
        { "envrel2", 42 },
        { bandParamId (0, "freq"), 1000 },
        { bandParamId (2, "time"), 1023 },
        { bandParamId (7, "q"), 1072 },
        { bandParamId (19, "aux2"), 1195 },
        { bandParamId (4, "fb"), 1046 },
        { bandParamId (19, "fb"), 1196 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (modTargetItemId (c.paramId), c.id) << c.paramId;
        EXPECT_EQ (modTargetParamId (c.id), c.paramId) << c.id;
    }
}

TEST (ModTargetItemId, TextsThatNameNoOfferedTargetHaveNoId)
{
    // Numbers out of range must not borrow another target's id ("macro12" would be 21, LFO 2's rate).
    const char* texts[] = { "b1_lfoRate", "b1_lfoDepth", "b1_used", "unknown", "",         "macro",    "macro0",   "macro5",
                            "macro12",    "grate5",      "grate15", "envatk3", "envrel12", "b20_freq", "b-1_freq", "b03_freq",
                            "b_freq",     "bx_gain",     "b2",      "b2_",     "b2_time_", "outgain",  "MIX" };
    // Also refused are leading zeros, wrong case, trailing text, band 20, and the band LFO's rate
    // and depth.
    for (const auto* text : texts)
        EXPECT_EQ (modTargetItemId (text), 0) << text;
}

TEST (ModTargetItemId, EveryListedIdIsAProcessorTargetAndNoOtherIdNamesOne)
{
    std::set<juce::String> named;
    // The sweep runs below 0 and past the last band ID, so any stray number that maps to text
    // would show up.
    for (int id = -20; id <= 1300; ++id)
    {
        const auto p = modTargetParamId (id);
        if (p.isEmpty())
            continue;
        EXPECT_TRUE (isModTarget (p)) << id << " " << p;
        EXPECT_EQ (modTargetItemId (p), id) << p;
        named.insert (p);
    }
    // Out gain, mix, 4 macros, 5 LFO rates, 3 + 3 follower times, 20 bands of 7 targets.
    EXPECT_EQ (named.size(), 2u + 4u + 5u + 6u + 20u * 7u);
    // A huge ID also yields empty text.
    EXPECT_EQ (modTargetParamId (1 << 30), juce::String());
}

TEST (ModTargetItemId, EveryTargetTheEditorCanAssignHasAnId)
{
    // Walk every text the processor could hold and compare with its own target rules: all of its
    // targets get an id except the band LFO's rate and depth, which the editor never offers.
    juce::StringArray candidates { "outGain", "mix", "inGain" };
    // Numbers 0 and 5 and band numBands lie just outside the valid ranges, so the walk also covers
    // the refusing side.
    for (int n = 0; n <= 5; ++n)
        candidates.addArray (juce::StringArray { "macro" + juce::String (n), "grate" + juce::String (n),
                                                 "envatk" + juce::String (n), "envrel" + juce::String (n) });
    for (int band = 0; band <= numBands; ++band)
        for (const auto* suffix : BandParameterIds::suffixes)
            candidates.add (bandParamId (band, suffix));

    int withId = 0;
    for (const auto& p : candidates)
    {
        const bool offered = isModTarget (p) && ! p.endsWith ("_lfoRate") && ! p.endsWith ("_lfoDepth");
        EXPECT_EQ (modTargetItemId (p) != 0, offered) << p;
        withId += offered ? 1 : 0;
    }
    // 157 is the count from the sweep: 2 + 4 + 5 + 6 + 20 * 7.
    EXPECT_EQ (withId, 157);
}

TEST (ModTargetItemId, LabelsTargetsMissingFromTheLists)
{
    // Band labels put two spaces after the one-based number, show fb as FDBK and uppercase other
    // suffixes. Text that parses as neither a band nor a known target comes back unchanged.
    const std::pair<juce::String, juce::String> cases[] = {
        { "outGain", "OUT GAIN" },
        { "mix", "MIX" },
        { "macro2", "MACRO 2" },
        { "grate0", "LFO 1 RATE" },
        { "grate4", "LFO 5 RATE" },
        { "envatk2", "ENV 3 ATTACK" },
        { "envrel1", "ENV 2 RELEASE" },
        { "b8_gain", "BAND 9  GAIN" },
        { bandParamId (2, "time"), "BAND 3  TIME" },
        { bandParamId (19, "aux1"), "BAND 20  AUX1" },
        { bandParamId (4, "fb"), "BAND 5  FDBK" },
        { bandParamId (0, "lfoRate"), "BAND 1  LFORATE" },
        { "whatever", "whatever" },
        { "b_gain", "b_gain" },
        { "b3_", "b3_" },
        { "", "" },
    };
    for (const auto& [paramId, label] : cases)
        EXPECT_EQ (modTargetLabel (paramId), label) << paramId;
}
} // namespace
} // namespace vesk
