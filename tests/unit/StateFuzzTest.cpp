// State blocks as a damaged project file, a buggy host or a hostile preset could hand them over:
// random bytes, truncations and byte- and text-level mutations of valid blocks. A block the
// processor refuses changes nothing; one it takes leaves every value in range; a valid block
// saves back byte for byte. Thousands of blocks by default; VESK_FUZZ_ITERATIONS sets another count.
#include "processor/ModulationSources.h"
#include "support/EngineScene.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace vesk
{
namespace
{
using test::ProcessorHarness;

constexpr int headerSize = 8; // magic and text length

int iterations()
{
    const char* text = std::getenv ("VESK_FUZZ_ITERATIONS");
    return text != nullptr && std::atoi (text) > 0 ? std::atoi (text) : 3000;
}

juce::MemoryBlock savedState (VeskEQProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (VeskEQProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** The modulation model as a reader outside the state tree sees it. */
struct ModelView
{
    std::vector<ModAssignment> assignments;
    std::vector<float> lfoValues, followerValues;
    std::vector<juce::String> lfoPoints;

    explicit ModelView (VeskEQProcessor& p) : assignments (p.getAssignments())
    {
        for (int i = 0; i < numGrandLfos; ++i)
        {
            const auto& lfo = p.modulationModel().grandLfo (i);
            lfoValues.insert (lfoValues.end(),
                              { (float) lfo.wave.load(), lfo.rate.load(), (float) lfo.sync.load(), (float) lfo.feel.load() });
            for (const auto& v : lfo.table)
                lfoValues.push_back (v.load());
            lfoPoints.push_back (p.getLfoPoints (i));
        }
        for (int i = 0; i < numEnvFollowers; ++i)
        {
            const auto& f = p.modulationModel().follower (i);
            followerValues.insert (followerValues.end(), { f.attack.load(), f.release.load(), (float) f.mode.load(),
                                                           f.sidechain.load() ? 1.0f : 0.0f });
        }
    }

    bool operator== (const ModelView& o) const
    {
        const auto same = [] (const ModAssignment& a, const ModAssignment& b)
        {
            return a.source == b.source && a.target == b.target && a.depth == b.depth && a.auxSource == b.auxSource
                   && a.auxAmount == b.auxAmount;
        };
        return std::equal (assignments.begin(), assignments.end(), o.assignments.begin(), o.assignments.end(), same)
               && lfoValues == o.lfoValues && followerValues == o.followerValues && lfoPoints == o.lfoPoints;
    }

    /** The first value outside what the model may hold, or an empty string. */
    juce::String firstOutOfRange() const
    {
        const auto within = [] (float v, float lo, float hi) { return std::isfinite (v) && v >= lo && v <= hi; };
        for (const auto& a : assignments)
            if (a.source < 0 || a.source >= numModSources || a.target.isEmpty() || ! within (a.depth, -1.0f, 1.0f)
                || a.auxSource < -1 || a.auxSource >= numModSources || ! within (a.auxAmount, -1.0f, 1.0f))
                return "assignment " + juce::String (a.source) + " -> " + a.target;
        for (size_t i = 0; i < lfoValues.size(); i += 4 + customWaveSize)
        {
            if (! within (lfoValues[i], 0.0f, (float) LfoWave::custom) || ! within (lfoValues[i + 1], 0.02f, 20.0f)
                || ! within (lfoValues[i + 2], 0.0f, (float) syncBeatsPerCycle.size()) || ! within (lfoValues[i + 3], 0.0f, 2.0f))
                return "LFO settings";
            for (size_t k = 0; k < (size_t) customWaveSize; ++k)
                if (! within (lfoValues[i + 4 + k], 0.0f, 1.0f))
                    return "LFO table";
        }
        for (size_t i = 0; i < followerValues.size(); i += 4)
            if (! within (followerValues[i], 0.001f, 1.0f) || ! within (followerValues[i + 1], 0.05f, 5.0f)
                || ! within (followerValues[i + 2], 0.0f, 1.0f))
                return "envelope follower";
        return {};
    }
};

/** Valid states to mutate: the defaults, and one with bands, assignments, sources and editor
    properties away from their defaults. */
std::vector<juce::MemoryBlock> validStates()
{
    std::vector<juce::MemoryBlock> states;
    ProcessorHarness h;
    states.push_back (savedState (*h));

    juce::Random r (4);
    test::putBandsOnEveryEngine (h, r);
    h.set ("outGain", -3.5f);
    h.set ("mix", 62.0f);
    h.set ("macro2", 0.4f);
    h->getParameterState().state.setProperty ("skinIdx", 1, nullptr);
    h->setSerialOrder ("3,1,19,0");
    h->addAssignment (0, "b2_gain", 0.4f);
    h->addAssignment (10, "mix", -0.3f);
    h->addAssignment (1, "macro3", 0.8f);
    h->addAssignment (6, "b7_time", -0.25f);
    h->setAssignmentAux (1, 6, 0.5f);
    h->setLfoRate (2, 3.5f);
    h->setLfoWave (3, LfoWave::custom);
    h->setLfoSync (1, 6);
    h->setLfoSyncFeel (1, 2);
    h->setLfoPoints (4, "0,0.2,0;1,0.8,0.5");
    h->setEnvAttack (0, 0.3f);
    h->setEnvRelease (1, 1.25f);
    h->setEnvMode (2, 1);
    h->setEnvSidechain (2, true);
    states.push_back (savedState (*h));
    return states;
}

juce::MemoryBlock randomBytes (juce::Random& r)
{
    juce::MemoryBlock block ((size_t) r.nextInt (700));
    r.fillBitsRandomly (block.getData(), block.getSize());
    if (block.getSize() >= headerSize && r.nextBool())
    {
        // A real header in front of noise, so the text itself gets read.
        auto* bytes = static_cast<char*> (block.getData());
        const std::uint32_t magic = 0x21324356,
                            length = (std::uint32_t) (r.nextBool() ? block.getSize() - headerSize : r.nextInt());
        for (int i = 0; i < 4; ++i)
        {
            bytes[i] = (char) (magic >> (8 * i));
            bytes[4 + i] = (char) (length >> (8 * i));
        }
    }
    return block;
}

juce::MemoryBlock truncated (const juce::MemoryBlock& valid, juce::Random& r)
{
    return juce::MemoryBlock (valid.getData(), (size_t) r.nextInt ((int) valid.getSize()));
}

juce::MemoryBlock bytesMutated (const juce::MemoryBlock& valid, juce::Random& r)
{
    juce::MemoryBlock block (valid);
    auto* bytes = static_cast<unsigned char*> (block.getData());
    for (int k = 1 + r.nextInt (8); --k >= 0;)
    {
        // Mostly inside the text, sometimes in the header.
        const int at = r.nextInt (8) == 0 ? r.nextInt (headerSize) : r.nextInt ((int) block.getSize());
        bytes[at] = r.nextBool() ? (unsigned char) r.nextInt (256) : (unsigned char) (bytes[at] ^ (1u << r.nextInt (8)));
    }
    return block;
}

/** Edits of the XML text that keep it parseable more often than random bytes do: odd numbers,
    markup characters, cut or repeated stretches. */
juce::MemoryBlock textMutated (const juce::MemoryBlock& valid, juce::Random& r)
{
    auto text =
        juce::String::fromUTF8 (static_cast<const char*> (valid.getData()) + headerSize, (int) valid.getSize() - headerSize);
    static const char* const numbers[] = { "nan",  "inf",         "-inf",        "1e39", "-1e39", "1e308", "-0", "",    "12abc",
                                           "0x10", "99999999999", "-2147483649", "0.5",  "3",     "-1",    "20", "1000" };
    static const char* const inserts[] = { "<",           ">",        "\"",    "&",    "/",
                                           "=",           " ",        "&amp;", "<x/>", "<ASSIGN lfo=\"3\" param=\"b1_gain\"/>",
                                           "<GRANDMOD/>", "\xc3\xa9", "\xff" };
    for (int k = 1 + r.nextInt (4); --k >= 0;)
    {
        const int at = r.nextInt (std::max (1, text.length()));
        switch (r.nextInt (4))
        {
            case 0:
            {
                // Replace the quoted value at or after `at`.
                const int open = text.indexOfChar (at, '"');
                const int close = open >= 0 ? text.indexOfChar (open + 1, '"') : -1;
                if (close > open)
                    text = text.substring (0, open + 1) + numbers[r.nextInt ((int) std::size (numbers))] + text.substring (close);
                break;
            }
            case 1: text = text.substring (0, at) + inserts[r.nextInt ((int) std::size (inserts))] + text.substring (at); break;
            case 2: text = text.substring (0, at) + text.substring (at + 1 + r.nextInt (40)); break;
            default: text = text.substring (0, at) + text.substring (at, at + r.nextInt (200)) + text.substring (at); break;
        }
    }
    return test::stateBlockFromText (text);
}
} // namespace

TEST (StateFuzz, DamagedBlocksAreRefusedWholeOrTakenInRange)
{
    const auto valid = validStates();
    ProcessorHarness h;
    juce::Random r (77);
    const int count = iterations();
    int refused = 0, accepted = 0, failures = 0;

    for (int i = 0; i < count && failures < 5; ++i)
    {
        const auto& base = valid[(size_t) r.nextInt ((int) valid.size())];
        juce::MemoryBlock block;
        switch (r.nextInt (4))
        {
            case 0: block = randomBytes (r); break;
            case 1: block = truncated (base, r); break;
            case 2: block = bytesMutated (base, r); break;
            default: block = textMutated (base, r); break;
        }

        // Start from a known, busy state every time.
        restore (*h, valid.back());
        const auto before = test::allPlainValues (*h);
        const ModelView modelBefore (*h);
        const auto treeBefore = h->getParameterState().state;

        restore (*h, block);

        const bool parses = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()) != nullptr;
        const bool replaced = h->getParameterState().state != treeBefore;
        const auto fail = [&] (const juce::String& what)
        {
            ++failures;
            ADD_FAILURE() << what << " (iteration " << i << ", " << block.getSize() << " bytes: "
                          << juce::String::fromUTF8 ((const char*) block.getData(), (int) std::min<size_t> (block.getSize(), 400))
                          << ")";
        };

        if (! parses && replaced)
            fail ("a block that does not parse replaced the state");
        if (! replaced)
        {
            ++refused;
            if (test::allPlainValues (*h) != before)
                fail ("a refused block changed a parameter");
            if (! (ModelView (*h) == modelBefore))
                fail ("a refused block changed the modulation model");
            continue;
        }

        ++accepted;
        if (const auto bad = test::firstParameterOutOfRange (*h); bad.isNotEmpty())
            fail ("parameter out of range: " + bad);
        if (const auto bad = ModelView (*h).firstOutOfRange(); bad.isNotEmpty())
            fail ("modulation out of range: " + bad);

        // What the processor saves after taking a block is a valid state, so it comes back byte
        // for byte. (The first save need not restore exactly what the damaged block gave: JUCE's
        // parser is lenient, with duplicate attributes for one.)
        restore (*h, savedState (*h));
        const auto normalised = savedState (*h);
        const auto taken = test::allPlainValues (*h);
        const ModelView modelTaken (*h);
        restore (*h, normalised);
        if (savedState (*h) != normalised || test::allPlainValues (*h) != taken || ! (ModelView (*h) == modelTaken))
            fail ("a saved state does not come back as it was saved");
    }

    EXPECT_EQ (failures, 0);
    // Both outcomes must have been exercised for the run to say anything.
    EXPECT_GT (refused, count / 10);
    EXPECT_GT (accepted, count / 20);
    std::cout << "[ StateFuzz ] " << count << " blocks: " << refused << " refused, " << accepted << " accepted\n";
}

TEST (StateFuzz, ValidBlocksSaveBackByteForByte)
{
    for (const auto& block : validStates())
    {
        ProcessorHarness fresh;
        restore (*fresh, block);
        EXPECT_EQ (savedState (*fresh), block);
        EXPECT_TRUE (ModelView (*fresh).firstOutOfRange().isEmpty());
    }
}
// The fuzzing above found this: the text of a state block was taken as UTF-8 without being
// checked, and JUCE's tokenizer, which splits an LFO's table and the serial order, copied a
// negative length when a lone UTF-8 continuation byte stood in the list (a corrupted heap in a
// release build). Such a block is refused whole.
TEST (StateFuzz, StrayUtf8ByteInAListProperty)
{
    for (const char* text : { "<PARAMS><GRANDMOD table1=\"0.7357,0.7778\xac"
                              "0.8172,0.8536\"/></PARAMS>",
                              "<PARAMS serialOrder=\"3,1\xac"
                              "19,0\"/>" })
    {
        SCOPED_TRACE (text);
        ProcessorHarness h;
        // Written byte by byte: a juce::String cannot hold the broken text.
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) std::strlen (text));
        out.write (text, std::strlen (text));
        const auto block = out.getMemoryBlock();
        const auto before = savedState (*h);
        h->setStateInformation (block.getData(), (int) block.getSize());
        h.tick();
        EXPECT_EQ (savedState (*h), before);
        EXPECT_EQ (test::firstParameterOutOfRange (*h), juce::String());
    }
}
} // namespace vesk
