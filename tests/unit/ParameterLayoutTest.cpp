/*
 * Checks the parameter layout a freshly built processor gives a host. It checks the count, the
 * band-major order, ids, display names and version hints. It checks each parameter's range, skew,
 * default and number of choices. It checks the slot orders BandParameterIds gives listeners and
 * resets, and how getBandParam and resetBand read and restore band values. Each test builds its
 * own ProcessorHarness, so no state passes between tests.
 */
#include "support/ProcessorFixture.h"

namespace vesk
{
using test::ProcessorHarness;

TEST (ParameterLayout, HostSeesAllParametersInBandMajorOrder)
{
    ProcessorHarness h;
    const auto& params = h->getParameters();
    // 395 is 20 bands of 19 parameters (380, since b1_used sits at index 19) plus the 15 global
    // parameters from outGain at 380 to bandsSerial at 394.
    ASSERT_EQ (params.size(), 395);

    struct Row
    {
        int index;
        const char* id;
        const char* name;
    };
    // A band parameter's host index is band * 19 + its offset within the band: b12_gain is 12 * 19
    // + 3 = 231, and b19_rangeHz is 19 * 19 + 18 = 379. In host order fb comes before rangeHz, at
    // offsets 17 and 18, although suffixes holds them the other way round.
    const Row rows[] = {
        { 0, "b0_used", "Band 1 used" },
        { 2, "b0_freq", "Band 1 freq" },
        { 4, "b0_q", "Band 1 Q" },
        { 17, "b0_fb", "Band 1 vesk feedback" },
        { 18, "b0_rangeHz", "Band 1 custom vesk value" },
        { 19, "b1_used", "Band 2 used" },
        { 12 * 19 + 3, "b12_gain", "Band 13 gain" },
        { 379, "b19_rangeHz", "Band 20 custom vesk value" },
        { 380, "outGain", "Output gain" },
        { 384, "bypassAll", "Bypass" },
        { 390, "macro1", "Macro 1" },
        { 393, "macro4", "Macro 4" },
        { 394, "bandsSerial", "Serial bands" },
    };
    for (const auto& r : rows)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[r.index]);
        ASSERT_NE (p, nullptr) << r.index;
        EXPECT_EQ (p->getParameterID(), juce::String (r.id)) << r.index;
        // Asking for up to 100 characters keeps the full name from being shortened. Names count
        // bands from 1 while ids count from 0.
        EXPECT_EQ (p->getName (100), juce::String (r.name)) << r.index;
        EXPECT_EQ (p->getVersionHint(), 1) << r.id;
    }
    // Ids join "b", the zero-based band index, an underscore and the suffix, so band 12 with
    // "gain" gives "b12_gain".
    EXPECT_EQ (bandParamId (12, "gain"), "b12_gain");
}

TEST (ParameterLayout, RangesDefaultsAndChoicesMatchTheTable)
{
    ProcessorHarness h;
    struct Row
    {
        const char* id;
        // A skew of 1 is linear, and JUCE gives more of the control's travel to the low end when
        // skew is below 1. An interval of 0 means the value is continuous.
        float start, end, interval, skew, def;
        // Zero means the row does not require a choice parameter. A nonzero count matches a range
        // of 0 to count - 1 in steps of 1, e.g. shape 0..10 with 11 choices.
        int choices;
    };
    const Row rows[] = {
        { "b3_used", 0, 1, 1, 1, 0, 0 },
        { "b3_on", 0, 1, 1, 1, 1, 0 },
        { "b3_freq", 20, 20000, 0, 0.25f, 1000, 0 },
        { "b3_gain", -30, 30, 0.01f, 1, 0, 0 },
        { "b3_q", 0.3f, 6, 0, 0.5f, 1, 0 },
        { "b3_time", -1000, 1000, 0.01f, 1, 0, 0 },
        { "b3_shape", 0, 10, 1, 1, 0, 11 },
        { "b3_range", 0, 4, 1, 1, 2, 5 },
        { "b3_rangeMs", 1, 1000, 0.1f, 0.3f, 5, 0 },
        { "b3_lfoWave", 0, 4, 1, 1, 0, 5 },
        { "b3_lfoRate", 0.02f, 8, 0, 0.4f, 0.25f, 0 },
        { "b3_lfoDepth", 0, 1, 0.001f, 1, 0, 0 },
        { "b3_aux1", 0, 1, 0.001f, 1, 0, 0 },
        { "b3_aux2", 0, 1, 0.001f, 1, 0.5f, 0 },
        { "b3_veskMode", 0, 4, 1, 1, 0, 5 },
        { "b3_parallel", 0, 1, 1, 1, 0, 0 },
        { "b3_smoothVesk", 0, 1, 1, 1, 1, 0 },
        { "b3_fb", 0, 0.98f, 0.001f, 1, 0, 0 },
        { "b3_rangeHz", 1, 20000, 0.1f, 0.3f, 50, 0 },
        { "outGain", -12, 12, 0.01f, 1, 0, 0 },
        { "inGain", -12, 12, 0.01f, 1, 0, 0 },
        { "agc", 0, 1, 1, 1, 0, 0 },
        { "polarity", 0, 1, 1, 1, 0, 0 },
        { "bypassAll", 0, 1, 1, 1, 0, 0 },
        { "clipOn", 0, 1, 1, 1, 0, 0 },
        { "clipMode", 0, 1, 1, 1, 0, 2 },
        { "zeroLat", 0, 1, 1, 1, 0, 0 },
        { "linPhase", 0, 1, 1, 1, 1, 0 },
        { "mix", 0, 100, 0.1f, 1, 100, 0 },
        { "macro3", 0, 1, 0.001f, 1, 0, 0 },
        { "bandsSerial", 0, 1, 1, 1, 0, 0 },
    };
    for (const auto& r : rows)
    {
        auto* p = h->getParameterState().getParameter (r.id);
        ASSERT_NE (p, nullptr) << r.id;
        const auto& range = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, r.start) << r.id;
        EXPECT_FLOAT_EQ (range.end, r.end) << r.id;
        EXPECT_FLOAT_EQ (range.interval, r.interval) << r.id;
        EXPECT_NEAR (range.skew, r.skew, 1e-6) << r.id;
        // The default is compared in plain units by converting the normalised default back through
        // the range.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), r.def) << r.id;
        // The raw atomic value the processor reads must already hold that default before anything
        // is set.
        EXPECT_FLOAT_EQ (h->getParameterState().getRawParameterValue (r.id)->load(), r.def) << r.id;
        if (r.choices > 0)
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (p);
            ASSERT_NE (choice, nullptr) << r.id;
            EXPECT_EQ (choice->choices.size(), r.choices) << r.id;
        }
    }

    // Choice indexes count from 0, so choices[7] is the eighth shape.
    auto* shape = dynamic_cast<juce::AudioParameterChoice*> (h->getParameterState().getParameter ("b0_shape"));
    EXPECT_EQ (shape->choices[7], "Runaway Res");
    auto* range = dynamic_cast<juce::AudioParameterChoice*> (h->getParameterState().getParameter ("b0_range"));
    EXPECT_EQ (range->choices[2], "+/- 20 ms");
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (h->getParameterState().getParameter ("b0_veskMode"));
    EXPECT_EQ (mode->choices[1], "Freq Shift");
}

TEST (ParameterLayout, SlotListenerAndResetOrders)
{
    using namespace BandParameterIds;
    // Slots index suffixes, whose order differs from the host order for rangeHz and fb.
    EXPECT_STREQ (suffixes[17], "rangeHz");
    EXPECT_STREQ (suffixes[18], "fb");

    // The listener order covers all 19 slots. The reset order leaves out used and fb, so resetting
    // a band keeps whether it is in use and its feedback.
    juce::StringArray listener, reset;
    for (int slot : bandListenerOrder())
        listener.add (suffixes[(size_t) slot]);
    for (int slot : bandResetOrder())
        reset.add (suffixes[(size_t) slot]);
    EXPECT_EQ (listener.joinIntoString (","),
               "used,on,freq,gain,q,time,shape,range,rangeMs,lfoWave,lfoRate,lfoDepth,aux1,aux2,veskMode,parallel,"
               "rangeHz,smoothVesk,fb");
    EXPECT_EQ (reset.joinIntoString (","),
               "on,freq,gain,q,time,shape,range,rangeMs,lfoWave,lfoRate,lfoDepth,aux1,aux2,veskMode,parallel,"
               "rangeHz,smoothVesk");
}

TEST (ParameterLayout, BandParamReadsRawValuesAndResetKeepsUsedAndFeedback)
{
    ProcessorHarness h;
    // h.set takes plain values, not normalised ones.
    h.set ("b5_used", 1.0f);
    h.set ("b5_freq", 250.0f);
    h.set ("b5_range", 4.0f);
    h.set ("b5_smoothVesk", 0.0f);
    h.set ("b5_fb", 0.5f);
    h.set ("b5_rangeHz", 777.0f);

    EXPECT_NEAR (h->getBandParam (5, "freq"), 250.0f, 0.01f);
    EXPECT_NEAR (h->getBandParam (5, "rangeHz"), 777.0f, 0.05f);
    EXPECT_EQ (h->getBandParam (5, "nonsense"), 1.0f) << "an unknown suffix reads the band's used flag";
    // Band 4 was never set, so it still reads its default of 1000 Hz exactly.
    EXPECT_FLOAT_EQ (h->getBandParam (4, "freq"), 1000.0f);

    // Only the reset-order slots return to their defaults: range 2, smoothVesk 1 and rangeHz 50.
    // The fb of 0.5 and the used flag of 1 stay as they were set.
    h->resetBand (5);
    EXPECT_NEAR (h->getBandParam (5, "freq"), 1000.0f, 0.01f);
    EXPECT_EQ (h->getBandParam (5, "range"), 2.0f);
    EXPECT_EQ (h->getBandParam (5, "smoothVesk"), 1.0f);
    EXPECT_NEAR (h->getBandParam (5, "rangeHz"), 50.0f, 0.05f);
    EXPECT_NEAR (h->getBandParam (5, "fb"), 0.5f, 1e-6f);
    EXPECT_EQ (h->getBandParam (5, "used"), 1.0f);
}
} // namespace vesk
