/*
 * Checks the Grand LFO section editor and its helpers (the source mini map, the drag chip and the
 * value-text formatters) against a processor harness. The fixture builds one section on the
 * processor and lays it out at 250 by 114. Tests then run one refresh by calling timerCallback
 * directly, click buttons through the message loop, or build mouse events by hand. They check the
 * section's members, the processor's modulation records and the "GRANDMOD" child of the parameter
 * state. The window tests put the section on the desktop and send events through its peer, so the
 * tabs' own click handling runs as well as the section's.
 */
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"

#include "processor/EditorStateProperties.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/VeskLNF.h"
#include "editor/modulation/GrandLFOSection.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace vesk
{
namespace
{
using Props = EditorStateProperties;

/** Clicks a button through JUCE's own click message and returns once it has been handled (a
    disabled button ignores it). */
void click (juce::Button& button)
{
    // triggerClick only posts a message, so the click has not happened when it returns; the loop
    // must be pumped before the caller checks anything.
    button.triggerClick();
    bool handled = false; // posted after the click message, so it runs after it
    juce::MessageManager::callAsync ([&handled] { handled = true; });
    // An ASSERT inside a void helper returns only from this helper, so a timed-out pump is
    // recorded as a failure but the calling test carries on.
    ASSERT_TRUE (test::pumpUntil ([&] { return handled; }));
}

/** A mouse event of a press at `from` on a component that is now at `to`, as the component and
    its mouse listeners receive it. */
juce::MouseEvent pointerEvent (juce::Component& component, juce::Point<float> from, juce::Point<float> to)
{
    // The event time and the press time are the same moment, so nothing here depends on how long
    // the press lasted.
    const auto now = juce::Time::getCurrentTime();
    // `to` is the current position and `from` is the press position, both local to `component`,
    // which is both the event and the originating component. Moved is true whenever the two
    // differ, even by one pixel: a press at (12, 8) released at (18, 8) counts as moved, and the
    // section's own six-pixel threshold decides whether it is a drag.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), to,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, from, now, 1, from != to);
}

/** Counts property changes under "GRANDMOD": the section must not write while it refreshes. */
struct ModTreeWrites : juce::ValueTree::Listener
{
    // The listener keeps its own handle on the tree and registers in the constructor, so it only
    // sees changes made while it is alive.
    explicit ModTreeWrites (juce::ValueTree tree) : state (tree) { state.addListener (this); }
    ~ModTreeWrites() override { state.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&) override
    {
        // Only property changes on trees of type GRANDMOD are counted; children being added or
        // removed are not, because only this callback is overridden.
        count += tree.hasType ("GRANDMOD") ? 1 : 0;
    }
    juce::ValueTree state;
    int count = 0;
};

// Members are built in the order they are declared, so the processor exists before the section is
// constructed on it, and the look is ready before the constructor body attaches it.
class GrandLFOSectionTest : public ::testing::Test
{
protected:
    GrandLFOSectionTest()
    {
        // Colours are set up before the look is attached, so the section reads the skin's colours
        // when it is first given the look.
        look.setupColours();
        section.setLookAndFeel (&look);
        // Same bounds as the stand-alone sections below, so every test sees one layout.
        section.setBounds (0, 0, 250, 114);
    }
    ~GrandLFOSectionTest() override { section.setLookAndFeel (nullptr); }

    // Returns a void var when the property or the GRANDMOD child is missing.
    juce::var storedMod (const juce::String& property)
    {
        return processor->getParameterState().state.getChildWithName ("GRANDMOD").getProperty (property);
    }

    test::ProcessorHarness processor;
    VeskLNF look { 1 };
    GrandLFOSection section { *processor };
};

//==============================================================================
TEST (GrandLFOSectionTab, TheStoredTabChoosesTheSourceAtConstruction)
{
    // One stored value of the tab property, with the mode, LFO and follower the section should
    // choose from it.
    struct Case
    {
        const char* what;
        juce::var stored; // void: no property
        bool envelopeMode;
        int lfo, follower;
    };
    // The expectations encode the mapping. Values from 100 up pick follower value − 100, kept in
    // 0..2: 101 gives follower 1 and 150 gives 2. Lower values pick an LFO kept in 0..4: 7 gives 4
    // and −3 gives 0. A missing value, NaN or non-numeric text gives LFO 0, and numeric text such
    // as "102" is read as its number.
    const Case cases[] = {
        { "101", 101, true, 0, 1 },
        { "150 is the last follower", 150, true, 0, 2 },
        { "7 is the last LFO", 7, false, 4, 0 },
        { "-3 is the first LFO", -3, false, 0, 0 },
        { "missing", juce::var(), false, 0, 0 },
        { "a huge number", 1.0e300, true, 0, 2 },
        { "not a number", std::nan (""), false, 0, 0 },
        { "text", "garbage", false, 0, 0 },
        { "102 as text", "102", true, 0, 2 },
    };
    for (const auto& c : cases)
    {
        // A fresh harness per case, so a tab stored by an earlier case cannot leak into the next.
        test::ProcessorHarness processor;
        if (! c.stored.isVoid())
            processor->getParameterState().state.setProperty (Props::grandTab, c.stored, nullptr);
        GrandLFOSection section { *processor };
        section.setBounds (0, 0, 250, 114);
        // One refresh is run by hand so the mini map reflects the chosen source before it is
        // checked.
        section.timerCallback();

        EXPECT_EQ (section.envelopeMode, c.envelopeMode) << c.what;
        EXPECT_EQ (section.selectedLfo, c.lfo) << c.what;
        EXPECT_EQ (section.selectedFollower, c.follower) << c.what;
        // Only the tab of the active kind is toggled on; the other row's tab at the same index
        // stays off.
        EXPECT_EQ (section.lfoTabs[(size_t) c.lfo].getToggleState(), ! c.envelopeMode) << c.what;
        EXPECT_EQ (section.envelopeTabs[(size_t) c.follower].getToggleState(), c.envelopeMode) << c.what;
        // The attack knob shows only for followers and the rate knob only for LFOs.
        EXPECT_EQ (section.attackKnob.isVisible(), c.envelopeMode) << c.what;
        EXPECT_EQ (section.rateKnob.isVisible(), ! c.envelopeMode) << c.what;
        EXPECT_EQ (section.miniMap.showsFollower(), c.envelopeMode) << c.what;
        EXPECT_EQ (section.miniMap.shownFollower(), c.follower) << c.what;
    }
}

TEST_F (GrandLFOSectionTest, TabClicksStoreTheTabAndARebuiltSectionComesBackToIt)
{
    int changes = 0;
    // Counts the section's tab-change callbacks: one per click below.
    section.onTabChanged = [&changes] { ++changes; };

    // The third follower tab is stored as 100 + 2.
    click (section.envelopeTabs[2]);
    EXPECT_TRUE (section.envelopeMode);
    EXPECT_EQ ((int) Props::read (*processor, Props::grandTab, -1), 102);
    EXPECT_EQ (changes, 1);
    // While a follower is shown the map keeps the default cursor; map clicks open a curve only in
    // LFO mode, as the mini-map test below checks.
    EXPECT_EQ (section.miniMap.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    click (section.lfoTabs[3]);
    EXPECT_FALSE (section.envelopeMode);
    EXPECT_EQ ((int) Props::read (*processor, Props::grandTab, -1), 3);
    EXPECT_EQ (changes, 2);
    EXPECT_TRUE (section.waveCombo.isVisible());
    EXPECT_FALSE (section.modeButton.isVisible());

    // Undo after the clicks must not restore the tab, and a section rebuilt from the same
    // processor reads LFO 3 back.
    processor->undo();
    GrandLFOSection rebuilt { *processor };
    EXPECT_EQ (rebuilt.selectedLfo, 3) << "the tab is not an undoable edit, and survives a rebuild";
    EXPECT_FALSE (rebuilt.envelopeMode);
}

//==============================================================================
TEST_F (GrandLFOSectionTest, SyncSwitchesTheRateKnobBetweenFreeRateAndDivisions)
{
    processor->setLfoRate (0, 3.5f);
    section.timerCallback();
    // Free mode starts at 0.02 Hz.
    EXPECT_DOUBLE_EQ (section.rateKnob.getMinimum(), 0.02);
    EXPECT_NEAR (section.rateKnob.getValue(), 3.5, 1e-6);
    // The free range is skewed so that 1 Hz sits at half of the knob's travel.
    EXPECT_NEAR (section.rateKnob.valueToProportionOfLength (1.0), 0.5, 1e-6) << "1 Hz at half travel";

    click (section.syncButton);
    // Turning sync on selects division 7, which the next check shows as "1/8".
    EXPECT_EQ (processor->modulationModel().grandLfo (0).sync.load(), 7);
    section.timerCallback();
    EXPECT_EQ (lfoRateText (processor->modulationModel().grandLfo (0).rate.load(),
                            processor->modulationModel().grandLfo (0).sync.load()),
               "1/8");
    // In sync mode the knob runs 0..10 and each step is one division: knob value = sync − 1, so
    // division 7 shows as 6, at 0.6 of the travel.
    EXPECT_DOUBLE_EQ (section.rateKnob.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (section.rateKnob.getMaximum(), 10.0);
    EXPECT_DOUBLE_EQ (section.rateKnob.getValue(), 6.0);
    EXPECT_NEAR (section.rateKnob.valueToProportionOfLength (6.0), 0.6, 1e-9) << "divisions are evenly spaced";

    // The synced knob covers "8/1" to "1/128" and never frees the rate; its double-click value
    // 0.25 snaps to the first division.
    struct KnobCase
    {
        double value;
        int sync;
    };
    // Each case writes the knob and reads the stored division back: 10 gives 11, 0 gives 1, 3
    // gives 4, and 0.25 lands on division 1.
    for (const auto& c : { KnobCase { 10.0, 11 }, KnobCase { 0.0, 1 }, KnobCase { 3.0, 4 }, KnobCase { 0.25, 1 } })
    {
        section.rateKnob.setValue (c.value, juce::sendNotificationSync);
        EXPECT_EQ (processor->modulationModel().grandLfo (0).sync.load(), c.sync) << c.value;
    }
    // Moving the synced knob changes only the division; the stored free rate is untouched.
    EXPECT_FLOAT_EQ (processor->modulationModel().grandLfo (0).rate.load(), 3.5f) << "the free rate is kept while synced";

    click (section.syncButton);
    // A second click turns sync off and stores division 0.
    EXPECT_EQ (processor->modulationModel().grandLfo (0).sync.load(), 0);
    section.timerCallback();
    EXPECT_DOUBLE_EQ (section.rateKnob.getMinimum(), 0.02);
    EXPECT_NEAR (section.rateKnob.getValue(), 3.5, 1e-6) << "the knob returns to the free rate";
    // With division 0 the text is the free rate in hertz with two decimals.
    EXPECT_EQ (lfoRateText (processor->modulationModel().grandLfo (0).rate.load(), 0), "3.50 Hz");

    // Once sync is off, the knob writes the rate directly again.
    section.rateKnob.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor->modulationModel().grandLfo (0).rate.load(), 0.25f);
}

TEST_F (GrandLFOSectionTest, TripIsOnlyForTheSyncedRateAndCyclesItsFeel)
{
    // The feel is set while the LFO is still free (division 0).
    processor->setLfoSyncFeel (0, 1);
    section.timerCallback();
    // While the LFO is free the trip button is disabled, drawn at 0.4 alpha and in the neutral
    // colours.
    EXPECT_FALSE (section.tripButton.isEnabled());
    EXPECT_FLOAT_EQ (section.tripButton.getAlpha(), 0.4f);
    EXPECT_EQ (section.tripButton.findColour (juce::TextButton::buttonColourId), SkinPalette::clear);
    EXPECT_EQ (section.tripButton.findColour (juce::TextButton::textColourOffId), SkinPalette::textDim);
    // A disabled button ignores the click, so the stored feel stays 1.
    click (section.tripButton);
    EXPECT_EQ (processor->modulationModel().grandLfo (0).feel.load(), 1) << "a free LFO keeps its feel";

    // Any division other than 0 enables the button.
    processor->setLfoSync (0, 5);
    struct Step
    {
        int feel;
        const char* text;
        bool coloured;
    };
    // Each click moves the feel one step, 1 → 2 → 0 → 1. Feels 0 and 1 read "TRIP" and feel 2
    // reads "DOT", and the text is coloured only when the feel is not 0. Step 0 checks the state
    // before any click.
    const Step steps[] = { { 1, "TRIP", true }, { 2, "DOT", true }, { 0, "TRIP", false }, { 1, "TRIP", true } };
    for (size_t i = 0; i < std::size (steps); ++i)
    {
        if (i > 0)
            click (section.tripButton);
        section.timerCallback();
        const auto& s = steps[i];
        EXPECT_EQ (processor->modulationModel().grandLfo (0).feel.load(), s.feel) << i;
        EXPECT_TRUE (section.tripButton.isEnabled()) << i;
        EXPECT_FLOAT_EQ (section.tripButton.getAlpha(), 1.0f) << i;
        EXPECT_EQ (section.tripButton.getButtonText(), s.text) << i;
        // The coloured text is the LFO's own colour brightened by 0.3.
        EXPECT_EQ (section.tripButton.findColour (juce::TextButton::textColourOffId),
                   s.coloured ? lfoColour (0).brighter (0.3f) : SkinPalette::textDim)
            << i;
    }
}

TEST (GrandLFOSectionText, ValueTextsFollowTheirFormats)
{
    struct Case
    {
        juce::String (*format) (float);
        float seconds;
        const char* text;
    };
    // Attack times under 0.1 s show in ms with one decimal, and from 0.1 s in seconds with two.
    // Release times in ms show as many digits as the value needs (0.0734567 gives "73.4567 ms"),
    // while seconds also get two decimals.
    const Case cases[] = {
        { envelopeAttackText, 0.0999f, "99.9 ms" },        { envelopeAttackText, 0.1f, "0.10 s" },
        { envelopeAttackText, 0.001f, "1.0 ms" },          { envelopeAttackText, 1.0f, "1.00 s" },
        { envelopeReleaseText, 0.05f, "50 ms" },           { envelopeReleaseText, 0.07f, "70 ms" },
        { envelopeReleaseText, 0.0734567f, "73.4567 ms" }, { envelopeReleaseText, 0.4f, "0.40 s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.format (c.seconds), c.text) << c.seconds;

    EXPECT_EQ (lfoRateText (0.25f, 0), "0.25 Hz");
    // Once synced, the rate is ignored and the division's name is shown; any division past 11
    // shows the last one, "1/128".
    EXPECT_EQ (lfoRateText (0.25f, 11), "1/128");
    EXPECT_EQ (lfoRateText (0.25f, 99), "1/128");
}

//==============================================================================
TEST_F (GrandLFOSectionTest, EveryControlWritesItsSourceRecordAndTheModTreeOutsideUndo)
{
    // The history is cleared first, so the final canUndo check sees only the edits made here.
    processor->clearUndoHistory();
    // The refresh after the tab switch loads LFO 2's record into the controls before they are
    // changed.
    section.selectLfoTab (2);
    section.timerCallback();

    // Combo ids are the wave index + 1, so id 4 stores wave 3.
    section.waveCombo.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (processor->modulationModel().grandLfo (2).wave.load(), 3);
    // Keys in the GRANDMOD tree are the field name followed by the source index.
    EXPECT_EQ ((int) storedMod ("wave2"), 3);

    section.rateKnob.setValue (7.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor->modulationModel().grandLfo (2).rate.load(), 7.25f);
    EXPECT_DOUBLE_EQ ((double) storedMod ("rate2"), 7.25);

    click (section.syncButton);
    EXPECT_EQ ((int) storedMod ("sync2"), 7);
    // The refresh is needed before clicking trip: the button only becomes enabled once a refresh
    // sees the new division.
    section.timerCallback();
    click (section.tripButton);
    EXPECT_EQ ((int) storedMod ("smod2"), 1);

    section.selectEnvelopeTab (1);
    section.timerCallback();
    section.attackKnob.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor->modulationModel().follower (1).attack.load(), 0.25f);
    EXPECT_DOUBLE_EQ ((double) storedMod ("envAtk1"), 0.25);
    section.releaseKnob.setValue (1.5, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor->modulationModel().follower (1).release.load(), 1.5f);
    EXPECT_DOUBLE_EQ ((double) storedMod ("envRel1"), 1.5);

    // Mode toggles between 0 and 1; a refresh then shows mode 1 as "TRANSIENT".
    click (section.modeButton);
    EXPECT_EQ (processor->modulationModel().follower (1).mode.load(), 1);
    EXPECT_EQ ((int) storedMod ("envMode1"), 1);
    section.timerCallback();
    EXPECT_EQ (section.modeButton.getButtonText(), "TRANSIENT");
    click (section.modeButton);
    EXPECT_EQ (processor->modulationModel().follower (1).mode.load(), 0);

    click (section.sidechainButton);
    EXPECT_TRUE (processor->modulationModel().follower (1).sidechain.load());
    EXPECT_TRUE ((bool) storedMod ("envSC1"));

    // Only the follower that was selected changed.
    EXPECT_FLOAT_EQ (processor->modulationModel().follower (0).attack.load(), 0.01f);
    EXPECT_EQ (processor->modulationModel().grandLfo (0).wave.load(), 0);

    EXPECT_FALSE (processor->canUndo()) << "source settings stay out of the undo history";
}

TEST_F (GrandLFOSectionTest, ARefreshShowsTheRecordsAndWritesNothingBack)
{
    // These records are written before the listener exists, so they are not counted.
    processor->setLfoWave (0, 4);
    processor->setLfoRate (0, 0.0731f);
    processor->setEnvAttack (0, 0.0567f);
    processor->setEnvRelease (0, 2.5f);
    processor->setEnvMode (0, 1);
    processor->setEnvSidechain (0, true);

    ModTreeWrites writes { processor->getParameterState().state };
    // The first refresh and the tab switch happen before the count is reset, so only the three
    // refreshes that follow are measured.
    section.timerCallback();
    section.selectEnvelopeTab (0);
    writes.count = 0;
    for (int tick = 0; tick < 3; ++tick)
        section.timerCallback();

    EXPECT_EQ (writes.count, 0);
    // Wave 4 appears as combo id 5.
    EXPECT_EQ (section.waveCombo.getSelectedId(), 5);
    EXPECT_NEAR (section.rateKnob.getValue(), 0.0731, 1e-6);
    EXPECT_NEAR (section.attackKnob.getValue(), 0.0567, 1e-6);
    EXPECT_NEAR (section.releaseKnob.getValue(), 2.5, 1e-6);
    EXPECT_EQ (section.modeButton.getButtonText(), "TRANSIENT");
    EXPECT_TRUE (section.sidechainButton.getToggleState());
    EXPECT_EQ (section.attackKnob.findColour (juce::Slider::rotarySliderFillColourId), envFollowerColour (0));
    // The stored rate keeps every digit, so the knob did not round it and write it back.
    EXPECT_FLOAT_EQ (processor->modulationModel().grandLfo (0).rate.load(), 0.0731f);
}

//==============================================================================
TEST_F (GrandLFOSectionTest, ATabMovedMoreThanSixPixelsIsDraggedAsASourceAndEndsSelected)
{
    struct Case
    {
        const char* what;
        juce::TextButton& tab;
        bool envelopeMode;
        int index, storedTab;
    };
    // Each case pairs a tab with the selection and stored tab value a drag of it must leave: an
    // LFO stores its index, a follower stores 100 + its index.
    const Case cases[] = {
        { "LFO 4", section.lfoTabs[3], false, 3, 3 },
        { "follower 3", section.envelopeTabs[2], true, 2, 102 },
        { "LFO 1", section.lfoTabs[0], false, 0, 0 },
    };
    for (const auto& c : cases)
    {
        struct Report
        {
            juce::Point<int> at;
            bool isUp;
            int lfoTab, followerTab;
        };
        std::vector<Report> reports;
        // The dragged indices are copied at each report, so the release report shows what the
        // section knew at that moment.
        section.onSourceDrag = [&] (juce::Point<int> at, bool isUp) {
            reports.push_back ({ at, isUp, section.draggedLfoTab, section.draggedFollowerTab });
        };
        // Every case starts from LFO 2 being selected, so a successful drag shows up as a change
        // of selection.
        section.selectLfoTab (1);
        const juce::Point<float> press { 12.0f, 8.0f };

        // 6 px is still a click: no drag, and the release changes nothing.
        section.mouseDrag (pointerEvent (c.tab, press, press + juce::Point<float> (6.0f, 0.0f)));
        section.mouseUp (pointerEvent (c.tab, press, press + juce::Point<float> (6.0f, 0.0f)));
        EXPECT_TRUE (reports.empty()) << c.what;
        EXPECT_EQ (section.selectedLfo, 1) << c.what;

        // The first move, to (19, 8), is 7 px from the press and so crosses the threshold; the
        // later moves continue the drag.
        const juce::Point<float> moves[] = { { 19.0f, 8.0f }, { 30.0f, 40.0f }, { 80.0f, 90.0f } };
        for (const auto& to : moves)
            section.mouseDrag (pointerEvent (c.tab, press, to));
        section.mouseUp (pointerEvent (c.tab, press, moves[2]));

        // Three reports for the moves and one for the release, and only the last one is a release.
        ASSERT_EQ (reports.size(), 4u) << c.what;
        for (size_t i = 0; i < 4; ++i)
        {
            const auto& r = reports[i];
            EXPECT_EQ (r.isUp, i == 3) << c.what << " report " << i;
            // Positions are in screen coordinates taken from the tab's local points, and the
            // release reuses the last move's position.
            EXPECT_EQ (r.at, c.tab.localPointToGlobal (moves[std::min (i, (size_t) 2)]).roundToInt()) << c.what;
            // The dragged tab is still known while the release is reported.
            EXPECT_EQ (r.lfoTab, c.envelopeMode ? -1 : c.index) << c.what;
            EXPECT_EQ (r.followerTab, c.envelopeMode ? c.index : -1) << c.what;
        }
        // After the release both dragged indices are reset to −1.
        EXPECT_EQ (section.draggedLfoTab, -1) << c.what;
        EXPECT_EQ (section.draggedFollowerTab, -1) << c.what;
        EXPECT_EQ (section.envelopeMode, c.envelopeMode) << c.what;
        EXPECT_EQ (c.envelopeMode ? section.selectedFollower : section.selectedLfo, c.index) << c.what;
        EXPECT_EQ ((int) Props::read (*processor, Props::grandTab, -1), c.storedTab) << c.what;
    }

    // A drag that did not start on a tab is no source drag.
    bool fired = false;
    section.onSourceDrag = [&fired] (juce::Point<int>, bool) { fired = true; };
    // The press comes from the section itself rather than a tab, so no tab is being dragged.
    section.mouseDrag (pointerEvent (section, { 60.0f, 60.0f }, { 90.0f, 90.0f }));
    section.mouseUp (pointerEvent (section, { 60.0f, 60.0f }, { 90.0f, 90.0f }));
    EXPECT_FALSE (fired);
}

TEST_F (GrandLFOSectionTest, TheMiniMapOpensTheCurveOfTheSelectedLfoOnlyOnAClickInLfoMode)
{
    std::vector<int> opened;
    section.onEditCurve = [&opened] (int lfo) { opened.push_back (lfo); };
    auto& map = section.miniMap;
    // y 60 lies outside the map inside this section's layout, so `outside` tests a press that left
    // the map.
    const juce::Point<float> inside { 40.0f, 20.0f }, outside { 40.0f, 60.0f };

    section.selectLfoTab (3);
    // The event's press is inside but its position is outside, which is a cancelled click.
    map.mouseUp (pointerEvent (map, inside, outside));
    EXPECT_TRUE (opened.empty()) << "pressed inside, released outside";
    map.mouseUp (pointerEvent (map, inside, inside));
    EXPECT_EQ (opened, std::vector<int> { 3 });

    // After switching to a follower, the same inside click opens nothing.
    section.selectEnvelopeTab (0);
    map.mouseUp (pointerEvent (map, inside, inside));
    EXPECT_EQ (opened.size(), 1u) << "no curve for a follower";
}

//==============================================================================
/** Whether a pixel shows something other than the map's own background. */
bool drawnOver (juce::Colour pixel)
{
    // A tolerance of 24 lets smoothing near the background still count as background.
    return ! test::closeTo (pixel, SkinPalette::controlFill, 24);
}

/** The right-most column of an image row that shows something drawn over the background. */
int lastDrawnColumn (const juce::Image& image, int y, int fromX, int toX)
{
    // −1 when nothing in the range differs from the background.
    int last = -1;
    for (int x = fromX; x < toX; ++x)
        if (drawnOver (image.getPixelAt (x, y)))
            last = x;
    return last;
}

TEST (GrandLFOSectionMiniMap, TheFollowerBarIsAsLongAsTheLevelInEverySkin)
{
    for (int skin = 0; skin < Skin::count; ++skin)
    {
        // The skin is applied globally, so every map made below draws with it.
        applySkin (skin);
        for (const float level : { 0.0f, 0.004f, 0.5f, 1.0f })
        {
            SourceMiniMap map;
            map.setBounds (0, 0, 96, 42);
            // Shows follower 2, whose level comes from the getEnvLevel callback set next.
            map.showSource (true, 2);
            map.getEnvLevel = [level] { return level; };
            const auto image = map.createComponentSnapshot (map.getLocalBounds(), true, 1.0f);
            const auto what = ::testing::Message() << "skin " << skin << ", level " << level;

            // Below the label, only the bar may differ from the background.
            const int y = 28;
            // The bar starts at x 3 and is 90 px wide at full level. Level 0.5 ends at lround(3 +
            // 45) − 1 = 47 and level 1 ends at 92. Level 0.004 gives 0.36 px, which is not over
            // 0.5, so no bar is expected at all.
            const int expectedEnd = level * 90.0f > 0.5f ? (int) std::lround (3.0f + 90.0f * level) - 1 : -1;
            const int end = lastDrawnColumn (image, y, 3, 93);
            if (expectedEnd < 0)
                EXPECT_EQ (end, -1) << what << ": only frame and label";
            else
                EXPECT_NEAR (end, expectedEnd, 1) << what;
            // The colour is checked only when the bar reaches past x 10, so pixel 6 is surely
            // inside it.
            if (expectedEnd > 10)
            {
                const auto inside = image.getPixelAt (6, y);
                EXPECT_GT (inside.getGreen(), inside.getRed() + 40) << what << ": the follower's green";
            }
            // The label is drawn whatever the level.
            EXPECT_GT (test::countPixels (image, { 5, 2, 30, 11 }, drawnOver), 10) << what;
        }
    }
    // A fixed skin is set again so the loop's last skin does not carry into later tests.
    applySkin (Skin::zeribMidnight);
}

TEST_F (GrandLFOSectionTest, TheMiniMapDrawsTheSelectedWaveWithItsPlayhead)
{
    processor->setLfoWave (0, 2); // Saw Up
    // The phase is written straight into the model so the playhead has a known place.
    processor->modulationModel().grandLfo (0).phase = 0.25;
    const auto image = section.miniMap.createComponentSnapshot (section.miniMap.getLocalBounds(), true, 1.0f);
    const int w = image.getWidth(), h = image.getHeight();

    // The line's row in a column: the brightest pixel of the gradient stroke.
    const auto lineRowAt = [&image, h] (int x)
    {
        int best = -1;
        float brightest = -1.0f;
        // A 3 px margin at the top and bottom is skipped, matching the margin in the expected
        // rows.
        for (int y = 3; y < h - 3; ++y)
            if (const float b = image.getPixelAt (x, y).getPerceivedBrightness(); b > brightest)
                brightest = b, best = y;
        return best;
    };
    const auto expectedRow = [w, h] (int x)
    {
        // The column is mapped to a 64-step table index across the inner width, and the value
        // index / 64 rises from the bottom margin to the top one. At x 3 the index is 0 and the
        // expected row is h − 3, the bottom of the plot.
        const float i = (float) (x - 3) * 63.0f / (float) (w - 6);
        return (float) h - 3.0f - (float) (h - 6) * (i / 64.0f);
    };
    for (const int x : { 10, 40, 70, 86 })
        EXPECT_NEAR (lineRowAt (x), expectedRow (x), 3.0f) << "column " << x;
    EXPECT_GT (lineRowAt (10), h / 2) << "low on the left";
    EXPECT_LT (lineRowAt (86), h / 2) << "high on the right";

    // The playhead's column is a quarter of the way across the inner width, after the 3 px margin.
    const int playheadX = (int) (3.0f + (float) (w - 6) * 0.25f);
    // The playhead must be clearly brighter than the wave area 6 px to its right.
    EXPECT_GT (image.getPixelAt (playheadX, 6).getPerceivedBrightness(),
               image.getPixelAt (playheadX + 6, 6).getPerceivedBrightness() + 0.3f);
}

TEST (GrandLFOSectionDragChip, PopsWhenPressedAndTakesAStillReleaseForAClick)
{
    SourceDragChip chip;
    chip.setBounds (0, 0, 18, 18);
    int presses = 0;
    std::vector<bool> drags;
    chip.onPress = [&presses] { ++presses; };
    chip.onDrag = [&drags] (juce::Point<int>, bool isUp) { drags.push_back (isUp); };

    // The chip is drawn at four times its size so widths can be measured to a quarter pixel.
    constexpr int scale = 4;
    const auto chipWidth = [&chip]
    {
        const auto image = chip.createComponentSnapshot (chip.getLocalBounds(), true, (float) scale);
        // Half the height, minus 6 px in chip units: the row that crosses the chip's circle above
        // its "+".
        const int row = image.getHeight() / 2 - 6 * scale; // above the "+" bar
        return (float) test::countPixels (image, { 0, row, image.getWidth(), 1 },
                                          [] (juce::Colour c) { return c.getAlpha() > 128; })
               / (float) scale;
    };
    const float atRest = chipWidth();
    // Through a row 6 px above the centre of a 14 px circle.
    EXPECT_NEAR (atRest, 2.0f * std::sqrt (7.0f * 7.0f - 6.0f * 6.0f), 1.0f);

    const juce::Point<float> centre { 9.0f, 9.0f };
    chip.mouseDown (pointerEvent (chip, centre, centre));
    EXPECT_EQ (presses, 1);
    // Six ticks stand for 0.1 s, taking the timer as about 60 Hz.
    for (int tick = 0; tick < 6; ++tick) // 0.1 s
        chip.timerCallback();
    const float popped = chipWidth();
    EXPECT_GT (popped, atRest + 2.0f) << "larger 0.1 s after a press";

    chip.mouseUp (pointerEvent (chip, centre, centre));
    EXPECT_TRUE (drags.empty()) << "a release without movement is a click, not a drop";

    // Forty more ticks, so the pop has died away before the width is measured again.
    for (int tick = 0; tick < 40; ++tick)
        chip.timerCallback();
    EXPECT_NEAR (chipWidth(), atRest, 0.3f) << "settled after 0.7 s";
    // For this argument the scale must be exactly back to 1.
    EXPECT_FLOAT_EQ (dragChipScale (10.0f), 1.0f);
}

//==============================================================================
/** The section in a window of its own, with mouse events sent through the window's peer as the
    desktop sends them: the tabs' own handlers and the section as their listener both hear them,
    and the desktop's mouse sources know which knob is held. */
class GrandLFOSectionWindowTest : public GrandLFOSectionTest
{
protected:
    void SetUp() override
    {
        // A temporary window, so the section gets a peer of its own and the mouse can be routed
        // through it.
        section.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        section.setVisible (true);
        peer = section.getPeer();
        ASSERT_NE (peer, nullptr);
        // The condition never turns true, so the loop runs for a bounded while and lets the window
        // appear.
        test::pumpUntil ([] { return false; }, 100);
    }

    void TearDown() override
    {
        // send changes the global modifiers, so they are reset before the next test can see them.
        juce::ModifierKeys::currentModifiers = {};
        section.removeFromDesktop();
    }

    void send (juce::Point<float> at, bool buttonDown)
    {
        const auto mods = juce::ModifierKeys (buttonDown ? juce::ModifierKeys::leftButtonModifier : 0);
        // Components read the global modifiers when handling an event, so they must match the
        // button state being sent.
        juce::ModifierKeys::currentModifiers = mods;
        // A button asks the live pointer whether it is still over it when released.
        juce::Desktop::setMousePosition (peer->localToGlobal (at).roundToInt());
        // Positions handed to the peer are local to the peer.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        // The loop is run briefly so click messages that JUCE posts are delivered before the next
        // event.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    /** Press at `from`, move to `to` in steps, release there. */
    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        // A move without the button first, so the mouse source enters at `from` before the press.
        send (from, false);
        send (from, true);
        // Four intermediate moves, the last of them at `to`, so several drag reports come before
        // the release.
        for (int step = 1; step <= 4; ++step)
            send (from + (to - from) * ((float) step / 4.0f), true);
        send (to, false);
    }

    juce::ComponentPeer* peer = nullptr;
};

TEST_F (GrandLFOSectionWindowTest, ATabIsClickedOrDraggedAsAUserWouldDoIt)
{
    std::vector<bool> reports;
    section.onSourceDrag = [&reports] (juce::Point<int>, bool isUp) { reports.push_back (isUp); };

    // Moved 5 px: the tab's own click selects it, and no source drag is reported.
    const auto tab4 = section.lfoTabs[3].getBounds().getCentre().toFloat();
    // 5 px is under the threshold, so the tab's own click handling selects it.
    drag (tab4, tab4 + juce::Point<float> (0.0f, 5.0f));
    EXPECT_TRUE (reports.empty());
    EXPECT_EQ (section.selectedLfo, 3);

    // Dragged away: reported on the way and once on release, and the dragged follower ends selected.
    const auto follower2 = section.envelopeTabs[1].getBounds().getCentre().toFloat();
    drag (follower2, { 60.0f, 100.0f });
    // At least three reports and exactly one release among them, and it comes last.
    ASSERT_GE (reports.size(), 3u);
    EXPECT_EQ (std::count (reports.begin(), reports.end(), true), 1);
    EXPECT_TRUE (reports.back());
    EXPECT_TRUE (section.envelopeMode);
    EXPECT_EQ (section.selectedFollower, 1);
    // The dragged second follower is stored as 101.
    EXPECT_EQ ((int) Props::read (*processor, Props::grandTab, -1), 101);
}

TEST_F (GrandLFOSectionWindowTest, TheRefreshLeavesAHeldKnobAlone)
{
    struct Case
    {
        const char* what;
        bool envelopeMode;
        juce::Slider& knob;
        std::function<void()> changeElsewhere;
        double changed;
    };
    const Case cases[] = {
        { "rate", false, section.rateKnob, [this] { processor->setLfoRate (0, 5.0f); }, 5.0 },
        { "attack", true, section.attackKnob, [this] { processor->setEnvAttack (0, 0.5f); }, 0.5 },
        { "release", true, section.releaseKnob, [this] { processor->setEnvRelease (0, 3.0f); }, 3.0 },
    };
    for (const auto& c : cases)
    {
        // The case's tab is selected so that its knob is visible and can be pressed.
        if (c.envelopeMode)
            section.selectEnvelopeTab (0);
        else
            section.selectLfoTab (0);
        section.timerCallback();
        const double before = c.knob.getValue();
        const auto centre = c.knob.getBounds().getCentre().toFloat();
        send (centre, false);
        // The press alone, with no move, makes the desktop's mouse source report the knob as held.
        send (centre, true); // held, not moved

        c.changeElsewhere();
        section.timerCallback();
        // The refresh must leave the held knob at its old value rather than jump to the new
        // record.
        EXPECT_DOUBLE_EQ (c.knob.getValue(), before) << c.what;

        // After the release, the next refresh shows the value that was changed elsewhere.
        send (centre, false);
        section.timerCallback();
        EXPECT_NEAR (c.knob.getValue(), c.changed, 1e-6) << c.what;
    }
}
} // namespace
} // namespace vesk
