/*
 * Checks the text conversions of band and global values. The first two tests call the free
 * functions directly: the formatters must give the exact strings shown, and textToValue must read
 * typed strings back for each kind and mode. The last two tests build a ProcessorHarness and go
 * through each parameter's normalised value, as a host would. They set band modes and shapes
 * first, because a band's time text follows its mode. A text that can't be read leaves the
 * parameter where it was.
 */
#include "processor/ValueText.h"
#include "support/ProcessorFixture.h"

#include <optional>

namespace vesk
{
using test::ProcessorHarness;

TEST (ValueText, EditorTextsOfFrequencyGainQAndTimeByMode)
{
    struct Row
    {
        juce::String text, expected;
    };
    // Negative zero prints without a minus sign ("0.0 dB", "+0.00 ms"). Under fft and transient,
    // formatTime writes the fraction as a whole percent (0.45 becomes "45 %").
    const Row rows[] = {
        { formatFrequency (440.0), "440 Hz" },
        { formatFrequency (440.5), "440.5 Hz" },
        { formatFrequency (62.5), "62.5 Hz" },
        { formatFrequency (999.9999390), "1.00 kHz" },
        { formatFrequency (999.99), "999.99 Hz" },
        { formatFrequency (1000.0), "1.00 kHz" },
        { formatFrequency (1234.5), "1.23 kHz" },
        { formatFrequency (20000.0), "20.00 kHz" },
        { formatGain (3.0), "3.0 dB" },
        { formatGain (-3.0), "-3.0 dB" },
        { formatGain (-0.0), "0.0 dB" },
        { formatQ (0.707), "0.71" },
        { formatQ (6.0), "6.00" },
        { formatTime (1.5, VeskMode::time), "+1.50 ms" },
        { formatTime (-2.25, VeskMode::time), "-2.25 ms" },
        { formatTime (0.0, VeskMode::time), "+0.00 ms" },
        { formatTime (-0.0, VeskMode::time), "+0.00 ms" },
        { formatTime (-12.0, VeskMode::freqShift), "-12.0 Hz" },
        { formatTime (0.1, VeskMode::shep), "+0.10 c/s" },
        { formatTime (0.45, VeskMode::fft), "45 %" },
        { formatTime (-0.5, VeskMode::transient), "-50 %" },
        { formatWholePercent (80.0), "80 %" },
        { formatWholePercent (0.29f * 100.0), "29 %" },
        { formatRangeValue (5.0), "5.0" },
        { formatRangeValue (250.0), "250" },
    };
    for (const auto& r : rows)
        EXPECT_EQ (r.text, r.expected);
}

TEST (ValueText, TypedTextsReadBackInEveryUnitTheTextUses)
{
    struct Row
    {
        ValueTextKind kind;
        int mode;
        const char* text;
        // An empty optional marks text that must not parse, such as a unit belonging to another
        // kind.
        std::optional<double> expected;
    };
    // Units match in any case ("KHZ"), spaces around the text are ignored, a bare number is read
    // in the kind's main unit, and "k" multiplies by 1000. The percent kinds differ: time in fft
    // reads "45 %" as 0.45, percent keeps "50" as 50, and rangeValue in shep reads "0.4 c/s" as
    // 40.
    const Row rows[] = {
        { ValueTextKind::frequency, 0, "1k", 1000.0 },
        { ValueTextKind::frequency, 0, "1 kHz", 1000.0 },
        { ValueTextKind::frequency, 0, "1.23 KHZ", 1230.0 },
        { ValueTextKind::frequency, 0, "1000", 1000.0 },
        { ValueTextKind::frequency, 0, " 440.5 Hz ", 440.5 },
        { ValueTextKind::frequency, 0, "440 dB", std::nullopt },
        { ValueTextKind::gain, 0, "-3 dB", -3.0 },
        { ValueTextKind::gain, 0, "+2.5dB", 2.5 },
        { ValueTextKind::gain, 0, ".5", 0.5 },
        { ValueTextKind::q, 0, "0.71", 0.71 },
        { ValueTextKind::q, 0, "0.71 Hz", std::nullopt },
        { ValueTextKind::time, VeskMode::time, "+1.50 ms", 1.5 },
        { ValueTextKind::time, VeskMode::time, "-7", -7.0 },
        { ValueTextKind::time, VeskMode::freqShift, "-12.0 Hz", -12.0 },
        { ValueTextKind::time, VeskMode::freqShift, "-12 ms", std::nullopt },
        { ValueTextKind::time, VeskMode::shep, "+0.10 c/s", 0.1 },
        { ValueTextKind::time, VeskMode::fft, "45 %", 0.45 },
        { ValueTextKind::time, VeskMode::transient, "-50", -0.5 },
        { ValueTextKind::wholePercent, 0, "80 %", 0.8 },
        { ValueTextKind::percent, 0, "50", 50.0 },
        { ValueTextKind::rangeValue, VeskMode::shep, "0.4 c/s", 40.0 },
        { ValueTextKind::rangeValue, VeskMode::freqShift, "300 Hz", 300.0 },
        { ValueTextKind::fraction, 0, "", std::nullopt },
        { ValueTextKind::fraction, 0, "abc", std::nullopt },
        { ValueTextKind::fraction, 0, "-", std::nullopt },
    };
    for (const auto& r : rows)
    {
        const auto value = textToValue (r.kind, r.text, r.mode);
        // Parse and failure must agree before the value is compared, so an empty optional is never
        // dereferenced.
        ASSERT_EQ (value.has_value(), r.expected.has_value()) << r.text;
        if (value.has_value())
            EXPECT_NEAR (*value, *r.expected, 1e-9) << r.text;
    }
}

// The processor's own parameters as a host sees them: every value has our text, and the text
// reads back as the value it came from.
TEST (ValueText, ParametersShowAndTakeTheirOwnTexts)
{
    ProcessorHarness h;
    // Bands 2 and 3 take other modes so that their time parameters show "%" and "c/s" instead of
    // ms.
    h.set ("b2_veskMode", (float) VeskMode::fft);
    h.set ("b3_veskMode", (float) VeskMode::shep);

    struct Row
    {
        const char* id;
        float value;
        const char* text;
        float tolerance; // of the value read back from the text, beyond the float parameter's own
    };
    // Choices and booleans show their item names. Each row's text is also the one fed back through
    // getValueForText.
    const Row rows[] = {
        { "b0_used", 1.0f, "On", 0.0f },
        { "b0_on", 0.0f, "Off", 0.0f },
        { "b0_freq", 1000.0f, "1.00 kHz", 0.01f },
        { "b0_freq", 440.0f, "440 Hz", 0.01f },
        { "b0_gain", -3.0f, "-3.0 dB", 0.0f },
        { "b0_q", 0.707f, "0.71", 0.005f },
        { "b0_time", 12.5f, "+12.50 ms", 0.0f },
        { "b2_time", 0.45f, "45 %", 0.0f },
        { "b3_time", -0.1f, "-0.10 c/s", 0.0f },
        { "b0_shape", 7.0f, "Runaway Res", 0.0f },
        { "b0_range", 3.0f, "+/- 100 ms", 0.0f },
        { "b0_rangeMs", 250.0f, "250 ms", 0.1f },
        { "b0_lfoWave", 2.0f, "Saw Up", 0.0f },
        { "b0_lfoRate", 0.25f, "0.25 Hz", 0.005f },
        { "b0_lfoDepth", 0.5f, "0.5", 0.0f },
        { "b0_aux2", 0.123f, "0.123", 0.0f },
        { "b0_veskMode", 1.0f, "Freq Shift", 0.0f },
        { "b0_fb", 0.29f, "29 %", 0.0f },
        { "b0_rangeHz", 120.0f, "120 Hz", 0.1f },
        { "b3_rangeHz", 40.0f, "0.4 c/s", 0.1f },
        { "outGain", 1.5f, "1.5 dB", 0.0f },
        { "clipMode", 1.0f, "Hard", 0.0f },
        { "mix", 50.0f, "50 %", 0.0f },
        { "macro2", 0.25f, "0.25", 0.0f },
        { "bandsSerial", 1.0f, "On", 0.0f },
    };
    for (const auto& r : rows)
    {
        auto* p = h->getParameterState().getParameter (r.id);
        ASSERT_NE (p, nullptr) << r.id;
        // Value, then normalised, then text, then normalised, then value: the same round trip a
        // host's text field makes.
        const float normalised = p->convertTo0to1 (r.value);
        const auto text = p->getText (normalised, 64);
        EXPECT_EQ (text, r.text) << r.id;
        // This is 1e-6 of the parameter's span, for float error in the normalised step. For a
        // 0..100 mix it adds 0.0001 to the row's tolerance.
        const float ownError = 1.0e-6f * (p->getNormalisableRange().end - p->getNormalisableRange().start);
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (text)), r.value, r.tolerance + ownError) << r.id << " from " << text;
    }
}

TEST (ValueText, TypedTextsSetParametersAndNonsenseLeavesThemAlone)
{
    ProcessorHarness h;
    // Starting at 250 Hz, tilt and transient makes a rejected text visible: "loud" must leave 250
    // and "Wobble" must leave tilt. Transient also makes the time parameter read percent.
    h.set ("b1_freq", 250.0f);
    h.set ("b1_shape", (float) BandShape::tilt);
    h.set ("b1_veskMode", (float) VeskMode::transient);

    struct Row
    {
        const char* id;
        const char* text;
        float expected;
    };
    // Out-of-range text clamps to the range end (50 kHz gives 20000). Names match regardless of
    // case ("flat bell", "off").
    const Row rows[] = {
        { "b1_freq", "2k", 2000.0f },
        { "b1_freq", "50 kHz", 20000.0f }, // beyond the range: its end
        { "b1_freq", "loud", 250.0f },
        { "b1_gain", "-3 dB", -3.0f },
        { "b1_time", "-25 %", -0.25f },
        { "b1_shape", "flat bell", (float) BandShape::flatBell },
        { "b1_shape", "Wobble", (float) BandShape::tilt },
        { "b1_on", "off", 0.0f },
        { "b1_parallel", "on", 1.0f },
        { "mix", "75%", 75.0f },
    };
    for (const auto& r : rows)
    {
        auto* p = h->getParameterState().getParameter (r.id);
        ASSERT_NE (p, nullptr) << r.id;
        // A tolerance of 0.01 covers the float rounding from converting through the normalised
        // value.
        EXPECT_NEAR (p->convertFrom0to1 (p->getValueForText (r.text)), r.expected, 0.01f) << r.id << " <- " << r.text;
    }
}
} // namespace vesk
