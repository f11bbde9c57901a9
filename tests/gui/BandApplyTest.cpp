/*
 * Tests that one knob edit spreads over the selected bands, and that a single band write lands on
 * its parameter's range. Each table case sets band parameters on a fresh processor harness, flags
 * the selected bands and a primary one, attaches a WriteCounter, calls applyToSelectedBands, then
 * checks the number of writes, that no gesture was sent, and each band's value afterwards. The
 * second test writes one value through writeBandParameter and reads it back from both the host
 * parameter and the processor.
 */
#include "support/ProcessorFixture.h"

#include "editor/eq/BandApply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace vesk
{
namespace
{
/** Counts host notifications of band parameters, so a test sees which bands were written. */
struct WriteCounter : juce::AudioProcessorParameter::Listener
{
    // Listens to every parameter of the processor, not only band ones, so any stray write also
    // shows in the count.
    explicit WriteCounter (VeskEQProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    // Detaches from the same parameters, so a change made after the counter is gone never reaches
    // it.
    ~WriteCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    void parameterValueChanged (int, float) override { ++writes; }
    // Counted apart from writes: the edit is expected to write without opening or closing a
    // gesture, so every case expects zero.
    void parameterGestureChanged (int, bool) override { ++gestures; }

    VeskEQProcessor& processor;
    int writes = 0;
    int gestures = 0;
};

struct BandSetup
{
    int band;
    // Parameter suffixes with plain values, set on the band before the edit.
    std::vector<std::pair<const char*, float>> values;
};

struct ApplyCase
{
    const char* name;
    std::vector<BandSetup> bands;
    std::vector<int> selected;
    // The band whose knob moved; -1 means none, and then nothing may be written.
    int primary;
    const char* suffix;
    BandApplyMode mode;
    // The primary knob moved from previousValue to newValue; the mode decides how the other bands
    // follow that move.
    double newValue, previousValue;
    std::map<int, float> expected; // band -> value of `suffix` after the edit
    // One notification per band written, since each edit touches a single suffix.
    int expectedWrites;
};

TEST (BandApply, OneKnobEditSpreadsOverTheSelectedBands)
{
    using M = BandApplyMode;
    // Worked ratio case: 200 / 100 = 2, so 300 Hz goes to 600 and 15000 to 30000, held at 20000;
    // for Q, 4 × 2 = 8 is held at 6 while 0.5 × 2 = 1. The range cases scale +1 ms by 20 / 5 to +4
    // ms.
    const std::vector<ApplyCase> cases {
        { "only the primary band: one write, the new value, whatever the mode",
          { { 3, { { "used", 1 }, { "gain", 2 } } } },
          { 3 },
          3,
          "gain",
          M::Additive,
          5.0,
          2.0,
          { { 3, 5.0f } },
          1 },
        { "added difference: a band at +14 dB follows +3 dB to +17",
          { { 0, { { "used", 1 } } }, { 1, { { "used", 1 }, { "gain", 14 } } } },
          { 0, 1 },
          0,
          "gain",
          M::Additive,
          3.0,
          0.0,
          { { 0, 3.0f }, { 1, 17.0f } },
          2 },
        { "added difference: a band at +20 dB follows a +0.1 dB nudge",
          { { 0, { { "used", 1 }, { "gain", 1 } } }, { 1, { { "used", 1 }, { "gain", 20 } } } },
          { 0, 1 },
          0,
          "gain",
          M::Additive,
          1.1,
          1.0,
          { { 0, 1.1f }, { 1, 20.1f } },
          2 },
        { "added difference stops at the gain parameter's own limit",
          { { 0, { { "used", 1 } } }, { 1, { { "used", 1 }, { "gain", -28 } } } },
          { 0, 1 },
          0,
          "gain",
          M::Additive,
          -6.0,
          0.0,
          { { 0, -6.0f }, { 1, -30.0f } },
          2 },
        { "frequency ratio from the other band's own frequency, held to 20 kHz",
          { { 0, { { "used", 1 }, { "freq", 100 } } },
            { 1, { { "used", 1 }, { "freq", 300 } } },
            { 2, { { "used", 1 }, { "freq", 15000 } } } },
          { 0, 1, 2 },
          0,
          "freq",
          M::Ratio,
          200.0,
          100.0,
          { { 0, 200.0f }, { 1, 600.0f }, { 2, 20000.0f } },
          3 },
        { "Q ratio from the other band's own Q, held to 0.3 .. 6",
          { { 4, { { "used", 1 }, { "q", 1 } } }, { 5, { { "used", 1 }, { "q", 4 } } }, { 6, { { "used", 1 }, { "q", 0.5f } } } },
          { 4, 5, 6 },
          4,
          "q",
          M::Ratio,
          2.0,
          1.0,
          { { 4, 2.0f }, { 5, 6.0f }, { 6, 1.0f } },
          3 },
        { "a previous value of zero divides by 0.000001: the others land on their limits",
          { { 0, { { "used", 1 } } }, { 1, { { "used", 1 }, { "freq", 500 } } } },
          { 0, 1 },
          0,
          "freq",
          M::Ratio,
          40.0,
          0.0,
          { { 0, 40.0f }, { 1, 20000.0f } },
          2 },
        { "time scaled from a 5 ms range to a 20 ms one: +1 ms moves the other +4 ms",
          { { 0, { { "used", 1 }, { "range", 0 } } }, { 1, { { "used", 1 }, { "range", 2 } } } },
          { 0, 1 },
          0,
          "time",
          M::RangeRelative,
          1.0,
          0.0,
          { { 0, 1.0f }, { 1, 4.0f } },
          2 },
        { "time scaled: +5 ms at range 5 takes the other to +20 ms and no further",
          { { 0, { { "used", 1 }, { "range", 0 } } }, { 1, { { "used", 1 }, { "range", 2 }, { "time", 3 } } } },
          { 0, 1 },
          0,
          "time",
          M::RangeRelative,
          5.0,
          0.0,
          { { 0, 5.0f }, { 1, 20.0f } },
          2 },
        { "same value: aux edits give every selected band the new value; unselected bands keep theirs",
          { { 0, { { "used", 1 }, { "aux1", 0.2f } } },
            { 1, { { "used", 1 }, { "aux1", 0.9f } } },
            { 2, { { "used", 1 }, { "aux1", 0.4f } } } },
          { 0, 1 },
          1,
          "aux1",
          M::Absolute,
          0.6,
          0.9,
          { { 0, 0.6f }, { 1, 0.6f }, { 2, 0.4f } },
          2 },
        { "a flagged slot that is not in use is written like any other",
          { { 0, { { "used", 1 } } } },
          { 0, 7 },
          0,
          "fb",
          M::Absolute,
          0.5,
          0.0,
          { { 0, 0.5f }, { 7, 0.5f } },
          2 },
        { "no primary band: nothing is written",
          { { 0, { { "used", 1 }, { "gain", 4 } } }, { 1, { { "used", 1 }, { "gain", 5 } } } },
          { 0, 1 },
          -1,
          "gain",
          M::Additive,
          9.0,
          0.0,
          { { 0, 4.0f }, { 1, 5.0f } },
          0 },
        { "an unknown suffix is skipped", { { 0, { { "used", 1 } } } }, { 0 }, 0, "nothing", M::Absolute, 1.0, 0.0, {}, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        test::ProcessorHarness h;
        for (const auto& setup : c.bands)
            for (const auto& [suffix, value] : setup.values)
                h.set (bandParamId (setup.band, suffix), value);

        Selection selection;
        // Flags are indexed by band, so a band never set up, like band 7 in one case, can still be
        // selected.
        for (int b : c.selected)
            selection.selected[(size_t) b] = true;
        selection.primary = c.primary;

        // Built after the setup writes, so only the edit's own notifications are counted.
        WriteCounter counter (*h);
        applyToSelectedBands (*h, selection, c.suffix, c.mode, c.newValue, c.previousValue);

        EXPECT_EQ (counter.writes, c.expectedWrites);
        EXPECT_EQ (counter.gestures, 0);
        for (const auto& [band, value] : c.expected)
        {
            // An absolute floor of 0.011 covers small values and 0.01 dB steps; large ones like
            // 20000 Hz get a relative 1e-4, here 2 Hz.
            const float tolerance = std::max (0.011f, std::abs (value) * 1.0e-4f);
            EXPECT_NEAR (h.get (bandParamId (band, c.suffix)), value, tolerance) << "band " << band;
        }
    }
}

TEST (BandApply, WriteSnapsToTheParameterRange)
{
    struct Case
    {
        const char* suffix;
        float value, expected;
    };
    // Covers clamping (41 dB to 30), snapping onto the 0.01 dB step (3.004 to 3), the Q floor, and
    // a choice written by index, where 14 lands on the last index, 10.
    const Case cases[] {
        { "gain", 41.0f, 30.0f }, // clamped to the range's end
        { "gain", 3.004f, 3.0f }, // onto the 0.01 dB interval
        { "q", 0.1f, 0.3f },       { "shape", 9.0f, 9.0f }, // a choice by its index
        { "shape", 14.0f, 10.0f }, { "freq", 250.0f, 250.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.suffix) + " " + juce::String (c.value));
        test::ProcessorHarness h;
        // Band 2 on a fresh harness, so each case starts from default values.
        writeBandParameter (*h, 2, c.suffix, c.value);
        EXPECT_NEAR (h.get (bandParamId (2, c.suffix)), c.expected, 0.002f);
        // The processor's own band store must agree with the host parameter, showing the write
        // reached both.
        EXPECT_NEAR (h->getBandParam (2, c.suffix), c.expected, 0.002f);
    }
}
} // namespace
} // namespace vesk
