/*
 * Tests the content's band controls: the band panel and the bottom strip with its four knobs. They
 * check that a selection made on the display, by the content or through the panel shows the same
 * everywhere. They also check where the strip and panel sit relative to the display's edge and
 * frequency labels, how knobs follow parameters, undo and band range, and how one knob edit
 * spreads over selected bands. The first fixture has no window, and use() sets the "used"
 * parameter and hands the display matching snapshots. The second fixture opens the whole editor in
 * a window and sends mouse events through its peer, for drags and held knobs.
 */
#include "BandEditTestSupport.h"
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"

#include "editor/VeskEQContent.h"
#include "editor/eq/BandControlPlacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace vesk
{
namespace
{
class ContentBandControlsTest : public ::testing::Test
{
protected:
    // Cancelling with true moves components to their final positions, so no animation outlives the
    // test's components.
    void TearDown() override { juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true); }

    void use (std::initializer_list<int> bands)
    {
        for (int b : bands)
            processor.set (bandParamId (b, "used"), 1.0f);
        // Only the listed bands are marked used on the display; any band shown earlier but not
        // listed becomes unused there.
        std::array<BandSnapshot, numBands> shown {};
        for (int b : bands)
            shown[(size_t) b].used = true;
        content.getDisplay().showBands (shown);
    }

    /** Selects several bands as a lasso on the display would, the first one primary. */
    void selectAll (std::initializer_list<int> bands)
    {
        Selection s;
        for (int b : bands)
            s.selected[(size_t) b] = true;
        s.primary = *bands.begin();
        // The display's selection is set first, so the display and the content hold the same
        // selection.
        content.getDisplay().getSelection() = s;
        content.applySelection (s);
    }

    float band (int b, const char* suffix) { return processor.get (bandParamId (b, suffix)); }

    // True only when all four knobs are visible.
    bool knobsVisible()
    {
        return content.getStripKnobs().getKnob (StripKnobs::freq).isVisible()
               && content.getStripKnobs().getKnob (StripKnobs::gain).isVisible()
               && content.getStripKnobs().getKnob (StripKnobs::q).isVisible()
               && content.getStripKnobs().getKnob (StripKnobs::time).isVisible();
    }

    test::ProcessorHarness processor;
    VeskEQContent content { *processor };
};

TEST_F (ContentBandControlsTest, ClickingABandOfTheSelectionOnlyMovesThePrimary)
{
    use ({ 1, 3, 5 });
    selectAll ({ 1, 3 });
    ASSERT_TRUE (content.getBottomStrip().isVisible());
    EXPECT_EQ (content.getBottomStrip().title.getText(), "2 BANDS");

    // Band 3 is already selected, so both stay selected and only the primary moves to 3.
    content.selectBand (3);
    EXPECT_TRUE (content.getSelection().selected[1] && content.getSelection().selected[3]);
    EXPECT_EQ (content.getSelection().primary, 3);
    EXPECT_EQ (content.getDisplay().getSelection().primary, 3);
    EXPECT_EQ (content.getSelection().count(), 2);

    // Band 5 lies outside the selection, so it replaces the selection; titles count from one, so
    // band 5 shows as "BAND 6".
    content.selectBand (5);
    EXPECT_EQ (content.getSelection().count(), 1);
    EXPECT_TRUE (content.getSelection().selected[5]);
    EXPECT_EQ (content.getDisplay().getSelection().primary, 5);
    EXPECT_EQ (content.getDisplay().getSelection().count(), 1);
    EXPECT_EQ (content.getBottomStrip().title.getText(), "BAND 6");
}

TEST_F (ContentBandControlsTest, OneSelectionShowsAlikeWhereverItChanges)
{
    use ({ 1, 3, 5 });
    // The frequencies are far apart so that the three nodes do not overlap on the display.
    for (const auto& [b, freq] : { std::pair { 1, 100.0f }, { 3, 1000.0f }, { 5, 8000.0f } })
        processor.set (bandParamId (b, "freq"), freq);
    auto& display = content.getDisplay();
    // Places the nodes, so getNodePosition gives where a click hits them.
    display.refreshBands();
    const auto clickNode = [&] (int band, juce::ModifierKeys mods)
    {
        const auto at = test::mouseEventAt (display, display.getNodePosition (band), mods);
        display.mouseDown (at);
        display.mouseUp (at);
    };
    const juce::ModifierKeys ctrl (juce::ModifierKeys::commandModifier);
    struct Step
    {
        const char* what;
        std::function<void()> change;
        const char* title;
        std::vector<int> selected;
    };
    const Step steps[] = {
        { "a node clicked on the display", [&] { clickNode (3, {}); }, "BAND 4", { 3 } },
        { "another one Ctrl-clicked", [&] { clickNode (5, ctrl); }, "2 BANDS", { 3, 5 } },
        { "the content makes one of them primary", [&] { content.selectBand (3); }, "2 BANDS", { 3, 5 } },
        { "the content sets another", [&] { selectAll ({ 1 }); }, "BAND 2", { 1 } },
        { "a lone click on the primary node", [&] { clickNode (1, {}); }, "BAND 2", { 1 } },
    };
    for (const auto& step : steps)
    {
        step.change();
        EXPECT_TRUE (content.getBandPanel().isVisible() && content.getBottomStrip().isVisible()) << step.what;
        EXPECT_EQ (content.getBandPanel().title.getText(), step.title) << step.what;
        EXPECT_EQ (content.getBottomStrip().title.getText(), step.title) << step.what;
        EXPECT_TRUE (knobsVisible()) << step.what;
        for (int b : { 1, 3, 5 })
        {
            const bool wanted = std::find (step.selected.begin(), step.selected.end(), b) != step.selected.end();
            EXPECT_EQ (display.getSelection().selected[(size_t) b], wanted) << step.what << ", band " << b;
            EXPECT_EQ (content.getBandPanel().getSelection().selected[(size_t) b], wanted) << step.what << ", band " << b;
        }
    }

    // The panel's delete empties it for everyone.
    content.getBandPanel().deleteSelectedBands();
    EXPECT_EQ (display.getSelection().count(), 0);
    EXPECT_FALSE (content.getBandPanel().isVisible() || content.getBottomStrip().isVisible() || knobsVisible());
    EXPECT_EQ (band (1, "used"), 0.0f);
}

TEST_F (ContentBandControlsTest, SelectionShowsTheControlsAndAnEmptyOneHidesThem)
{
    use ({ 2 });
    struct Step
    {
        const char* what;
        std::function<void (VeskEQContent&)> act;
        bool controls, knobs;
    };
    const Step steps[] = {
        { "a used band", [] (VeskEQContent& c) { c.selectBand (2); }, true, true },
        { "nothing selected", [] (VeskEQContent& c) { c.applySelection ({}); }, false, false },
        { "an unused band: the controls come, the knobs stay away", [] (VeskEQContent& c) { c.selectBand (9); }, true, false },
        { "the panel's delete", [] (VeskEQContent& c) { c.getBandPanel().onBandsDeleted(); }, false, false },
    };
    for (const auto& s : steps)
    {
        s.act (content);
        EXPECT_EQ (content.getBottomStrip().isVisible(), s.controls) << s.what;
        EXPECT_EQ (content.getBandPanel().isVisible(), s.controls) << s.what;
        EXPECT_EQ (knobsVisible(), s.knobs) << s.what;
        EXPECT_EQ (content.getStripKnobs().getKnob (StripKnobs::freq).isVisible(), s.knobs) << s.what;
    }
}

TEST_F (ContentBandControlsTest, TheStripSitsOnTheDisplaysBottomEdgeWithTheKnobsOnIt)
{
    struct WidthCase
    {
        int shape, width;
    };
    // Shape and expected strip width; shapes 6 and 1 give the same width.
    const WidthCase cases[] = { { 0, 708 }, { 2, 820 }, { 6, 898 }, { 1, 898 } };
    use ({ 4 });
    for (const auto& c : cases)
    {
        processor.set (bandParamId (4, "shape"), (float) c.shape);
        content.selectBand (4);
        content.layoutBandStrip();

        const auto D = content.getDisplay().getBounds(), S = content.getBottomStrip().getBounds();
        EXPECT_EQ (S.getWidth(), c.width) << "shape " << c.shape;
        EXPECT_EQ (S.getHeight(), 96);
        // 96 px tall and placed 104 px above the display's bottom, so the strip ends 8 px above
        // that edge.
        EXPECT_EQ (S.getY(), D.getBottom() - 104);
        EXPECT_GE (S.getX(), D.getX() + 6);
        EXPECT_LE (S.getRight(), D.getRight() - 6);
        // Knob positions are fixed offsets from the strip's top-left corner, whatever its width.
        EXPECT_EQ (content.getStripKnobs().getKnob (StripKnobs::gain).getBounds(),
                   juce::Rectangle<int> (S.getX() + 248, S.getY() + 24, 52, 52));
        EXPECT_EQ (content.getStripKnobs().getKnob (StripKnobs::q).getBounds(),
                   juce::Rectangle<int> (S.getX() + 380, S.getY() + 33, 34, 34));

        const auto P = content.getBandPanel().getBounds();
        EXPECT_EQ (P.getWidth(), 164);
        EXPECT_GE (P.getX(), D.getX() + 6);
        EXPECT_LE (P.getRight(), D.getRight() - 6);
    }

    // Closing the footer makes the display taller, and the strip must move with its new bottom
    // edge.
    content.toggleFooter(); // closed: the display grows and the strip follows its edge
    content.layoutBandStrip();
    EXPECT_EQ (content.getBottomStrip().getY(), content.getDisplay().getBottom() - 104);
    EXPECT_TRUE (knobsVisible());
}

TEST_F (ContentBandControlsTest, TheFrequencyLabelsStandClearOfTheStripAndThePanel)
{
    use ({ 4 });
    // With nothing selected, this is the reference position of the labels.
    const int underPlot = content.getDisplay().frequencyLabelTop();
    EXPECT_GT (underPlot, (int) content.getDisplay().getPlotArea().getBottom()) << "without a strip, under the plot";

    // A band low on the display puts the panel below its node, as near the strip as it may come.
    for (const float gain : { 24.0f, -3.0f, -30.0f })
    {
        for (const bool footerOpen : { true, false })
        {
            if (content.isFooterOpen() != footerOpen)
                content.toggleFooter();
            processor.set (bandParamId (4, "gain"), gain);
            content.getDisplay().refreshBands();
            content.selectBand (4);
            content.layoutBandStrip();
            content.placeBandPanel();

            const auto D = content.getDisplay().getBounds();
            const int labelTop = D.getY() + content.getDisplay().frequencyLabelTop();
            // The test treats the label row as 18 px tall.
            const juce::Rectangle<int> labelRow (D.getX(), labelTop, D.getWidth(), 18);
            const auto what = "gain " + juce::String (gain) + (footerOpen ? ", footer open" : ", footer closed");
            EXPECT_FALSE (labelRow.intersects (content.getBottomStrip().getBounds())) << what;
            EXPECT_FALSE (labelRow.intersects (content.getBandPanel().getBounds())) << what;
            EXPECT_GT (labelTop, content.getDisplay().getY() + (int) content.getDisplay().getPlotArea().getCentreY()) << what;
        }
    }

    // The loop ends with the footer closed, so this toggle opens it again.
    content.toggleFooter();
    ASSERT_TRUE (content.isFooterOpen());
    content.applySelection ({});
    EXPECT_EQ (content.getDisplay().frequencyLabelTop(), underPlot) << "back under the plot once the strip has gone";
}

TEST_F (ContentBandControlsTest, KnobsFollowTheBandAndItsRange)
{
    use ({ 0 });
    content.selectBand (0);
    struct FollowCase
    {
        const char* what;
        // Parameters not named in a case keep their values from earlier cases.
        std::initializer_list<std::pair<const char*, float>> settings;
        double freq, gain, q, time, timeMax;
        const char* timeText;
    };
    const FollowCase cases[] = {
        { "automation",
          { { "freq", 440 }, { "gain", 4 }, { "q", 2 }, { "time", 3 }, { "range", 1 } },
          440,
          4,
          2,
          3,
          10,
          "+3.00 ms" },
        { "range widened", { { "range", 3 }, { "time", 80 } }, 440, 4, 2, 80, 100, "+80.00 ms" },
        { "range narrowed under the time", { { "range", 2 } }, 440, 4, 2, 20, 20, "+20.00 ms" },
        { "Freq Shift", { { "veskMode", 1 }, { "range", 2 }, { "time", 50 } }, 440, 4, 2, 50, 100, "+50.0 Hz" },
        { "Shep", { { "veskMode", 2 }, { "range", 0 }, { "time", 0.04f } }, 440, 4, 2, 0.04, 0.05, "+0.04 c/s" },
        { "FFT", { { "veskMode", 3 }, { "time", 0.45f } }, 440, 4, 2, 0.45, 1, "45 %" },
        { "Transient", { { "veskMode", 4 }, { "time", -0.5f } }, 440, 4, 2, -0.5, 1, "-50 %" },
    };
    // Each case sets its band values, then ticks the content so the knobs read them.
    for (const auto& c : cases)
    {
        processor.setBand (0, c.settings);
        content.timerCallback();
        EXPECT_NEAR (content.getStripKnobs().getKnob (StripKnobs::freq).getValue(), c.freq, 1e-3) << c.what;
        EXPECT_NEAR (content.getStripKnobs().getKnob (StripKnobs::gain).getValue(), c.gain, 1e-3) << c.what;
        EXPECT_NEAR (content.getStripKnobs().getKnob (StripKnobs::q).getValue(), c.q, 1e-3) << c.what;
        EXPECT_NEAR (content.getStripKnobs().getKnob (StripKnobs::time).getValue(), c.time, 1e-3) << c.what;
        EXPECT_NEAR (content.getStripKnobs().getKnob (StripKnobs::time).getMaximum(), c.timeMax, 1e-3) << c.what;
        EXPECT_EQ (content.getStripKnobs()
                       .getKnob (StripKnobs::time)
                       .getTextFromValue (content.getStripKnobs().getKnob (StripKnobs::time).getValue()),
                   c.timeText)
            << c.what;
    }
    // Below 1 kHz the label shows Hz with one decimal; 1234.5 shows as kHz with two decimals.
    EXPECT_EQ (content.getStripKnobs().getKnob (StripKnobs::freq).getTextFromValue (440.5), "440.5 Hz");
    EXPECT_EQ (content.getStripKnobs().getKnob (StripKnobs::freq).getTextFromValue (1234.5), "1.23 kHz");
    EXPECT_EQ (content.getStripKnobs().getKnob (StripKnobs::gain).getTextFromValue (-3.0), "-3.0 dB");
    EXPECT_EQ (content.getStripKnobs().getKnob (StripKnobs::q).getTextFromValue (0.707), "0.71");
}

TEST_F (ContentBandControlsTest, KnobEditsSpreadOverTheSelectionByTheirRule)
{
    use ({ 0, 1, 2 });
    // Band 1 starts at other values and has range 2, which lets each spread rule show in its
    // numbers.
    processor.setBand (0, { { "freq", 1000 }, { "gain", 0 }, { "q", 1 }, { "range", 0 } });
    processor.setBand (1, { { "freq", 500 }, { "gain", 14 }, { "q", 4 }, { "range", 2 } });
    processor.setBand (2, { { "freq", 8000 }, { "gain", -20 }, { "q", 0.5f }, { "range", 0 } });
    processor.set (bandParamId (3, "gain"), 5.0f);
    selectAll ({ 0, 1, 2 });

    struct EditCase
    {
        const char* what;
        StripKnobs::Knob knob;
        double value;
        const char* suffix;
        std::array<float, 3> expected;
    };
    // Traced from primary band 0: gain 0 to 2 adds 2, so 14 becomes 16 and -20 becomes -18.
    // Frequency 1000 to 2000 doubles the others. The next case doubles again, and 16000 doubled is
    // held at 20000. Q 1 to 2 takes 4 to 8, which is held at 6. Band 1, with range 2, gets time 4,
    // while the range-0 bands get 1.
    const EditCase cases[] = {
        { "gain adds the change, within +-30 dB", StripKnobs::gain, 2.0, "gain", { 2.0f, 16.0f, -18.0f } },
        { "frequency scales", StripKnobs::freq, 2000.0, "freq", { 2000.0f, 1000.0f, 16000.0f } },
        { "frequency scales within 20 kHz", StripKnobs::freq, 4000.0, "freq", { 4000.0f, 2000.0f, 20000.0f } },
        { "Q scales within 6", StripKnobs::q, 2.0, "q", { 2.0f, 6.0f, 1.0f } },
        { "time scales to each band's range", StripKnobs::time, 1.0, "time", { 1.0f, 4.0f, 1.0f } },
    };
    for (const auto& c : cases)
    {
        content.getStripKnobs().getKnob (c.knob).setValue (c.value, juce::sendNotificationSync);
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR (band (b, c.suffix), c.expected[(size_t) b], 0.02f) << c.what << ", band " << b;
        // Lets the content catch up with the edited parameters before the next case.
        content.timerCallback();
    }
    EXPECT_EQ (band (3, "gain"), 5.0f) << "an unselected band is left alone";
}

TEST_F (ContentBandControlsTest, KnobsFollowUndo)
{
    use ({ 0 });
    content.selectBand (0);
    // copyState flushes parameter values into the state tree. The undo transaction between the two
    // calls therefore records the gain change.
    processor->getParameterState().copyState();
    processor->clearUndoHistory();
    processor->beginUndoTransaction();
    content.getStripKnobs().getKnob (StripKnobs::gain).setValue (6.0, juce::sendNotificationSync);
    processor->getParameterState().copyState();
    ASSERT_EQ (band (0, "gain"), 6.0f);
    ASSERT_TRUE (processor->undo());
    content.timerCallback();
    // After undo and a tick, the knob is back at the band's earlier gain of 0.
    EXPECT_NEAR (content.getStripKnobs().getKnob (StripKnobs::gain).getValue(), 0.0, 1e-4);
}

//==============================================================================
// Drags and held knobs need JUCE's real mouse path: the editor in a window (Xvfb in the test
// script), with events sent through its peer.
class ContentBandKnobWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = h.open();
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);
        // Lets the window settle before the content is read.
        test::pumpUntil ([] { return false; }, 50);
        content = editor->getContent();
    }

    void TearDown() override
    {
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        editor->removeFromDesktop();
    }

    void send (juce::Point<float> designPoint, bool down)
    {
        // Points are given in coordinates of a 1080 px wide layout and scaled to the editor's
        // actual width.
        const float scale = (float) editor->getWidth() / 1080.0f;
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, designPoint * scale,
                                             juce::ModifierKeys (down ? juce::ModifierKeys::leftButtonModifier : 0),
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                             juce::Time::currentTimeMillis());
        // Runs the message loop for 5 ms, so each event is handled before the next one is sent.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    void selectBands (std::initializer_list<int> bands)
    {
        Selection s;
        // Starts from the bands the display already shows and adds the new ones to them.
        auto shown = content->getDisplay().getBands();
        for (int b : bands)
        {
            h.processor.set (bandParamId (b, "used"), 1.0f);
            shown[(size_t) b].used = true;
            s.selected[(size_t) b] = true;
        }
        content->getDisplay().showBands (shown);
        s.primary = *bands.begin();
        content->getDisplay().getSelection() = s;
        content->applySelection (s);
        // The drags below need a visible gain knob.
        ASSERT_TRUE (content->getStripKnobs().getKnob (StripKnobs::gain).isVisible());
    }

    test::EditorHarness h;
    std::unique_ptr<VeskEQEditor> editor;
    VeskEQContent* content = nullptr;
};

TEST_F (ContentBandKnobWindowTest, ADragIsOneGesturePerSelectedBand)
{
    selectBands ({ 0, 2, 7 });
    struct DragCase
    {
        StripKnobs::Knob knob;
        const char* suffix;
    };
    const DragCase cases[] = {
        { StripKnobs::gain, "gain" }, { StripKnobs::time, "time" }, { StripKnobs::freq, "freq" }, { StripKnobs::q, "q" }
    };
    for (const auto& c : cases)
    {
        // The strip follows the primary node, which the previous drag moved: let it settle first.
        test::pumpUntil ([] { return false; }, 100);
        test::ParameterRecorder recorder (*h.processor);
        const auto centre = content->getStripKnobs().getKnob (c.knob).getBounds().getCentre().toFloat();
        // A move without the button places the pointer before the press.
        send (centre, false);
        send (centre, true);
        // Moves up 6, 12 and 18 px with the button held, then releases.
        for (float dy : { 6.0f, 12.0f, 18.0f })
            send (centre.translated (0.0f, -dy), true);
        send (centre.translated (0.0f, -18.0f), false);
        for (int b = 0; b < numBands; ++b)
        {
            const int index = test::ParameterRecorder::indexOf (*h.processor, bandParamId (b, c.suffix));
            // Each selected band gets exactly one gesture begin and one end for the dragged
            // parameter; unselected bands get none.
            const int expected = (b == 0 || b == 2 || b == 7) ? 1 : 0;
            EXPECT_EQ (recorder.begins[index], expected) << c.suffix << ", band " << b;
            EXPECT_EQ (recorder.ends[index], expected) << c.suffix << ", band " << b;
        }
    }
}

TEST_F (ContentBandKnobWindowTest, AHeldKnobIgnoresAutomationUntilReleased)
{
    selectBands ({ 3 });
    auto& knob = content->getStripKnobs().getKnob (StripKnobs::gain);
    const auto centre = knob.getBounds().getCentre().toFloat();
    send (centre, false);
    send (centre, true);
    const double held = knob.getValue();

    // Automation changes the gain while the knob is still held.
    h.processor.set (bandParamId (3, "gain"), 7.0f);
    content->timerCallback();
    EXPECT_EQ (knob.getValue(), held) << "the knob under the pointer is the user's";
    // The q knob is not held, so it still matches its parameter.
    EXPECT_NEAR (content->getStripKnobs().getKnob (StripKnobs::q).getValue(), 1.0, 1e-6) << "the others still follow";

    send (centre, false);
    content->timerCallback();
    // Once released, the gain knob picks up the 7 dB set during the hold.
    EXPECT_NEAR (knob.getValue(), 7.0, 1e-4);
}
} // namespace
} // namespace vesk
