/*
 * Checks the equaliser's bottom bar against a test processor harness, in three groups. The first
 * fixture keeps the bar off screen and refreshes it by hand. Each test sets band parameters,
 * selects bands, then calls settle, which moves the harness clock past the combos' edit guard and
 * calls followBands. Each test then reads the widgets, or counts parameter writes with a
 * ParameterRecorder. The window fixture puts the bar on the desktop so that mouse drags and the
 * modal "Switch to FIR?" alert go through a real peer. A free test checks the readout strings from
 * barReadoutValues.
 */
#include "BandEditTestSupport.h"
#include "GuiTestSupport.h"

#include "editor/eq/BottomBar.h"
#include "editor/look/SkinPalette.h"
#include "editor/eq/BottomBarText.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk
{
namespace
{
/** Runs the message loop until everything posted so far (a click, a text change) was handled. */
void flushMessages()
{
    // The marker is posted after everything already queued, and the queue runs in order, so once
    // it has run every earlier message has been handled too. A failed ASSERT here only leaves this
    // helper, but it still fails the test.
    bool handled = false;
    juce::MessageManager::callAsync ([&handled] { handled = true; });
    ASSERT_TRUE (test::pumpUntil ([&] { return handled; }));
}

void click (juce::Button& button)
{
    // triggerClick does not run the click at once: it posts a message, so the loop has to be
    // flushed before the click's effect can be checked.
    button.triggerClick();
    flushMessages();
}

// Collects the item texts in row order, so a whole list can be compared with one EXPECT against a
// StringArray.
juce::StringArray itemTexts (const juce::ComboBox& combo)
{
    juce::StringArray texts;
    for (int i = 0; i < combo.getNumItems(); ++i)
        texts.add (combo.getItemText (i));
    return texts;
}

// The processor is declared before the bar, so it is built first and destroyed last; the bar holds
// a reference to it.
class BottomBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test refreshes by hand, as the content does when the editor model reports a change.
        bar.setVisible (true);
    }

    /** Selects bands (all used), the first one primary, and lets the bar settle on them. */
    void select (std::initializer_list<int> bands)
    {
        // A band is written as used only when it is not used yet, so a test that sets "used"
        // beforehand sees no writes from this call. At least one band must be given, because the
        // primary is read from the first element.
        Selection s;
        for (int b : bands)
        {
            if (band (b, "used") < 0.5f)
                processor.set (bandParamId (b, "used"), 1.0f);
            s.selected[(size_t) b] = true;
        }
        s.primary = *bands.begin();
        bar.setSelection (s);
        settle();
    }

    /** Past the combos' edit guard, then a refresh. */
    void settle()
    {
        // 1000 ms is well past the 500 ms guard measured in
        // ACombosChoiceHoldsUntilTheEditGuardHasPassed, so followBands always takes the band's
        // values here.
        processor.clockMs += 1000;
        bar.followBands();
    }

    float band (int b, const char* suffix) { return processor.get (bandParamId (b, suffix)); }

    test::ProcessorHarness processor;
    BottomBar bar { *processor };
};

// Each case gives bands 2 and 5 the same settings and selects both. The bar then refreshes twenty
// times, and the test requires that no parameter was written. A combo whose list has no item for
// the stored choice must show nothing and leave the stored value alone.
TEST_F (BottomBarTest, RefreshesShowEveryBandStateWithoutWritingAnything)
{
    struct StateCase
    {
        const char* what;
        std::initializer_list<std::pair<const char*, float>> settings;
        const char* firstRangeItem;
        int rangeItems;
        int shownRangeId; // 0: no item shown
        int shownModeId; // 0: no item shown
        bool customField, feedback, engine;
    };
    // Range ids are the stored choice plus one. In the first case, Freq Shift at range 3 asks for
    // id 4, but that list only holds ids 1, 2, 3 and 5, so shownRangeId is 0. Transient at range 4
    // asks for id 5, and its ids only reach 4. Shep shows no mode at all.
    const StateCase cases[] = {
        { "Freq Shift at a choice its list lacks",
          { { "veskMode", 1 }, { "range", 3 } },
          "+/- 5 Hz",
          4,
          0,
          2,
          false,
          false,
          false },
        { "Transient at Custom", { { "veskMode", 4 }, { "range", 4 } }, "Unlimited", 4, 0, 4, false, false, false },
        { "Shep at 0.15 c/s", { { "veskMode", 2 }, { "range", 1 } }, "0.05 cyc/s", 5, 2, 0, false, false, false },
        { "Time at Custom", { { "veskMode", 0 }, { "range", 4 }, { "rangeMs", 7.5f } }, "+/- 5 ms", 5, 5, 1, true, true, true },
        { "FFT at Custom", { { "veskMode", 3 }, { "range", 4 }, { "rangeHz", 3000 } }, "FFT 512", 5, 5, 3, true, false, false },
        { "Notch in Time mode", { { "shape", 10 }, { "veskMode", 0 }, { "range", 1 } }, "+/- 5 ms", 5, 2, 1, false, true, false },
        { "Brownian in Time mode",
          { { "shape", 6 }, { "veskMode", 0 }, { "range", 0 } },
          "+/- 5 ms",
          5,
          1,
          1,
          false,
          false,
          false },
    };

    for (const auto& c : cases)
    {
        // Both bands are reset so that a value set by an earlier case, such as shape 10 or
        // rangeMs, cannot leak into this one.
        processor->resetBand (2);
        processor->resetBand (5);
        for (const auto& [suffix, value] : c.settings)
        {
            processor.set (bandParamId (2, suffix), value);
            processor.set (bandParamId (5, suffix), value);
        }
        // Taken before the refresh, so the test can prove that a choice the list lacks is not
        // coerced into a choice the list has.
        const float rangeBefore = band (2, "range");
        // The bands are marked used before the recorder starts, so select() makes no writes of its
        // own and any counted write comes from the bar.
        for (int b : { 2, 5 })
            processor.set (bandParamId (b, "used"), 1.0f);

        test::ParameterRecorder recorder (*processor);
        select ({ 2, 5 });
        // Each settle adds another second, so the bar refreshes repeatedly well past the guard; a
        // write triggered by a refresh would have many chances to show up.
        for (int i = 0; i < 20; ++i)
            settle();

        EXPECT_EQ (recorder.totalWrites(), 0) << c.what << ": a refresh never writes";
        EXPECT_EQ (band (2, "range"), rangeBefore) << c.what;
        EXPECT_EQ (bar.rangeCombo.getNumItems(), c.rangeItems) << c.what;
        EXPECT_EQ (bar.rangeCombo.getItemText (0), c.firstRangeItem) << c.what;
        EXPECT_EQ (bar.rangeCombo.getSelectedId(), c.shownRangeId) << c.what;
        EXPECT_EQ (bar.modeCombo.getSelectedId(), c.shownModeId) << c.what;
        EXPECT_EQ (bar.customRangeField.isVisible(), c.customField) << c.what;
        EXPECT_EQ (bar.feedbackKnob.isVisible(), c.feedback) << c.what;
        EXPECT_EQ (bar.engineButton.isVisible(), c.engine) << c.what;
        EXPECT_EQ (bar.parallelButton.isVisible(), c.engine) << c.what;
        EXPECT_EQ (bar.title.getText(), "2 BANDS") << c.what;
    }
}

// With range 0, every mode selects its first row, id 1. Transient's list is one row shorter and
// ends in "Dispersed" rather than Custom.
TEST_F (BottomBarTest, RangeListsFollowTheVeskMode)
{
    struct ListCase
    {
        int mode;
        juce::StringArray items;
    };
    const ListCase cases[] = {
        { 0, { "+/- 5 ms", "+/- 10 ms", "+/- 20 ms", "+/- 100 ms", "Custom" } },
        { 1, { "+/- 5 Hz", "+/- 20 Hz", "+/- 100 Hz", "Custom" } },
        { 2, { "0.05 cyc/s", "0.15 cyc/s", "0.4 cyc/s", "1.0 cyc/s", "Custom" } },
        { 3, { "FFT 512", "FFT 1024", "FFT 2048", "FFT 4096", "Custom" } },
        { 4, { "Unlimited", "Hard Clip", "Soft Clip", "Dispersed" } },
    };
    for (const auto& c : cases)
    {
        // The mode and range are written before select(), so the bar builds its range list from
        // the new mode.
        processor.set (bandParamId (0, "veskMode"), (float) c.mode);
        processor.set (bandParamId (0, "range"), 0.0f);
        select ({ 0 });
        EXPECT_EQ (itemTexts (bar.rangeCombo), c.items) << "mode " << c.mode;
        EXPECT_EQ (bar.rangeCombo.getSelectedId(), 1) << "mode " << c.mode;
        // Freq Shift's Custom is still choice 4 (id 5): the ids are the choices, not the rows.
        EXPECT_EQ (bar.rangeCombo.getItemId (bar.rangeCombo.getNumItems() - 1), c.mode == 4 ? 4 : 5);
    }
}

// Bands 1 and 4 start with different shapes, gains and aux2 values, and every control must bring
// both to the same value. Band 7 is never selected and must keep its gain of 3.
TEST_F (BottomBarTest, ControlsWriteTheSelectedBands)
{
    processor.setBand (1, { { "shape", 0 }, { "gain", 6 } });
    processor.setBand (4, { { "shape", 2 }, { "gain", -4 }, { "aux2", 0.7f } });
    processor.set (bandParamId (7, "gain"), 3.0f); // not selected
    select ({ 1, 4 });

    struct EditCase
    {
        const char* what;
        std::function<void (BottomBar&)> edit;
        const char* suffix;
        float expected;
    };
    // Feedback is set before the table, so its first case only checks the write. At 0.8 the
    // readout reads "80 %" in the danger colour.
    bar.feedbackKnob.setValue (0.8, juce::sendNotificationSync);
    settle();
    EXPECT_EQ (bar.feedbackReadout.getText(), "80 %");
    EXPECT_EQ (bar.feedbackReadout.findColour (juce::Label::textColourId), SkinPalette::danger);

    // The cases run in order and build on each other: the type combo's id is the shape plus one,
    // so id 11 leaves shape 10, which the last case checks. The range combo's id 4 stores choice
    // 3. The on button starts on, so one click stores 0.
    const EditCase cases[] = {
        { "feedback", [] (BottomBar&) {}, "fb", 0.8f },
        { "parallel", [] (BottomBar& b) { click (b.parallelButton); }, "parallel", 1.0f },
        { "on", [] (BottomBar& b) { click (b.onButton); }, "on", 0.0f },
        { "range", [] (BottomBar& b) { b.rangeCombo.setSelectedId (4, juce::sendNotificationSync); }, "range", 3.0f },
        { "mode FFT", [] (BottomBar& b) { b.modeCombo.setSelectedId (3, juce::sendNotificationSync); }, "veskMode", 3.0f },
        { "type Runaway Res also zeroes PAIN", [] (BottomBar& b) { b.typeCombo.setSelectedId (8, juce::sendNotificationSync); },
          "aux2", 0.0f },
        { "type Notch also zeroes the gain", [] (BottomBar& b) { b.typeCombo.setSelectedId (11, juce::sendNotificationSync); },
          "gain", 0.0f },
        { "the shape itself", [] (BottomBar&) {}, "shape", 10.0f },
    };
    for (const auto& c : cases)
    {
        c.edit (bar);
        EXPECT_NEAR (band (1, c.suffix), c.expected, 1e-4f) << c.what;
        EXPECT_NEAR (band (4, c.suffix), c.expected, 1e-4f) << c.what;
        // Settling between edits lets the guard expire and the bar reload from the new values, so
        // the next edit starts from the written state.
        settle();
    }
    EXPECT_EQ (band (7, "gain"), 3.0f) << "an unselected band is left alone";
}

// A Shep band shows no item in the mode combo (id 0), yet picking id 1 still writes veskMode 0.
TEST_F (BottomBarTest, AShepBandCanBeSwitchedToTimeFromTheModeCombo)
{
    processor.set (bandParamId (3, "veskMode"), 2.0f);
    select ({ 3 });
    ASSERT_EQ (bar.modeCombo.getSelectedId(), 0);
    bar.modeCombo.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (band (3, "veskMode"), 0.0f);
}

// The user's pick of id 3 holds at 400 ms after the edit. At 600 ms the bar shows the host's shape
// 5 as id 6, which fits the shape-plus-one mapping.
TEST_F (BottomBarTest, ACombosChoiceHoldsUntilTheEditGuardHasPassed)
{
    select ({ 0 });
    bar.typeCombo.setSelectedId (3, juce::sendNotificationSync); // Ripple
    processor.set (bandParamId (0, "shape"), 5.0f); // the host moves it on at once
    processor.clockMs += 400;
    bar.followBands();
    EXPECT_EQ (bar.typeCombo.getSelectedId(), 3) << "within 500 ms the user's choice stays";
    processor.clockMs += 200;
    bar.followBands();
    EXPECT_EQ (bar.typeCombo.getSelectedId(), 6) << "then the combo follows the band";
}

// The primary band 0 is Brownian, so the aux1 write reaches band 0 and band 2, which is also
// Brownian. Band 1 is a Ripple, so its aux1 stays at 0.2.
TEST_F (BottomBarTest, AuxKnobsWriteOnlyBandsOfThePrimarysShape)
{
    processor.setBand (0, { { "shape", 6 }, { "aux1", 0.1f } }); // Brownian, primary
    processor.setBand (1, { { "shape", 2 }, { "aux1", 0.2f } }); // Ripple
    processor.setBand (2, { { "shape", 6 }, { "aux1", 0.3f } }); // Brownian
    select ({ 0, 1, 2 });
    ASSERT_TRUE (bar.aux1Knob.isVisible());
    bar.aux1Knob.setValue (0.6, juce::sendNotificationSync);
    EXPECT_NEAR (band (0, "aux1"), 0.6f, 1e-4f);
    EXPECT_NEAR (band (2, "aux1"), 0.6f, 1e-4f);
    EXPECT_NEAR (band (1, "aux1"), 0.2f, 1e-4f) << "a Ripple's RIPPLES are not a Brownian's WANDER";
}

TEST_F (BottomBarTest, CustomRangeFieldShowsAndCommitsOnlyWhatWasTyped)
{
    struct FieldCase
    {
        int mode;
        const char* rangeSuffix;
        float stored;
        const char* shown;
        float for5000, for02; // what an entry of 5000 and of 0.2 stores
    };
    const FieldCase cases[] = {
        { 0, "rangeMs", 7.5f, "7.5", 1000.0f, 1.0f },     { 0, "rangeMs", 250.0f, "250", 1000.0f, 1.0f },
        { 1, "rangeHz", 50.0f, "50", 2000.0f, 1.0f },     { 2, "rangeHz", 15.0f, "0.15", 2000.0f, 20.0f },
        { 3, "rangeHz", 1000.0f, "1024", 5000.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        processor.setBand (0, { { "veskMode", (float) c.mode }, { "range", 4 }, { c.rangeSuffix, c.stored } });
        select ({ 0, 1 });
        ASSERT_TRUE (bar.customRangeField.isVisible());
        EXPECT_EQ (bar.customRangeField.getText(), c.shown) << "mode " << c.mode;

        // Focus in and out without typing: nothing is written back.
        test::ParameterRecorder recorder (*processor);
        // The callbacks are called directly, with the text still as the bar filled it in, so this
        // is a focus in and out with nothing typed.
        bar.customRangeField.onFocusLost();
        bar.customRangeField.onReturnKey();
        EXPECT_EQ (recorder.totalWrites(), 0) << "mode " << c.mode;
        EXPECT_NEAR (band (0, c.rangeSuffix), c.stored, 1e-3f) << "mode " << c.mode;

        for (const auto& [typed, expected] : { std::pair { "5000", c.for5000 }, std::pair { "0.2", c.for02 } })
        {
            // The change is sent as a notification; flushing lets the bar handle the text change
            // before Return commits it.
            bar.customRangeField.setText (typed, true);
            flushMessages();
            bar.customRangeField.onReturnKey();
            EXPECT_NEAR (band (0, c.rangeSuffix), expected, 1e-3f) << "mode " << c.mode << ", typed " << typed;
            EXPECT_NEAR (band (1, c.rangeSuffix), expected, 1e-3f) << "every selected band";
        }
    }
}

// With serial routing on, the engine button reads SMOOTH and is toggled whatever smoothVesk holds.
// It is also disabled and drawn at alpha 0.4. With parallel routing, smoothVesk alone picks
// between FIR and SMOOTH.
TEST_F (BottomBarTest, SerialRoutingShowsTheEngineAsSmoothAndDisabled)
{
    struct EngineCase
    {
        bool serial, smooth;
        const char* text;
        bool toggled, enabled;
    };
    const EngineCase cases[] = {
        { false, false, "FIR", false, true },
        { false, true, "SMOOTH", true, true },
        { true, false, "SMOOTH", true, false },
        { true, true, "SMOOTH", true, false },
    };
    for (const auto& c : cases)
    {
        processor.set ("bandsSerial", c.serial ? 1.0f : 0.0f);
        processor.set (bandParamId (0, "smoothVesk"), c.smooth ? 1.0f : 0.0f);
        select ({ 0 });
        const auto what = ::testing::Message() << "serial " << c.serial << ", smooth " << c.smooth;
        EXPECT_EQ (bar.engineButton.getButtonText(), c.text) << what;
        EXPECT_EQ (bar.engineButton.getToggleState(), c.toggled) << what;
        EXPECT_EQ (bar.engineButton.isEnabled(), c.enabled) << what;
        EXPECT_FLOAT_EQ (bar.engineButton.getAlpha(), c.enabled ? 1.0f : 0.4f) << what;
    }
}

// Each aux case sets the shape and both aux values and checks the name and both readouts. PAIN
// turns the danger colour at 90 % but not at 29 %. SLOPE reads aux2 around 0.5: 0.6 gives +20 %,
// 0.4 gives -20 %. Shape 0 shows no name and no aux knobs.
TEST_F (BottomBarTest, TextsOfTheAuxSectionAndStatus)
{
    struct AuxCase
    {
        int shape;
        float aux1, aux2;
        const char *name, *aux1Text, *aux2Text;
        bool danger;
    };
    const AuxCase cases[] = {
        { 2, 0.5f, 0.5f, "RIPPLE", "RIPPLES 3.5", "", false },
        { 6, 0.25f, 0.0f, "BROWNIAN", "WANDER 1.0 oct", "RATE 0.05 Hz", false },
        { 7, 0.5f, 0.9f, "RUNAWAY RES", "BITE 1.0", "PAIN 90 %", true },
        { 7, 0.0f, 0.29f, "RUNAWAY RES", "BITE 0.1", "PAIN 29 %", false },
        { 1, 0.0f, 0.6f, "FLAT BELL", "", "SLOPE +20 %", false },
        { 1, 0.0f, 0.4f, "FLAT BELL", "", "SLOPE -20 %", false },
        { 1, 0.0f, 0.5f, "FLAT BELL", "", "SLOPE 0 %", false },
        { 0, 0.0f, 0.5f, "", "", "", false },
    };
    for (const auto& c : cases)
    {
        processor.setBand (0, { { "shape", (float) c.shape }, { "aux1", c.aux1 }, { "aux2", c.aux2 } });
        select ({ 0 });
        const auto what = ::testing::Message() << "shape " << c.shape << " aux2 " << c.aux2;
        EXPECT_EQ (bar.shapeName.isVisible(), juce::String (c.name).isNotEmpty()) << what;
        if (bar.shapeName.isVisible())
        {
            EXPECT_EQ (bar.shapeName.getText(), c.name) << what;
        }
        // A hidden knob counts as empty text, so the table can use "" for a knob the shape does
        // not show.
        EXPECT_EQ (bar.aux1Knob.isVisible() ? bar.aux1Readout.getText() : juce::String(), c.aux1Text) << what;
        EXPECT_EQ (bar.aux2Knob.isVisible() ? bar.aux2Readout.getText() : juce::String(), c.aux2Text) << what;
        EXPECT_EQ (bar.aux2Readout.findColour (juce::Label::textColourId) == SkinPalette::danger, c.danger) << what;
    }

    struct StatusCase
    {
        std::initializer_list<std::pair<const char*, float>> settings;
        bool zeroLat;
        const char* start;
    };
    const StatusCase statuses[] = {
        { { { "veskMode", 3 }, { "range", 3 } }, false, "FFT > 2048: HIGH LATENCY" },
        { { { "veskMode", 3 }, { "range", 1 } }, false, "FFT MODE: HIGH LATENCY 10 ms" },
        { { { "veskMode", 0 }, { "range", 3 } }, true, "ZERO-LAT: no prelay" },
        { { { "veskMode", 0 }, { "range", 3 } }, false, "HIGH LATENCY: 10 ms" },
        { { { "veskMode", 0 }, { "range", 2 } }, false, "" },
    };
    for (const auto& s : statuses)
    {
        // The band is reset first because setBand only writes the listed values, and the aux cases
        // left a shape and aux values behind.
        processor->resetBand (0);
        processor.setBand (0, s.settings);
        processor.set ("zeroLat", s.zeroLat ? 1.0f : 0.0f);
        select ({ 0 });
        // Only the start of the status is fixed, because some messages carry more text. The second
        // check makes an empty expectation mean an empty status.
        EXPECT_TRUE (bar.status.getText().startsWith (s.start)) << bar.status.getText();
        EXPECT_EQ (bar.status.getText().isEmpty(), juce::String (s.start).isEmpty());
    }
}

// The four texts come back as frequency, gain, time and Q, which is not the order of the struct's
// fields. The time reading follows the mode's unit: in mode 3, 0.45 reads "45 %". Frequencies
// switch to kHz at 1000: 1234.5 gives "1.23 kHz" and 999.5 gives "999 Hz".
TEST (BottomBarText, ReadoutsReadEachModeInItsOwnUnit)
{
    struct ReadoutCase
    {
        float freq, gain, q, time;
        int mode;
        std::array<const char*, 4> texts;
    };
    const ReadoutCase cases[] = {
        { 440.0f, 3.0f, 0.707f, 1.5f, 0, { "440 Hz", "3.0 dB", "+1.50 ms", "0.71" } },
        { 440.5f, -3.0f, 1.0f, -2.25f, 0, { "440 Hz", "-3.0 dB", "-2.25 ms", "1.00" } },
        { 1234.5f, 0.0f, 1.0f, 50.0f, 1, { "1.23 kHz", "0.0 dB", "+50.0 Hz", "1.00" } },
        { 1000.0f, 0.0f, 1.0f, 0.1f, 2, { "1.00 kHz", "0.0 dB", "+0.10 c/s", "1.00" } },
        { 999.5f, 0.0f, 1.0f, 0.45f, 3, { "999 Hz", "0.0 dB", "45 %", "1.00" } },
        { 20.0f, 0.0f, 6.0f, -0.5f, 4, { "20 Hz", "0.0 dB", "-50 %", "6.00" } },
    };
    for (const auto& c : cases)
    {
        BandSnapshot s;
        s.freq = c.freq;
        s.gain = c.gain;
        s.q = c.q;
        s.time = c.time;
        s.veskMode = c.mode;
        const auto texts = barReadoutValues (s);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (texts[i], c.texts[i]) << "mode " << c.mode << " readout " << i;
    }
}
} // namespace
} // namespace vesk

namespace vesk
{
namespace
{
// Drags and the "Switch to FIR?" alert need a real window (Xvfb in the test script): the bar is
// put on the desktop and mouse events go through its peer, as the windowing system sends them.
class BottomBarWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The bar is created per test so that AnAnswerAfterTheBarIsGoneWritesNothing can destroy
        // it early. It is given a real size and peer so that events can be aimed at its knobs.
        bar = std::make_unique<BottomBar> (*processor);
        bar->setSize (898, 96);
        bar->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        bar->setVisible (true);
        ASSERT_NE (bar->getPeer(), nullptr);
        // The predicate never holds, so this simply runs the loop up to its limit and lets the new
        // window settle before events are sent.
        test::pumpUntil ([] { return false; }, 50);
    }

    void TearDown() override
    {
        // Any alert still open is dismissed so it cannot outlive the test. The bar may already be
        // gone if a test reset it.
        closeAlert (0);
        if (bar != nullptr)
            bar->removeFromDesktop();
    }

    // Unlike the other fixture's select(), this one writes "used" every time and does not settle
    // the clock.
    void select (std::initializer_list<int> bands)
    {
        Selection s;
        for (int b : bands)
        {
            processor.set (bandParamId (b, "used"), 1.0f);
            s.selected[(size_t) b] = true;
        }
        s.primary = *bands.begin();
        bar->setSelection (s);
    }

    void send (juce::Point<float> at, bool down)
    {
        // The event goes in through the peer as a left-button press or a plain move. The short
        // dispatch loop that follows lets the bar handle it before the next event is sent.
        bar->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                          juce::ModifierKeys (down ? juce::ModifierKeys::leftButtonModifier : 0),
                                          juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                          juce::Time::currentTimeMillis());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // Move, press, three steps of 8 px upward, then release: one press-to-release gesture on the
    // knob's centre.
    void drag (juce::Component& knob)
    {
        const auto c = knob.getBounds().getCentre().toFloat();
        send (c, false);
        send (c, true);
        for (float dy : { 8.0f, 16.0f, 24.0f })
            send (c.translated (0.0f, -dy), true);
        send (c.translated (0.0f, -24.0f), false);
    }

    static juce::AlertWindow* openAlert()
    {
        // Returns the topmost modal component only if it is an AlertWindow, and null otherwise.
        auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        return dynamic_cast<juce::AlertWindow*> (modal);
    }

    static void closeAlert (int result)
    {
        if (auto* alert = openAlert())
        {
            // After the alert has gone, the flush lets its asynchronous result callback run, so
            // the effect of the answer can be checked next.
            alert->exitModalState (result);
            test::pumpUntil ([] { return openAlert() == nullptr; });
            flushMessages();
        }
    }

    float band (int b, const char* suffix) { return processor.get (bandParamId (b, suffix)); }

    test::ProcessorHarness processor;
    std::unique_ptr<BottomBar> bar;
};

// Each drag must open and close exactly one gesture on each band it writes. The aux knobs only
// write the Brownian bands 0 and 1, while feedback writes all three bands.
TEST_F (BottomBarWindowTest, KnobDragsAreOneGesturePerBandTheyWrite)
{
    processor.setBand (0, { { "shape", 6 } }); // Brownian: aux knobs and no feedback
    processor.setBand (1, { { "shape", 6 } });
    processor.setBand (2, { { "shape", 2 } });
    select ({ 0, 1, 2 });
    ASSERT_TRUE (bar->aux1Knob.isVisible());

    struct DragCase
    {
        const char* what;
        juce::Slider BottomBar::*knob;
        const char* suffix;
        std::array<int, 3> gestures; // per band 0, 1, 2
    };
    const DragCase cases[] = {
        { "aux1 on Brownians only", &BottomBar::aux1Knob, "aux1", { 1, 1, 0 } },
        { "aux2 on Brownians only", &BottomBar::aux2Knob, "aux2", { 1, 1, 0 } },
        { "feedback on every selected band", &BottomBar::feedbackKnob, "fb", { 1, 1, 1 } },
    };
    for (const auto& c : cases)
    {
        // Brownian bands hide the feedback knob, so all three bands are switched to shape 0 and
        // the bar is refreshed before the feedback drag.
        if (c.suffix == juce::String ("fb"))
        {
            for (int b : { 0, 1, 2 })
                processor.setBand (b, { { "shape", 0 } });
            bar->refresh();
            ASSERT_TRUE (bar->feedbackKnob.isVisible());
        }
        test::ParameterRecorder recorder (*processor);
        // The case holds a pointer to a member, which picks which slider of the live bar gets
        // dragged.
        drag (bar.get()->*(c.knob));
        for (int b = 0; b < 3; ++b)
        {
            // The recorder counts gesture begins and ends per parameter index, so the band's
            // parameter id is turned into its index.
            const int index = test::ParameterRecorder::indexOf (*processor, bandParamId (b, c.suffix));
            EXPECT_EQ (recorder.begins[index], c.gestures[(size_t) b]) << c.what << ", band " << b;
            EXPECT_EQ (recorder.ends[index], c.gestures[(size_t) b]) << c.what << ", band " << b;
        }
    }
}

// A smooth band that is moving must ask before switching to FIR. Three kinds of motion each
// trigger the alert: an LFO depth of 0.01, an automation streak of 4, and an assignment on the
// frequency. Cancel, result 0, keeps the band smooth. With no motion and a streak of 3, the switch
// happens without asking.
TEST_F (BottomBarWindowTest, AMovingSmoothBandAsksBeforeSwitchingToFir)
{
    struct MotionCase
    {
        const char* what;
        std::function<void (test::ProcessorHarness&)> move;
    };
    const MotionCase cases[] = {
        { "its LFO", [] (test::ProcessorHarness& h) { h.set (bandParamId (0, "lfoDepth"), 0.01f); } },
        { "host automation", [] (test::ProcessorHarness& h) { h->bandAutomationStreak[0] = 4; } },
        { "an assignment on its frequency",
          [] (test::ProcessorHarness& h) { h->addAssignment (0, bandParamId (0, "freq"), 0.5f); } },
    };
    for (const auto& c : cases)
    {
        // Band, streak and modulation are all cleared so that only this case's motion is present.
        processor->resetBand (0);
        processor->bandAutomationStreak[0] = 0;
        processor->resetModulation();
        processor.set (bandParamId (0, "smoothVesk"), 1.0f);
        c.move (processor);
        select ({ 0 });

        bar->toggleEngine();
        ASSERT_TRUE (test::pumpUntil ([] { return openAlert() != nullptr; })) << c.what;
        EXPECT_EQ (openAlert()->getName(), "Switch to FIR?");
        closeAlert (0); // "Cancel"
        EXPECT_EQ (band (0, "smoothVesk"), 1.0f) << c.what << ": Cancel keeps it smooth";
    }

    // A band that stands still switches without asking.
    processor->resetBand (0);
    processor->resetModulation();
    processor->bandAutomationStreak[0] = 3;
    select ({ 0 });
    bar->toggleEngine();
    flushMessages();
    EXPECT_EQ (openAlert(), nullptr);
    EXPECT_EQ (band (0, "smoothVesk"), 0.0f);
    // Going back from FIR to smooth never asks.
    bar->toggleEngine();
    EXPECT_EQ (band (0, "smoothVesk"), 1.0f) << "and back to smooth";

    processor.set (bandParamId (0, "lfoDepth"), 0.5f);
    bar->toggleEngine();
    ASSERT_TRUE (test::pumpUntil ([] { return openAlert() != nullptr; }));
    // Result 1 is the confirming answer, and it does write the switch.
    closeAlert (1); // "Great!"
    EXPECT_EQ (band (0, "smoothVesk"), 0.0f);
}

// The alert is answered after the bar has been destroyed, and the band must stay smooth.
TEST_F (BottomBarWindowTest, AnAnswerAfterTheBarIsGoneWritesNothing)
{
    processor.set (bandParamId (0, "lfoDepth"), 0.2f);
    processor.set (bandParamId (0, "smoothVesk"), 1.0f);
    select ({ 0 });
    bar->toggleEngine();
    ASSERT_TRUE (test::pumpUntil ([] { return openAlert() != nullptr; }));
    bar->removeFromDesktop();
    bar.reset();
    closeAlert (1);
    EXPECT_EQ (band (0, "smoothVesk"), 1.0f);
}
} // namespace
} // namespace vesk

namespace vesk
{
namespace
{
// Renders the bar and samples two spots. The first is inside the warning triangle beside the aux2
// knob, where the warm accent appears for shape 7 at both pain levels and not for shapes 6 or 0.
// The second is the left-edge stripe at (2, 48), half the bar's 96 px height. There the band's
// colour at alpha 204 lies over the panel fill at alpha 235.
TEST_F (BottomBarTest, PaintsTheBandStripeAndPainsWarningWhereTheGeometrySays)
{
    struct PaintCase
    {
        int shape;
        float pain;
        bool warning;
    };
    const PaintCase cases[] = { { 7, 0.9f, true }, { 7, 0.1f, true }, { 6, 0.9f, false }, { 0, 0.9f, false } };
    bar.setSize (898, 96);
    for (const auto& c : cases)
    {
        processor.setBand (3, { { "shape", (float) c.shape }, { "aux2", c.pain } });
        select ({ 3 });
        const auto image = bar.createComponentSnapshot (bar.getLocalBounds(), true, 1.0f);

        // Inside the triangle beside the aux2 knob, left of its "!".
        const int kx = 842 + 3, ky = 24 + 2;
        EXPECT_EQ (test::closeTo (image.getPixelAt (kx + 3, ky + 10), SkinPalette::accentWarm, 20), c.warning)
            << "shape " << c.shape << ": " << test::describe (image.getPixelAt (kx + 3, ky + 10));

        // The band's colour stripe along the left edge, over the panel fill.
        const auto expected = SkinPalette::panelFill.withAlpha ((juce::uint8) 235)
                                  .overlaidWith (SkinPalette::bandColours[3].withAlpha ((juce::uint8) 204));
        EXPECT_TRUE (test::closeTo (image.getPixelAt (2, 48), expected, 12)) << test::describe (image.getPixelAt (2, 48));
    }
}
} // namespace
} // namespace vesk
