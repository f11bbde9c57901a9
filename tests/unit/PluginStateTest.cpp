/*
 * Tests how VeskEQProcessor saves and restores its state block. It checks an exact round trip into
 * a fresh processor, and that a block with any root tag replaces the tree. A table of malformed or
 * hostile blocks must each leave parameters, tree and modulation untouched while still restarting
 * the band settle window. It also covers non-finite values, counting of host automation and
 * gestures per band, undo of the serial order, display-buffer order, and the nesting scan
 * isXmlNestingWithin checked against JUCE's parser.
 */
#include "processor/PluginState.h"
#include "support/ProcessorFixture.h"

#include <cmath>
#include <functional>

namespace vesk::test
{
namespace
{
// Gives every ranged parameter's value in plain units, in host order, so a whole processor can be
// compared with one EXPECT_EQ on two vectors. Parameters that are not ranged are skipped.
std::vector<float> allPlainValues (VeskEQProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));
    return values;
}

juce::MemoryBlock savedState (VeskEQProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** A processor with a few parameters, properties and modulation settings away from their defaults. */
void makeDistinct (ProcessorHarness& h)
{
    h.set ("b2_used", 1.0f);
    h.set ("b2_freq", 3150.0f);
    h.set ("b2_time", -4.5f);
    h.set ("b7_shape", 3.0f);
    h.set ("outGain", -2.5f);
    h.set ("macro3", 0.7f);
    // The skin index is a plain property on the state tree, not a parameter, so the round trip
    // checks it separately.
    h->getParameterState().state.setProperty ("skinIdx", 2, nullptr);
    h->setSerialOrder ("4,2,7");
    // Two assignments in all, which RefusedBlock later expects to find reloaded from the unchanged
    // tree.
    h->addAssignment (0, "b2_gain", 0.4f);
    h->addAssignment (10, "mix", -0.3f);
    h->setAssignmentAux (1, 6, 0.5f);
    h->setLfoRate (2, 3.5f);
    h->setLfoSync (1, 6);
    h->setLfoPoints (4, "0,0.2,0;1,0.8,0.5");
    h->setEnvRelease (1, 1.25f);
}

// A state saved from a processor away from its defaults must restore every parameter, property,
// assignment and modulation setting in a fresh one.
TEST (PluginState, RoundTripIntoAFreshProcessor)
{
    ProcessorHarness a;
    makeDistinct (a);
    const auto block = savedState (*a);

    ProcessorHarness b;
    b->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (allPlainValues (*b), allPlainValues (*a));
    EXPECT_EQ (b->getSerialOrder(), "4,2,7");
    EXPECT_EQ ((int) b->getParameterState().state["skinIdx"], 2);
    // The whole GRANDMOD subtree is compared, not just a few of its values.
    EXPECT_TRUE (b->getParameterState()
                     .state.getChildWithName ("GRANDMOD")
                     .isEquivalentTo (a->getParameterState().state.getChildWithName ("GRANDMOD")));

    const auto original = a->getAssignments(), restored = b->getAssignments();
    ASSERT_EQ (restored.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i)
    {
        EXPECT_EQ (restored[i].source, original[i].source);
        EXPECT_EQ (restored[i].target, original[i].target);
        EXPECT_FLOAT_EQ (restored[i].depth, original[i].depth);
        EXPECT_EQ (restored[i].auxSource, original[i].auxSource);
        EXPECT_FLOAT_EQ (restored[i].auxAmount, original[i].auxAmount);
    }
    // These read the live modulation model's atomics, so the restore must reach the model and not
    // only the tree.
    EXPECT_FLOAT_EQ (b->modulationModel().grandLfo (2).rate.load(), 3.5f);
    EXPECT_EQ (b->modulationModel().grandLfo (1).sync.load(), 6);
    EXPECT_EQ (b->getLfoPoints (4), "0,0.2,0;1,0.8,0.5");
    EXPECT_FLOAT_EQ (b->modulationModel().follower (1).release.load(), 1.25f);

    // Saving the restored processor gives the same block back.
    EXPECT_EQ (savedState (*b), block);
}

TEST (PluginState, AnyRootTagReplacesTheState)
{
    ProcessorHarness h;
    // The block is built by stateBlockFromText. The root's serialOrder attribute and its PARAM
    // children are read whatever the root element is called.
    const auto block = stateBlockFromText (R"(<SOMETHING serialOrder="1,0"><PARAM id="b0_gain" value="6"/></SOMETHING>)");
    h->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (h->getSerialOrder(), "1,0");
    EXPECT_FLOAT_EQ (h.get ("b0_gain"), 6.0f);
}

// nested(2) gives "<PARAMS><a><a></a></a></PARAMS>", which is depth levels of a under the root.
juce::String nested (int depth)
{
    return "<PARAMS>" + juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth) + "</PARAMS>";
}

// Copies the given bytes as they are, with no header added.
juce::MemoryBlock rawBlock (std::initializer_list<unsigned char> bytes)
{
    return juce::MemoryBlock (std::data (bytes), bytes.size());
}

struct BlockCase
{
    const char* name;
    // Each block is built lazily, so every instance gets a fresh copy to load.
    std::function<juce::MemoryBlock()> make;
};

// Each of these must leave every parameter as it was and still restart the settle window.
const BlockCase refusedBlocks[] = {
    { "Empty", [] { return juce::MemoryBlock(); } },
    { "EightBytes", [] { return rawBlock ({ 'V', 'C', '2', '!', 0, 0, 0, 0 }); } },
    { "Garbage", [] { juce::MemoryBlock m (4096); juce::Random r (7); r.fillBitsRandomly (m.getData(), m.getSize()); return m; } },
    { "WrongMagic", [] { auto m = stateBlockFromText (R"(<PARAMS><PARAM id="b0_gain" value="9"/></PARAMS>)"); static_cast<char*> (m.getData())[0] = 'X'; return m; } },
    { "ZeroLength", [] { auto m = stateBlockFromText (R"(<PARAMS/>)"); std::fill_n (static_cast<char*> (m.getData()) + 4, 4, 0); return m; } },
    { "TopBitLength", [] { auto m = stateBlockFromText (R"(<PARAMS/>)"); static_cast<unsigned char*> (m.getData())[7] = 0x80; return m; } },
    { "Truncated", [] { auto m = stateBlockFromText (R"(<PARAMS><PARAM id="b0_gain" value="9"/></PARAMS>)"); m.setSize (30); return m; } },
    { "NotXml", [] { return stateBlockFromText ("this is no markup at all"); } },
    { "DeeplyNested", [] { return stateBlockFromText (nested (200000)); } },
    { "NestedPastTheLimit", [] { return stateBlockFromText (nested (maxStateNesting)); } },
    // A stray quote makes JUCE's parser leave the tag and read what follows as real elements.
    { "NestingBehindAStrayQuote", [] { return stateBlockFromText ("<PARAMS><a \"" + nested (5000)); } },
    { "EntityExpandingToElements", [] { return stateBlockFromText (R"(<!DOCTYPE PARAMS [<!ENTITY e "<a><a>">]><PARAMS>&e;</PARAMS>)"); } },
};

class RefusedBlock : public ::testing::TestWithParam<BlockCase>
{};

TEST_P (RefusedBlock, LeavesEveryParameterAsItWas)
{
    ProcessorHarness h;
    makeDistinct (h);
    // The harness advances once before the snapshot is taken, so the snapshot describes a
    // processor that has already run.
    h.tick();
    const auto before = allPlainValues (*h);
    const auto modBefore = h->getParameterState().state.getChildWithName ("GRANDMOD").createCopy();
    // A ValueTree copy shares the same underlying object, so the == check below proves the tree
    // object itself was kept, not just its contents.
    const auto stateObject = h->getParameterState().state;
    // Clearing the rebuild request first means a request seen afterwards must come from the
    // refused load.
    h->bandControl().clearRebuildRequest();
    // Moving the clock on 5000 ms keeps the expected deadline (clock + 1000) apart from any settle
    // deadline set earlier.
    h.clockMs += 5000;

    const auto block = GetParam().make();
    h->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (allPlainValues (*h), before);
    EXPECT_TRUE (h->getParameterState().state == stateObject) << "the tree was not replaced";
    EXPECT_EQ (h->getAssignments().size(), 2u) << "the model reloads from the unchanged tree";
    EXPECT_TRUE (h->getParameterState().state.getChildWithName ("GRANDMOD").isEquivalentTo (modBefore));
    EXPECT_EQ (h->bandControl().getSettleUntilMs(), h.clockMs + 1000);
    EXPECT_TRUE (h->bandControl().isRebuildRequested());
}

// Each instance is named after its BlockCase name.
INSTANTIATE_TEST_SUITE_P (Blocks, RefusedBlock, ::testing::ValuesIn (refusedBlocks),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (PluginState, NestingWithinTheLimitIsAccepted)
{
    ProcessorHarness h;
    // One level under maxStateNesting is accepted, while NestedPastTheLimit at exactly
    // maxStateNesting is refused. The restored tree's first child is an a element.
    const auto block = stateBlockFromText (nested (maxStateNesting - 1));
    h->setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (h->getParameterState().state.getChild (0).getType().toString(), "a");
}

TEST (PluginState, NonFiniteParameterValuesReturnToTheirDefaults)
{
    ProcessorHarness h;
    h.set ("b1_gain", 5.0f);
    h.set ("b1_q", 2.0f);
    h.set ("mix", 40.0f);
    h.set ("b1_freq", 500.0f);
    // nan, -nan and inf are not finite, and 1e300 is too large for a float. All four go to their
    // defaults rather than being clamped to the range, e.g. freq reads 1000, not 20000. The finite
    // b1_time of 3 is kept.
    const auto block = stateBlockFromText (
        R"(<PARAMS><PARAM id="b1_gain" value="nan"/><PARAM id="b1_q" value="-nan"/>)"
        R"(<PARAM id="mix" value="inf"/><PARAM id="b1_freq" value="1e300"/><PARAM id="b1_time" value="3"/></PARAMS>)");
    h->setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_FLOAT_EQ (h.get ("b1_gain"), 0.0f);
    EXPECT_FLOAT_EQ (h.get ("b1_q"), 1.0f);
    EXPECT_FLOAT_EQ (h.get ("mix"), 100.0f);
    EXPECT_FLOAT_EQ (h.get ("b1_freq"), 1000.0f);
    EXPECT_FLOAT_EQ (h.get ("b1_time"), 3.0f);
    for (const float v : allPlainValues (*h))
        ASSERT_TRUE (std::isfinite (v));
    for (auto* id : { "b1_gain", "b1_q", "mix", "b1_freq" })
        EXPECT_TRUE (std::isfinite (h->getParameterState().getRawParameterValue (id)->load())) << id;

    // And the audio stays finite.
    h->prepareToPlay (48000.0, 512);
    const auto out = h.run (sine (1000.0, 48000.0, 4800, 0.5f), 512);
    for (const auto& channel : out)
        for (const float v : channel)
            ASSERT_TRUE (std::isfinite (v));
}

// Only freq and time are watched. Band 3 is set to 500 Hz and 4 ms, so each resetBand (3) moves
// both back to their defaults and counts 2 changes, and five resets give 10. The five loads
// themselves add nothing to any band.
TEST (PluginState, RestoresAreNotCountedAsHostAutomation)
{
    ProcessorHarness a;
    for (int band = 0; band < numBands; ++band)
    {
        a.set (bandParamId (band, "freq"), 200.0f + 100.0f * (float) band);
        a.set (bandParamId (band, "time"), 1.0f + (float) band);
    }
    const auto block = savedState (*a);

    ProcessorHarness b;
    for (int load = 0; load < 5; ++load)
    {
        b->setStateInformation (block.getData(), (int) block.getSize());
        b->resetBand (3); // moves band 3 back, so every load changes it again
    }
    b->setStateInformation (block.getData(), (int) block.getSize());
    // Band 19 was set to 200 + 100 * 19 = 2100 Hz, so the last load did arrive.
    EXPECT_FLOAT_EQ (b.get ("b19_freq"), 2100.0f);
    for (int band = 0; band < numBands; ++band)
        EXPECT_EQ (b->bandControl().getAutomationCount (band), band == 3 ? 10 : 0) << "band " << band;
}

TEST (PluginState, HostAutomationIsCountedPerBandOutsideGestures)
{
    ProcessorHarness h;
    for (int i = 0; i < 3; ++i)
        h.set ("b2_time", (float) i + 1.0f);
    EXPECT_EQ (h->bandControl().getAutomationCount (2), 3);

    auto* freq = h->getParameterState().getParameter ("b2_freq");
    // Gestures are counted per band, so an open gesture on b2_freq also keeps the b2_time change
    // below from counting.
    freq->beginChangeGesture();
    h.set ("b2_time", 9.0f);
    h.set ("b2_freq", 900.0f);
    freq->endChangeGesture();
    EXPECT_EQ (h->bandControl().getAutomationCount (2), 3) << "changes inside a user gesture are not automation";
    EXPECT_EQ (h->bandControl().getAutomationCount (1), 0);

    h.set ("b2_gain", 3.0f);
    EXPECT_EQ (h->bandControl().getAutomationCount (2), 3) << "only freq and time are watched";
}

TEST (PluginState, UnbalancedGestureEndsNeverGoBelowZero)
{
    ProcessorHarness h;
    auto* time = h->getParameterState().getParameter ("b5_time");
    // Two ends with no begin clamp the count at 0. The single begin then makes it 1, the set
    // inside it is not counted, and the set after the end counts once.
    time->endChangeGesture();
    time->endChangeGesture();
    EXPECT_EQ (h->bandControl().getGestureCount (5), 0);
    time->beginChangeGesture();
    EXPECT_EQ (h->bandControl().getGestureCount (5), 1);
    h.set ("b5_time", 2.0f);
    EXPECT_EQ (h->bandControl().getAutomationCount (5), 0);
    time->endChangeGesture();
    h.set ("b5_time", 3.0f);
    EXPECT_EQ (h->bandControl().getAutomationCount (5), 1);
}

TEST (PluginState, SerialOrderGoesThroughTheUndoManager)
{
    ProcessorHarness h;
    EXPECT_TRUE (h->getSerialOrder().isEmpty());
    // The transaction marks the point undo returns to, where the serial order was still empty.
    h->beginUndoTransaction();
    h->setSerialOrder ("3,1,2");
    EXPECT_EQ (h->getSerialOrder(), "3,1,2");
    h->undo();
    EXPECT_TRUE (h->getSerialOrder().isEmpty());
}

TEST (PluginState, DisplayBufferStartsAtTheOldestSample)
{
    ProcessorHarness h;
    for (int i = 0; i < VeskEQProcessor::analyserSize; ++i)
        h->audioEngine().setAnalyserSample (i, (float) i);
    // A write position of analyserSize + 100 wraps to 100, the oldest sample. So copy[0] is 100,
    // copy[size - 100] is sample 0, and the last entry is 99.
    h->audioEngine().setAnalyserWritePos (VeskEQProcessor::analyserSize + 100);
    std::vector<float> copy ((size_t) VeskEQProcessor::analyserSize);
    h->copyDisplayBuffer (copy.data());
    EXPECT_EQ (copy[0], 100.0f);
    EXPECT_EQ (copy[(size_t) VeskEQProcessor::analyserSize - 100], 0.0f);
    EXPECT_EQ (copy.back(), 99.0f);
}

TEST (XmlNesting, ScanFollowsTheParser)
{
    struct Case
    {
        const char* text;
        int limit;
        bool within;
    };
    // The limit counts levels that hold children: a and b in "<a><b><c/></b></a>" make 2. Tags
    // inside quoted attributes, comments and CDATA are not counted. The last six are refused even
    // at a limit of 10: a stray quote, an unquoted attribute, a space after <, an unknown entity,
    // an oversized character reference and a DOCTYPE.
    const Case cases[] = {
        { "<a><b><c/></b></a>", 2, true },
        { "<a><b><c/></b></a>", 1, false },
        { R"(<a x="/>"><b y='</a>'></b></a>)", 2, true },
        { R"(<a x="/>"><b y='</a>'></b></a>)", 1, false },
        { "<a><!-- <b><c><d> --></a>", 1, true },
        { "<a><![CDATA[<b><c><d>]]></a>", 1, true },
        { "<?xml version=\"1.0\"?>\n<a>\r\n  <b></b>\n</a>", 2, true },
        { "<a>&amp;&lt;&#60;&#x3C;</a>", 1, true },
        { "<a/><b><c><d></d></c></b>", 1, true }, // the parser stops after the document element
        { "<a \"<b><c>", 10, false },
        { "<a b=c><d>", 10, false },
        { "< a>", 10, false },
        { "<a>&custom;</a>", 10, false },
        { "<a>&#12345678901234;</a>", 10, false },
        { "<!DOCTYPE a><a/>", 10, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isXmlNestingWithin (c.text, std::strlen (c.text), c.limit), c.within) << c.text;
}

// Counts the element itself, so a leaf is 1.
int treeDepth (const juce::XmlElement& e)
{
    int deepest = 0;
    for (auto* child : e.getChildIterator())
        deepest = std::max (deepest, treeDepth (*child));
    return deepest + 1;
}

TEST (XmlNesting, NeverUnderstatesWhatTheParserBuilds)
{
    // Random documents from pieces that confuse naive scans; wherever JUCE parses one, the scan's
    // verdict must cover the depth of the tree it built.
    const char* pieces[] = { "<a>",  "</a>", "<b/>", "<a x=\"", "\"",        "'",    "/>",        ">",   "&amp;", "&#62;",
                             "<!--", "-->",  "text", " ",       "<c y='1'>", "</c>", "<![CDATA[", "]]>", "=" };
    juce::Random random (12345);
    int parsed = 0;
    for (int doc = 0; doc < 20000; ++doc)
    {
        juce::String text ("<r>");
        const int count = 1 + random.nextInt (40);
        for (int i = 0; i < count; ++i)
            text << pieces[random.nextInt ((int) std::size (pieces))];
        text << "</r>";

        const auto xml = juce::parseXML (text);
        if (xml == nullptr)
            continue;
        ++parsed;
        // The root r holds the pieces. Subtracting 1 leaves the levels that held children, which
        // is what the scan's limit counts.
        const int depth = treeDepth (*xml) - 1; // levels that held children, as the scan counts them
        const auto utf8 = text.toStdString();
        // A limit one below the built depth must be refused, so the scan never passes a tree
        // deeper than its limit.
        ASSERT_FALSE (isXmlNestingWithin (utf8.data(), utf8.size(), depth - 1)) << text;
    }
    // At least 1000 of the 20000 documents must parse, so the check above is not run on almost
    // nothing.
    EXPECT_GT (parsed, 1000);
}
} // namespace
} // namespace vesk::test
