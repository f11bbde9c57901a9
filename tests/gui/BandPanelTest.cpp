/*
 * Tests that drive a BandPanel on a test processor harness and check what it shows and what it
 * writes: row layout and height, titles, knob text and ranges, feedback styling, menus, the shape
 * wheel, multi-band edits, delete, painting per skin, and the host gestures each edit opens and
 * closes. A test marks bands used, sets a selection on the panel, then changes parameters and
 * calls refresh or works the controls. HostWatch records the host reports by parameter ID. The
 * windowed fixture sends mouse events through a real peer so a held knob is known to the desktop.
 */
#include "GuiTestSupport.h"

#include "editor/look/SkinPalette.h"
#include "editor/look/StyleProperties.h"
#include "editor/eq/BandApply.h"
#include "editor/eq/BandPanel.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace vesk
{
namespace
{
/** Every parameter change and change gesture the processor reports to its host, by parameter id. */
struct HostWatch : juce::AudioProcessorListener
{
    explicit HostWatch (VeskEQProcessor& p) : processor (p) { processor.addListener (this); }
    ~HostWatch() override { processor.removeListener (this); }

    // Falls back to the index as text when the parameter at that index has no ID, or when the
    // index is out of range and the array lookup gives null.
    juce::String idOf (int index) const
    {
        auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]);
        return parameter != nullptr ? parameter->paramID : juce::String (index);
    }

    // Writes are kept in order, with repeats; gestures are counted per ID, so a map compares
    // directly with an expected map.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.push_back (idOf (index)); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[idOf (index)]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ended[idOf (index)]; }

    // Tests clear between steps so each check sees only the reports of the step under test.
    void clear()
    {
        changed.clear();
        begun.clear();
        ended.clear();
    }

    VeskEQProcessor& processor;
    std::vector<juce::String> changed;
    std::map<juce::String, int> begun, ended;
};

// Builds a selection from band indices; a primary of -1 gives a selection with no primary band,
// which some tests rely on.
Selection selectionOf (std::initializer_list<int> bands, int primary)
{
    Selection s;
    for (int b : bands)
        s.selected[(size_t) b] = true;
    s.primary = primary;
    return s;
}

// The text the knob formats for its current value, which is what its text box would show.
juce::String shownText (juce::Slider& knob)
{
    return knob.getTextFromValue (knob.getValue());
}

class BandPanelTest : public ::testing::Test
{
protected:
    /** A used band with the given plain parameter values. */
    void useBand (int band, std::initializer_list<std::pair<const char*, float>> settings)
    {
        // The band is marked used in its own call before the given settings are applied; an empty
        // settings list leaves just a used band.
        processor.setBand (band, { { "used", 1.0f } });
        processor.setBand (band, settings);
    }

    test::ProcessorHarness processor;
    // Constructed after the harness, since members initialise in declaration order and the panel
    // takes the processor.
    BandPanel panel { *processor };
};

TEST_F (BandPanelTest, RowsAndHeightFollowTheShapeAndTheVeskMode)
{
    struct RowCase
    {
        const char* what;
        int shape, mode;
        int height;
        bool feedback;
        const char *caption1, *caption2;
        bool aux1Shown, aux2Shown;
        double aux2Interval;
        bool gainEnabled;
        const char* aux2Tooltip;
    };
    // One panel goes through them in order, so every change of rows is a change from the row before.
    const RowCase cases[] = {
        { "Bell in Time mode", BandShape::bell, VeskMode::time, 124, true, "", "", false, false, 0.001, true, "" },
        { "Brownian: two rows, no feedback", BandShape::brownian, VeskMode::time, 144, false, "WANDER", "RATE", true, true, 0.001,
          true, "" },
        { "Low Cut: slope in eighths, gain off", BandShape::lowCut, VeskMode::time, 144, true, "SLOPE", "", false, true, 0.125,
          false, "" },
        { "Freq Shift has no feedback", BandShape::bell, VeskMode::freqShift, 104, false, "", "", false, false, 0.001, true, "" },
        { "back in Time mode", BandShape::bell, VeskMode::time, 124, true, "", "", false, false, 0.001, true, "" },
        { "Runaway Res in Shep mode", BandShape::runawayRes, VeskMode::shep, 144, false, "BITE", "PAIN", true, true, 0.001, true,
          "PAIN: it actually hurts" },
        { "Flat Bell in FFT mode", BandShape::flatBell, VeskMode::fft, 124, false, "SLOPE", "", false, true, 0.001, true,
          "SLOPE: - rounder, + squarer" },
        { "Ripple in Time mode", BandShape::ripple, VeskMode::time, 144, true, "RINGS", "", true, false, 0.001, true, "" },
        { "Notch: gain off", BandShape::notch, VeskMode::time, 124, true, "", "", false, false, 0.001, false, "" },
        { "High Cut in Transient mode", BandShape::highCut, VeskMode::transient, 124, false, "SLOPE", "", false, true, 0.125,
          false, "" },
    };

    // Band 3 stays selected and primary throughout, while each case rewrites its shape and mode
    // before the refresh.
    useBand (3, {});
    // A position off the origin, so a resize that moved the panel would show up.
    panel.setTopLeftPosition (40, 30);
    panel.setSelection (selectionOf ({ 3 }, 3));
    for (const auto& c : cases)
    {
        processor.setBand (3, { { "shape", (float) c.shape }, { "veskMode", (float) c.mode } });
        panel.refresh();

        EXPECT_EQ (panel.getHeight(), c.height) << c.what;
        EXPECT_EQ (panel.getWidth(), 164) << c.what;
        EXPECT_EQ (panel.getPosition(), juce::Point<int> (40, 30)) << c.what << ": resizing keeps the place";
        EXPECT_EQ (panel.feedbackKnob.isVisible(), c.feedback) << c.what;
        EXPECT_EQ (panel.feedbackCaption.isVisible(), c.feedback) << c.what;
        EXPECT_EQ (panel.aux1Knob.isVisible(), c.aux1Shown) << c.what;
        EXPECT_EQ (panel.aux2Knob.isVisible(), c.aux2Shown) << c.what;
        // An empty caption in the table means the caption is hidden.
        EXPECT_EQ (panel.auxCaption1.isVisible(), *c.caption1 != 0) << c.what;
        EXPECT_EQ (panel.auxCaption2.isVisible(), *c.caption2 != 0) << c.what;
        if (*c.caption1 != 0)
        {
            EXPECT_EQ (panel.auxCaption1.getText(), c.caption1) << c.what;
        }
        if (*c.caption2 != 0)
        {
            EXPECT_EQ (panel.auxCaption2.getText(), c.caption2) << c.what;
        }
        EXPECT_DOUBLE_EQ (panel.aux2Knob.getInterval(), c.aux2Interval) << c.what;
        EXPECT_EQ (panel.gainKnob.isEnabled(), c.gainEnabled) << c.what;
        EXPECT_NEAR (panel.gainKnob.getAlpha(), c.gainEnabled ? 1.0f : 0.35f, 0.005f) << c.what; // kept in 8 bits
        EXPECT_EQ (panel.aux2Knob.getTooltip(), c.aux2Tooltip) << c.what;

        // Every shown row lies inside the panel, one below the other from y = 103.
        std::vector<juce::Slider*> rows;
        // Only visible knobs count as rows; their order here does not matter, since only the set
        // of tops is checked.
        for (auto* knob : { &panel.feedbackKnob, &panel.aux1Knob, &panel.aux2Knob })
            if (knob->isVisible())
                rows.push_back (knob);
        if (c.feedback)
        {
            EXPECT_EQ (panel.feedbackKnob.getY(), 103) << c.what;
        }
        std::set<int> rowTops;
        for (auto* knob : rows)
        {
            rowTops.insert (knob->getY());
            EXPECT_LE (knob->getBottom(), panel.getHeight()) << c.what;
            EXPECT_EQ (knob->getBounds().withY (0), juce::Rectangle<int> (56, 0, 100, 18)) << c.what;
        }
        EXPECT_EQ (rowTops.size(), rows.size()) << c.what << ": no two rows on one line";
        if (! rows.empty())
        {
            // With n rows, the lowest top is 103 + 20 × (n − 1); for two rows the tops are 103 and
            // 123, and the lower one ends at 141, inside a 144 px panel.
            EXPECT_EQ (*rowTops.rbegin(), 103 + 20 * ((int) rows.size() - 1)) << c.what;
        }
    }
}

TEST_F (BandPanelTest, TheTitleNamesTheBandOrCountsTheSelection)
{
    useBand (1, {});
    useBand (3, {});
    panel.setSelection (selectionOf ({ 3 }, 3));
    // Band indices are zero-based while the title counts from one, so band 3 shows as BAND 4.
    EXPECT_EQ (panel.title.getText(), "BAND 4");
    EXPECT_EQ (panel.title.findColour (juce::Label::textColourId), SkinPalette::bandColours[3]);

    panel.setSelection (selectionOf ({ 1, 3 }, 3));
    EXPECT_EQ (panel.title.getText(), "2 BANDS");
    EXPECT_EQ (panel.title.findColour (juce::Label::textColourId), SkinPalette::text);

    // Same bands, no primary: the title is expected to stay as it was.
    panel.setSelection (selectionOf ({ 1, 3 }, -1));
    EXPECT_EQ (panel.title.getText(), "2 BANDS") << "without a primary band the panel keeps what it showed";
}

TEST_F (BandPanelTest, FeedbackFadesForMovesToTheLeftAndWarnsFromThreeQuarters)
{
    struct FeedbackCase
    {
        float time, fb;
        float alpha;
        bool warn;
    };
    // Read together, the cases fade the knob to 0.4 when time is 0.01 or below, including negative
    // times, and keep it at full alpha from 0.02 up. The warning comes on at fb 0.75 and above,
    // whatever the time.
    const FeedbackCase cases[] = {
        { 0.0f, 0.74f, 0.4f, false }, { 0.5f, 0.75f, 1.0f, true },   { 0.01f, 0.5f, 0.4f, false },
        { -1.0f, 0.9f, 0.4f, true },  { 0.02f, 0.74f, 1.0f, false }, { 3.0f, 0.98f, 1.0f, true },
    };
    useBand (0, {});
    panel.setSelection (selectionOf ({ 0 }, 0));
    for (const auto& c : cases)
    {
        processor.setBand (0, { { "time", c.time }, { "fb", c.fb } });
        panel.refresh();
        // Built once so every expectation of a case names its inputs.
        const auto what = ::testing::Message() << "time " << c.time << ", fb " << c.fb;
        EXPECT_NEAR (panel.feedbackKnob.getValue(), c.fb, 1.0e-4) << what;
        EXPECT_NEAR (panel.feedbackKnob.getAlpha(), c.alpha, 0.005f) << what; // kept in 8 bits
        EXPECT_EQ (StyleProperties::warnTextOn (panel.feedbackKnob), c.warn) << what;
    }
}

TEST_F (BandPanelTest, KnobsShowTheirValuesInTheUnitsOfTheBand)
{
    struct TextCase
    {
        std::initializer_list<std::pair<const char*, float>> band;
        juce::Slider BandPanel::*knob;
        const char* text;
    };
    // The shape 1 aux2 cases fit (aux2 − 0.5) × 200 percent, with 0.5 shown as "classic": 0.75
    // gives +50 % and 0.2 gives −60 %. A time of 80 on the ±20 ms range shows as +20.00 ms,
    // clamped.
    const TextCase cases[] = {
        { { { "freq", 440.0f } }, &BandPanel::freqKnob, "440 Hz" },
        { { { "freq", 440.5f } }, &BandPanel::freqKnob, "440.5 Hz" },
        { { { "freq", 1234.5f } }, &BandPanel::freqKnob, "1.23 kHz" },
        { { { "freq", 1000.0f } }, &BandPanel::freqKnob, "1.00 kHz" },
        { { { "gain", 3.0f } }, &BandPanel::gainKnob, "3.0 dB" },
        { { { "gain", -3.0f } }, &BandPanel::gainKnob, "-3.0 dB" },
        { { { "q", 0.707f } }, &BandPanel::qKnob, "0.71" },
        { { { "veskMode", 0 }, { "range", 1 }, { "time", 1.5f } }, &BandPanel::timeKnob, "+1.50 ms" },
        { { { "veskMode", 0 }, { "range", 1 }, { "time", -2.0f } }, &BandPanel::timeKnob, "-2.00 ms" },
        { { { "veskMode", 0 }, { "range", 2 }, { "time", 80.0f } }, &BandPanel::timeKnob, "+20.00 ms" },
        { { { "veskMode", 1 }, { "range", 2 }, { "time", 50.0f } }, &BandPanel::timeKnob, "+50.0 Hz" },
        { { { "veskMode", 2 }, { "range", 3 }, { "time", 0.15f } }, &BandPanel::timeKnob, "+0.15 c/s" },
        { { { "veskMode", 3 }, { "range", 1 }, { "time", 0.45f } }, &BandPanel::timeKnob, "45 %" },
        { { { "veskMode", 4 }, { "range", 4 }, { "time", 0.3f } }, &BandPanel::timeKnob, "30 %" },
        { { { "fb", 0.5f } }, &BandPanel::feedbackKnob, "50 %" },
        { { { "shape", 2 }, { "aux1", 0.5f } }, &BandPanel::aux1Knob, "3.5" },
        { { { "shape", 6 }, { "aux1", 0.5f } }, &BandPanel::aux1Knob, "2.0 oct" },
        { { { "shape", 6 }, { "aux2", 0.5f } }, &BandPanel::aux2Knob, "1.00 Hz" },
        { { { "shape", 6 }, { "aux2", 1.0f } }, &BandPanel::aux2Knob, "20.00 Hz" },
        { { { "shape", 7 }, { "aux1", 0.5f } }, &BandPanel::aux1Knob, "1.0" },
        { { { "shape", 7 }, { "aux2", 0.29f } }, &BandPanel::aux2Knob, "29 %" },
        { { { "shape", 8 }, { "aux2", 0.375f } }, &BandPanel::aux2Knob, "24 dB/oct" },
        { { { "shape", 9 }, { "aux2", 1.0f } }, &BandPanel::aux2Knob, "96 dB/oct" },
        { { { "shape", 1 }, { "aux2", 0.5f } }, &BandPanel::aux2Knob, "classic" },
        { { { "shape", 1 }, { "aux2", 0.75f } }, &BandPanel::aux2Knob, "+50 %" },
        { { { "shape", 1 }, { "aux2", 0.2f } }, &BandPanel::aux2Knob, "-60 %" },
    };
    for (const auto& c : cases)
    {
        // Each case starts from a reset band, so a shape or mode set by an earlier case cannot
        // change which text a later case sees.
        processor->resetBand (5);
        useBand (5, c.band);
        panel.setSelection (selectionOf ({ 5 }, 5));
        EXPECT_EQ (shownText (panel.*(c.knob)), c.text);
    }
}

TEST_F (BandPanelTest, TheTimeKnobSpansTheBandsVeskRange)
{
    struct RangeCase
    {
        int mode, range;
        double maximum;
    };
    // The range is symmetric about zero, and range 0 spans ±5 in both the ms and the Hz modes.
    const RangeCase cases[] = { { 0, 2, 20.0 }, { 0, 3, 100.0 }, { 1, 2, 100.0 }, { 1, 0, 5.0 }, { 0, 0, 5.0 } };
    useBand (2, {});
    panel.setSelection (selectionOf ({ 2 }, 2));
    for (const auto& c : cases)
    {
        // A time of 500 is past every listed range, so the knob value must show the clamp to the
        // maximum.
        processor.setBand (2, { { "veskMode", (float) c.mode }, { "range", (float) c.range }, { "time", 500.0f } });
        panel.refresh();
        EXPECT_NEAR (panel.timeKnob.getMaximum(), c.maximum, 1.0e-3) << c.mode << "/" << c.range;
        EXPECT_NEAR (panel.timeKnob.getMinimum(), -c.maximum, 1.0e-3) << c.mode << "/" << c.range;
        EXPECT_NEAR (panel.timeKnob.getValue(), c.maximum, 1.0e-3) << "a time past the range shows clamped";
    }
}

TEST_F (BandPanelTest, RefreshesNeverWriteParameters)
{
    HostWatch watch (*processor);
    // Each state is one the panel could be tempted to correct on display: a choice missing from
    // the mode's menu, the Custom range, a time outside its range, or extra rows shown.
    const std::initializer_list<std::pair<const char*, float>> states[] = {
        { { "veskMode", 1 }, { "range", 3 }, { "time", 40.0f } }, // a Freq Shift choice its list has no item for
        { { "veskMode", 4 }, { "range", 4 }, { "time", 0.7f } }, // Transient at Custom
        { { "veskMode", 0 }, { "range", 0 }, { "time", 80.0f } }, // a time past its range
        { { "veskMode", 2 }, { "range", 1 }, { "time", -0.1f }, { "shape", 6 } },
        { { "veskMode", 0 }, { "range", 2 }, { "shape", 8 }, { "aux2", 0.3f }, { "fb", 0.9f } },
        { { "veskMode", 3 }, { "range", 4 }, { "shape", 7 }, { "aux1", 0.7f } },
    };
    useBand (4, {});
    useBand (9, { { "shape", 8 } });
    panel.setVisible (true);
    for (const auto& state : states)
    {
        processor.setBand (4, state);
        watch.clear();
        // Band 9 is also selected, so the refresh has a second, different band it could write to.
        panel.setSelection (selectionOf ({ 4, 9 }, 4));
        panel.refresh();
        // Refreshed twice, so a write made only on a second pass over unchanged values is caught
        // as well.
        panel.refresh();
        // The predicate never holds, so this just runs the message loop for the given span,
        // letting posted callbacks land before the check.
        test::pumpUntil ([] { return false; }, 20); // anything posted by the refresh
        EXPECT_TRUE (watch.changed.empty()) << watch.changed.size() << " writes, first " << watch.changed.front();
        EXPECT_TRUE (watch.begun.empty());
    }
}

TEST_F (BandPanelTest, EveryKnobOpensAndClosesOneGesturePerBandItReaches)
{
    struct GestureCase
    {
        juce::Slider BandPanel::*knob;
        const char* suffix;
        std::set<int> bands;
    };
    // Bands 2 and 5 are Ripples, band 7 a Brownian: the aux knob means RINGS only on the Ripples.
    const GestureCase cases[] = {
        { &BandPanel::freqKnob, "freq", { 2, 5, 7 } },   { &BandPanel::gainKnob, "gain", { 2, 5, 7 } },
        { &BandPanel::qKnob, "q", { 2, 5, 7 } },         { &BandPanel::timeKnob, "time", { 2, 5, 7 } },
        { &BandPanel::feedbackKnob, "fb", { 2, 5, 7 } }, { &BandPanel::aux1Knob, "aux1", { 2, 5 } },
    };
    useBand (2, { { "shape", 2 } });
    useBand (5, { { "shape", 2 } });
    useBand (7, { { "shape", 6 } });
    panel.setSelection (selectionOf ({ 2, 5, 7 }, 2));
    HostWatch watch (*processor);

    for (const auto& c : cases)
    {
        auto& knob = panel.*(c.knob);
        // Every knob gets the same visible bounds, so a press at its centre lands on the knob
        // whatever rows the current shape shows.
        knob.setBounds (56, 23, 100, 18);
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        watch.clear();
        // The press is sent straight to the knob, so gestures begin on mouse down, before any
        // value changes.
        knob.mouseDown (test::mouseEventAt (knob, centre));
        // One begin per reached band, keyed as the host reports them, e.g. bandParamId (2,
        // "freq").
        std::map<juce::String, int> expected;
        for (int b : c.bands)
            expected[bandParamId (b, c.suffix)] = 1;
        EXPECT_EQ (watch.begun, expected) << c.suffix;
        EXPECT_TRUE (watch.ended.empty()) << c.suffix << ": open while the knob is held";

        // The selection changing under the held knob still closes what was opened.
        panel.setSelection (selectionOf ({ 11 }, 11));
        knob.mouseUp (test::mouseEventAt (knob, centre));
        EXPECT_EQ (watch.ended, expected) << c.suffix;
        // Put back so the next case starts with the same three bands selected.
        panel.setSelection (selectionOf ({ 2, 5, 7 }, 2));
    }
}

TEST_F (BandPanelTest, GetSliderForReturnsTheMainKnobsAndFeedbackOnly)
{
    // aux1 and aux2 change meaning with the shape, so the lookup gives no knob for them, nor for
    // an unknown suffix or an empty one.
    const std::pair<const char*, juce::Slider*> cases[] = {
        { "freq", &panel.freqKnob }, { "gain", &panel.gainKnob },   { "q", &panel.qKnob },
        { "time", &panel.timeKnob }, { "fb", &panel.feedbackKnob }, { "aux1", nullptr },
        { "aux2", nullptr },         { "shape", nullptr },          { "", nullptr },
    };
    for (const auto& [suffix, knob] : cases)
        EXPECT_EQ (panel.getSliderFor (suffix), knob) << suffix;
}

TEST_F (BandPanelTest, TheOnSwitchFollowsTheBandAndSwitchesEverySelectedBand)
{
    useBand (1, { { "on", 1.0f } });
    useBand (4, { { "on", 0.0f } });
    useBand (6, { { "on", 1.0f } });
    // Band 1 is primary and on, so the button shows on while band 4, also selected, is off.
    panel.setSelection (selectionOf ({ 1, 4 }, 1));
    ASSERT_TRUE (panel.onButton.getToggleState());

    HostWatch watch (*processor);
    // Each click flips the button, so the states run false, true, false; both selected bands take
    // the primary's new state, even band 4 which started off.
    for (const bool on : { false, true, false })
    {
        panel.onButton.triggerClick();
        // The toggle state is waited on rather than read at once, as it follows the parameter only
        // after the message loop runs.
        ASSERT_TRUE (test::pumpUntil ([&] { return panel.onButton.getToggleState() == on; }));
        EXPECT_EQ (processor.get (bandParamId (1, "on")) > 0.5f, on);
        EXPECT_EQ (processor.get (bandParamId (4, "on")) > 0.5f, on);
    }
    EXPECT_GT (processor.get (bandParamId (6, "on")), 0.5f) << "an unselected band keeps its switch";
    EXPECT_TRUE (watch.begun.empty()) << "a click writes without a gesture";
}

TEST_F (BandPanelTest, DeleteResetsEverySelectedBandAndReportsOnce)
{
    for (int b : { 0, 3, 6, 8 })
        useBand (b, { { "freq", 250.0f }, { "gain", 7.0f }, { "shape", 4 }, { "veskMode", 2 }, { "fb", 0.4f } });
    int reports = 0;
    panel.onBandsDeleted = [&] { ++reports; };
    panel.setSelection (selectionOf ({ 0, 3, 6 }, 3));

    panel.deleteButton.triggerClick();
    // The report is awaited, then the loop runs a little longer so a second, late report would
    // still be counted.
    ASSERT_TRUE (test::pumpUntil ([&] { return reports > 0; }));
    test::pumpUntil ([] { return false; }, 20);
    EXPECT_EQ (reports, 1);
    for (int b : { 0, 3, 6 })
    {
        EXPECT_LT (processor.get (bandParamId (b, "used")), 0.5f) << b;
        EXPECT_FLOAT_EQ (processor.get (bandParamId (b, "gain")), 0.0f) << b;
        // A deleted band is expected back at 1000 Hz with zero gain, shape 0 and mode 0, and
        // marked unused.
        EXPECT_NEAR (processor.get (bandParamId (b, "freq")), 1000.0f, 0.01f) << b;
        EXPECT_FLOAT_EQ (processor.get (bandParamId (b, "shape")), 0.0f) << b;
        EXPECT_FLOAT_EQ (processor.get (bandParamId (b, "veskMode")), 0.0f) << b;
    }
    EXPECT_GT (processor.get (bandParamId (8, "used")), 0.5f) << "an unselected band stays";
    EXPECT_FLOAT_EQ (processor.get (bandParamId (8, "gain")), 7.0f);

    // A primary band deleted elsewhere (undo, the host) is reported by the next refresh.
    reports = 0;
    useBand (8, {});
    panel.setSelection (selectionOf ({ 8 }, 8));
    // Written straight to the processor, not through the panel, so only the refresh can notice the
    // band has gone.
    processor.set (bandParamId (8, "used"), 0.0f);
    panel.refresh();
    EXPECT_EQ (reports, 1);
}

// One popup item reduced to its ID, text and tick, so whole menus compare as vectors.
struct MenuItem
{
    int id;
    juce::String text;
    bool ticked;
    bool operator== (const MenuItem& o) const { return id == o.id && text == o.text && ticked == o.ticked; }
};

std::vector<MenuItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItem> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Every listed item must also be enabled; this is checked while the items are collected.
        EXPECT_TRUE (item.isEnabled) << item.text;
        items.push_back ({ item.itemID, item.text, item.isTicked });
    }
    return items;
}

TEST (BandPanelMenus, TheShapeMenuListsElevenShapesWithTheShownOneTicked)
{
    for (const int shown : { 0, 6, 10 })
    {
        const auto items = itemsOf (makeBandShapeMenu (shown));
        ASSERT_EQ (items.size(), 11u);
        for (int i = 0; i < 11; ++i)
        {
            // IDs are the shape index plus one, because a popup result of 0 means the menu was
            // dismissed.
            EXPECT_EQ (items[(size_t) i].id, i + 1);
            EXPECT_EQ (items[(size_t) i].text, BandShape::names[i]);
            EXPECT_EQ (items[(size_t) i].ticked, i == shown) << i;
        }
    }
    EXPECT_EQ (itemsOf (makeBandShapeMenu (0))[1].text, "Flat Bell");
    EXPECT_EQ (itemsOf (makeBandShapeMenu (0))[7].text, "Runaway Res");
}

TEST (BandPanelMenus, TheVeskRangeMenuListsTheChoicesOfTheBandsMode)
{
    struct RangeMenuCase
    {
        int mode, choice;
        std::vector<MenuItem> items;
    };
    // An item's ID is the range choice plus one. The Freq Shift list skips ID 4, so choice 3 ticks
    // nothing while choice 4 ticks Custom. The Transient list has four items and no Custom, so
    // choice 4 ticks nothing. An unknown mode such as 9 gets the ms list.
    const RangeMenuCase cases[] = {
        { 1, 3, { { 1, "+/- 5 Hz", false }, { 2, "+/- 20 Hz", false }, { 3, "+/- 100 Hz", false }, { 5, "Custom", false } } },
        { 1, 4, { { 1, "+/- 5 Hz", false }, { 2, "+/- 20 Hz", false }, { 3, "+/- 100 Hz", false }, { 5, "Custom", true } } },
        { 2,
          1,
          { { 1, "0.05 cyc/s", false },
            { 2, "0.15 cyc/s", true },
            { 3, "0.4 cyc/s", false },
            { 4, "1.0 cyc/s", false },
            { 5, "Custom", false } } },
        { 3,
          0,
          { { 1, "FFT 512", true },
            { 2, "FFT 1024", false },
            { 3, "FFT 2048", false },
            { 4, "FFT 4096", false },
            { 5, "Custom", false } } },
        { 4, 4, { { 1, "Unlimited", false }, { 2, "Hard Clip", false }, { 3, "Soft Clip", false }, { 4, "Dispersed", false } } },
        { 0,
          2,
          { { 1, "+/- 5 ms", false },
            { 2, "+/- 10 ms", false },
            { 3, "+/- 20 ms", true },
            { 4, "+/- 100 ms", false },
            { 5, "Custom", false } } },
        { 9,
          0,
          { { 1, "+/- 5 ms", true },
            { 2, "+/- 10 ms", false },
            { 3, "+/- 20 ms", false },
            { 4, "+/- 100 ms", false },
            { 5, "Custom", false } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (itemsOf (makeVeskRangeMenu (c.mode, c.choice)), c.items) << "mode " << c.mode << ", choice " << c.choice;
}

TEST_F (BandPanelTest, MenuChoicesWriteEverySelectedBand)
{
    useBand (2, { { "shape", 0 }, { "gain", 6.0f }, { "aux2", 0.7f } });
    useBand (6, { { "shape", 5 }, { "gain", -4.0f }, { "aux2", 0.7f } });
    useBand (9, { { "shape", 3 }, { "gain", 5.0f } });
    panel.setSelection (selectionOf ({ 2, 6 }, 2));
    HostWatch watch (*processor);

    // Item 11 is shape 10; choosing Notch zeroes the gain of each selected band, whatever its
    // shape was.
    panel.shapeMenuChosen (11); // Notch
    for (int b : { 2, 6 })
    {
        EXPECT_FLOAT_EQ (processor.get (bandParamId (b, "shape")), 10.0f) << b;
        EXPECT_FLOAT_EQ (processor.get (bandParamId (b, "gain")), 0.0f) << b;
    }
    EXPECT_FLOAT_EQ (processor.get (bandParamId (9, "gain")), 5.0f) << "an unselected band keeps its gain";

    processor.setBand (2, { { "gain", 3.0f } });
    panel.shapeMenuChosen (11);
    EXPECT_FLOAT_EQ (processor.get (bandParamId (2, "gain")), 0.0f) << "the current shape again repeats its side effect";

    // Item 8 is shape 7, and choosing it sets aux2 to 0 on each selected band.
    panel.shapeMenuChosen (8); // Runaway Res
    for (int b : { 2, 6 })
    {
        EXPECT_FLOAT_EQ (processor.get (bandParamId (b, "shape")), 7.0f) << b;
        EXPECT_FLOAT_EQ (processor.get (bandParamId (b, "aux2")), 0.0f) << b;
    }

    watch.clear();
    // ID 0 is what a dismissed menu returns.
    panel.shapeMenuChosen (0);
    panel.veskRangeMenuChosen (0);
    EXPECT_TRUE (watch.changed.empty()) << "a dismissed menu writes nothing";
    EXPECT_TRUE (watch.begun.empty()) << "menu choices write without gestures";

    processor.setBand (2, { { "veskMode", 4 } });
    processor.setBand (6, { { "veskMode", 1 } });
    // The primary is Transient, where ID 4 is Dispersed, range 3; band 6 is Freq Shift, whose list
    // has no ID 4, yet it is expected to take range 3 as well.
    panel.veskRangeMenuChosen (4); // "Dispersed" on the Transient primary
    EXPECT_FLOAT_EQ (processor.get (bandParamId (2, "range")), 3.0f);
    EXPECT_FLOAT_EQ (processor.get (bandParamId (6, "range")), 3.0f) << "the Freq Shift band takes the same choice";
    panel.veskRangeMenuChosen (5);
    EXPECT_FLOAT_EQ (processor.get (bandParamId (6, "range")), 4.0f);

    panel.setSelection (selectionOf ({ 9 }, -1));
    // ID 2 maps to range 1, written to band 9 because it is flagged, though no primary is set.
    panel.veskRangeMenuChosen (2);
    EXPECT_FLOAT_EQ (processor.get (bandParamId (9, "range")), 1.0f) << "without a primary the flagged bands are written";
}

TEST_F (BandPanelTest, TheShapeWheelStepsEverySelectedBandFromThePrimaryShape)
{
    struct WheelCase
    {
        const char* what;
        int primaryShape, otherShape;
        float deltaY;
        int primaryAfter, otherAfter;
    };
    // Wheel down moves one shape forward and up one back, clamped to 0 and 10. The other band
    // takes the primary's new shape, a Notch included; when the primary is already at an end, no
    // band changes.
    const WheelCase cases[] = {
        { "down on a Tilt with a Notch beside it: both Brownian", 5, 10, -1.0f, 6, 6 },
        { "up on a Bell: already first", 0, 4, 1.0f, 0, 4 },
        { "down on a Notch: already last", 10, 2, -1.0f, 10, 2 },
        { "up on a High Cut", 9, 9, 1.0f, 8, 8 },
    };
    test::ManualClock clock;
    // The button reads time from the injected clock; each case moves it 1000 on so no two wheel
    // moves share a timestamp.
    panel.shapeButton.setClock (clock.function());
    for (const auto& c : cases)
    {
        useBand (1, { { "shape", (float) c.primaryShape } });
        useBand (12, { { "shape", (float) c.otherShape } });
        panel.setSelection (selectionOf ({ 1, 12 }, 1));
        clock.now += 1000;
        // Sent straight to the button with a one-step wheel delta, as the button handles the wheel
        // itself.
        panel.shapeButton.mouseWheelMove (test::mouseEventAt (panel.shapeButton), test::wheelDelta (c.deltaY));
        EXPECT_FLOAT_EQ (processor.get (bandParamId (1, "shape")), (float) c.primaryAfter) << c.what;
        EXPECT_FLOAT_EQ (processor.get (bandParamId (12, "shape")), (float) c.otherAfter) << c.what;
    }
}

TEST_F (BandPanelTest, KnobEditsReachTheBandsTheyMeanSomethingTo)
{
    // Bands differ in gain, range and aux1 so the gain shift, the time scaling and the aux rule
    // are each visible.
    useBand (0, { { "shape", 2 }, { "gain", 1.0f }, { "range", 0 }, { "aux1", 0.2f } }); // Ripple, ±5 ms
    useBand (3, { { "shape", 2 }, { "gain", -4.0f }, { "range", 2 }, { "aux1", 0.3f } }); // Ripple, ±20 ms
    useBand (8, { { "shape", 6 }, { "gain", 14.0f }, { "range", 2 }, { "aux1", 0.4f } }); // Brownian
    panel.setSelection (selectionOf ({ 0, 3, 8 }, 0));

    // Gain moves by the primary's change: band 0 goes 1 → 3 dB, so +2 dB also takes band 3 from −4
    // to −2 and band 8 from 14 to 16.
    panel.gainKnob.setValue (3.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor.get (bandParamId (0, "gain")), 3.0f, 1.0e-3f);
    EXPECT_NEAR (processor.get (bandParamId (3, "gain")), -2.0f, 1.0e-3f);
    EXPECT_NEAR (processor.get (bandParamId (8, "gain")), 16.0f, 1.0e-3f) << "the others follow past +15 dB";

    // Time scales by range: 1 ms is a fifth of ±5 ms, and a fifth of ±20 ms is 4 ms.
    panel.timeKnob.setValue (1.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor.get (bandParamId (0, "time")), 1.0f, 1.0e-3f);
    EXPECT_NEAR (processor.get (bandParamId (3, "time")), 4.0f, 1.0e-3f) << "scaled from ±5 to ±20 ms";

    // aux1 is set outright, not shifted: both Ripples take 0.9, and the Brownian keeps 0.4.
    panel.aux1Knob.setValue (0.9, juce::sendNotificationSync);
    EXPECT_NEAR (processor.get (bandParamId (0, "aux1")), 0.9f, 1.0e-3f);
    EXPECT_NEAR (processor.get (bandParamId (3, "aux1")), 0.9f, 1.0e-3f);
    EXPECT_NEAR (processor.get (bandParamId (8, "aux1")), 0.4f, 1.0e-3f) << "RINGS does not turn a Brownian's WANDER";
}

/** The panel in a window of its own, with mouse events through the window's peer, so the
    desktop's mouse sources know which knob is held. */
class BandPanelWindowTest : public BandPanelTest
{
protected:
    void SetUp() override
    {
        // A band with known values, so tests can tell a knob that held its value from one that
        // followed automation.
        useBand (3, { { "freq", 500.0f }, { "gain", 2.0f }, { "fb", 0.2f }, { "time", 1.0f } });
        panel.setSelection (selectionOf ({ 3 }, 3));
        panel.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        panel.setVisible (true);
        peer = panel.getPeer();
        ASSERT_NE (peer, nullptr);
        // The predicate never holds, so the loop runs its full span and the new window settles
        // before any event is sent.
        test::pumpUntil ([] { return false; }, 100);
    }

    void TearDown() override
    {
        // send sets the global modifiers; resetting them here keeps a held left button from
        // carrying into later tests.
        juce::ModifierKeys::currentModifiers = {};
        panel.removeFromDesktop();
    }

    void send (juce::Point<float> at, bool buttonDown)
    {
        // The button flag must match the event, since the desktop works out press and release from
        // the modifiers.
        const auto mods = juce::ModifierKeys (buttonDown ? juce::ModifierKeys::leftButtonModifier : 0);
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        // A short dispatch run lets anything the event posted be handled before the test reads
        // state.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    juce::ComponentPeer* peer = nullptr;
};

TEST_F (BandPanelWindowTest, AHeldMainKnobKeepsTheMainRowsWhileAutomationMoves)
{
    const auto onGain = panel.gainKnob.getBounds().getCentre().toFloat();
    // Moving over the knob before pressing makes the press a mouse down on the gain knob, as a
    // real click would be.
    send (onGain, false);
    send (onGain, true);

    // Automation writes every main value of band 3 while the gain knob is held.
    processor.setBand (3, { { "freq", 4000.0f }, { "gain", -9.0f }, { "q", 3.0f }, { "time", -2.0f }, { "fb", 0.6f } });
    panel.refresh();
    EXPECT_NEAR (panel.freqKnob.getValue(), 500.0, 0.01);
    EXPECT_NEAR (panel.gainKnob.getValue(), 2.0, 0.01);
    // Band 3 had no q set, so 1.0 is its value from before the automation write.
    EXPECT_NEAR (panel.qKnob.getValue(), 1.0, 0.01);
    EXPECT_NEAR (panel.timeKnob.getValue(), 1.0, 0.01);
    EXPECT_NEAR (panel.feedbackKnob.getValue(), 0.6, 1.0e-3) << "a knob not held follows";

    // Once released, the next refresh takes every main knob to the automated values.
    send (onGain, false);
    panel.refresh();
    EXPECT_NEAR (panel.freqKnob.getValue(), 4000.0, 0.1);
    EXPECT_NEAR (panel.gainKnob.getValue(), -9.0, 0.01);
    EXPECT_NEAR (panel.timeKnob.getValue(), -2.0, 0.01);
}

TEST_F (BandPanelWindowTest, DraggingTheGainKnobAddsTheChangeToEverySelectedBandInOneGestureEach)
{
    useBand (1, { { "gain", 0.0f } });
    useBand (5, { { "gain", 14.0f } });
    panel.setSelection (selectionOf ({ 1, 3, 5 }, 3));
    HostWatch watch (*processor);

    // 120 px of drag cover the knob's 60 dB, so 4 px up are +2 dB.
    const auto start = panel.gainKnob.getBounds().getCentre().toFloat();
    send (start, false);
    send (start, true);
    // Moved one pixel at a time, so the drag sends several value changes; each band must still see
    // a single gesture.
    for (int px = 1; px <= 4; ++px)
        send (start.translated (0.0f, (float) -px), true);
    panel.refresh(); // automation of the held knob's band does not pull it back meanwhile
    // Released at the last drag position, so the release itself adds no movement.
    send (start.translated (0.0f, -4.0f), false);

    EXPECT_NEAR (processor.get (bandParamId (3, "gain")), 4.0f, 0.02f);
    EXPECT_NEAR (processor.get (bandParamId (1, "gain")), 2.0f, 0.02f);
    EXPECT_NEAR (processor.get (bandParamId (5, "gain")), 16.0f, 0.02f) << "the others follow past +15 dB";
    // The drag writes bands 1, 3 and 5; one begin and one end each, whatever the number of steps.
    const std::map<juce::String, int> once { { "b1_gain", 1 }, { "b3_gain", 1 }, { "b5_gain", 1 } };
    EXPECT_EQ (watch.begun, once);
    EXPECT_EQ (watch.ended, once);
}

/** The popup menu now open, once it is. */
juce::Component* openMenu()
{
    // Polls the modal manager until a component is modal; stays null when none turns up before
    // pumpUntil gives up.
    juce::Component* menu = nullptr;
    test::pumpUntil (
        [&]
        {
        auto* modal = juce::ModalComponentManager::getInstance();
        menu = modal->getNumModalComponents() > 0 ? modal->getModalComponent (0) : nullptr;
        return menu != nullptr;
    });
    return menu;
}

/** Picks the n-th item of the open menu with the keyboard, as a user can. */
void pickItem (juce::Component& menu, int n)
{
    // Each down key moves the highlight on one item, so n presses followed by return pick the n-th
    // item.
    for (int i = 0; i < n; ++i)
        menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
}

TEST_F (BandPanelWindowTest, TheButtonsMenusOpenAtThemAndTheirPicksWrite)
{
    // Transient mode, so the range menu has four items ending at Dispersed.
    processor.setBand (3, { { "veskMode", 4 }, { "range", 0 } });
    panel.refresh();
    const auto onVesk = panel.veskButton.getBounds().getCentre().toFloat();
    send (onVesk, false);
    send (onVesk, true); // the button opens its menu as the mouse goes down
    // Released over the button, so the release does not land inside the menu just opened.
    send (onVesk, false);
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    // Allows 4 px between the menu's top and the button's bottom edge, on screen.
    EXPECT_LE (std::abs (menu->getScreenBounds().getY() - panel.veskButton.getScreenBounds().getBottom()), 4)
        << "the menu opens at the button";
    pickItem (*menu, 4); // "Dispersed": a Transient band's list has no "Custom" after it
    ASSERT_TRUE (test::pumpUntil ([&] { return processor.get (bandParamId (3, "range")) > 2.5f; }));
    EXPECT_FLOAT_EQ (processor.get (bandParamId (3, "range")), 3.0f);

    panel.showShapeMenu();
    menu = openMenu();
    ASSERT_NE (menu, nullptr);
    pickItem (*menu, 11);
    // The pick is answered through the message loop, so the shape is polled until it reaches 10,
    // the eleventh item.
    ASSERT_TRUE (test::pumpUntil ([&] { return processor.get (bandParamId (3, "shape")) > 9.5f; }));
    EXPECT_FLOAT_EQ (processor.get (bandParamId (3, "gain")), 0.0f) << "a Notch from the menu loses its gain";
}

TEST_F (BandPanelWindowTest, AMenuAnsweredAfterThePanelIsGoneWritesNothing)
{
    // A second panel whose menu outlives it; the fixture's own panel stays open.
    auto other = std::make_unique<BandPanel> (*processor);
    other->setSelection (selectionOf ({ 3 }, 3));
    other->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    other->setVisible (true);
    other->showShapeMenu();
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    // Destroys the panel while its shape menu is still open.
    other.reset();

    HostWatch watch (*processor);
    // Item 8 would set a shape if the panel were still there, so any write here would show in the
    // watch.
    pickItem (*menu, 8);
    test::pumpUntil ([] { return false; }, 100);
    EXPECT_TRUE (watch.changed.empty());
    // The pick must still close the menu, leaving nothing modal.
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (BandPanelTest, PaintsItsBodyAndTheBandsColourStripInEverySkin)
{
    useBand (7, {});
    panel.setSelection (selectionOf ({ 7 }, 7));
    // The skin changes the palette colours, so body and strip are recomputed inside the loop for
    // each skin.
    for (int skin = 0; skin < Skin::count; ++skin)
    {
        applySkin (skin);
        panel.repaint();
        // Snapshot at scale 1, so pixel positions match the panel's own coordinates.
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        const int h = panel.getHeight();
        // Right of the knobs and inside the outline only the body is drawn.
        const auto body = SkinPalette::panelFill.withAlpha ((juce::uint8) 199);
        // The strip runs down the left edge over the body, from 9 px below the top to 9 px above
        // the bottom, clear of the outline.
        const auto strip = body.overlaidWith (SkinPalette::bandColours[7 % 5].withAlpha ((juce::uint8) 230));
        // Column 2 is inside the strip; rows 11, the middle and h − 11 lie within it, while rows 5
        // and h − 6 are past its ends.
        for (const int y : { 11, h / 2, h - 11 })
            EXPECT_TRUE (test::closeTo (image.getPixelAt (2, y), strip, 8))
                << "skin " << skin << " y " << y << ": " << test::describe (image.getPixelAt (2, y));
        for (const int y : { 5, h - 6 })
            EXPECT_FALSE (test::closeTo (image.getPixelAt (2, y), strip, 8)) << "skin " << skin << " y " << y;
        // Column 159 lies right of the knobs, which end at x = 156, and inside the outline.
        EXPECT_TRUE (test::closeTo (image.getPixelAt (159, h / 2), body, 8))
            << "skin " << skin << ": " << test::describe (image.getPixelAt (159, h / 2));
    }
    // Sets a fixed skin after the loop, so the last skin tried does not carry into later tests.
    applySkin (Skin::zeribMidnight);
}
} // namespace
} // namespace vesk
