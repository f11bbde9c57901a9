/*
 * Tests the master section against a processor harness. Each switch, knob and readout is driven by
 * a click, a parameter write or a direct timer tick, and the test then checks both the processor
 * parameter and what the control shows. Most tests build the section without a window and call
 * timerCallback to pull parameter changes into the controls. click waits for the posted click
 * message, so the parameter write has already happened when the test checks it. The window fixture
 * puts the section on the desktop, so mouse events sent through its peer reach the knobs as a real
 * drag would; the Shift pairing of the two gains relies on this.
 */
#include "GuiTestSupport.h"

#include "processor/EditorStateProperties.h"
#include "editor/look/SkinPalette.h"
#include "editor/eq/MasterSection.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace vesk
{
namespace
{
/** Clicks a button as JUCE's own click message does, and returns once that message has been
    handled (a disabled button ignores it). */
void click (juce::Button& button)
{
    // triggerClick only posts the click, so the toggle and the parameter write happen later, on
    // the message thread.
    button.triggerClick();
    bool handled = false; // posted after the click message, so it runs after it
    juce::MessageManager::callAsync ([&handled] { handled = true; });
    // A failed ASSERT here returns only from this helper; the calling test records the failure and
    // carries on.
    ASSERT_TRUE (test::pumpUntil ([&] { return handled; }));
}

int storedMixLock (VeskEQProcessor& processor)
{
    // Casts the stored mix-lock value to int so tests can compare it with 0 and 1; -1 is passed
    // for a processor that never stored one.
    return (int) EditorStateProperties::read (processor, EditorStateProperties::mixLock, -1);
}

class MasterSectionTest : public ::testing::Test
{
protected:
    test::ProcessorHarness processor;
    // Declared after the harness, because members are built in declaration order and the section
    // needs the processor in its constructor.
    MasterSection master { *processor };
};

TEST_F (MasterSectionTest, EachSwitchTogglesItsParameterThroughItsOwnClick)
{
    struct SwitchCase
    {
        const char* id;
        // A pointer to member, so one loop can reach each switch on the fixture's section.
        juce::TextButton MasterSection::*button;
    };
    const SwitchCase cases[] = {
        { "agc", &MasterSection::autoGainButton },      { "bandsSerial", &MasterSection::routingButton },
        { "bypassAll", &MasterSection::bypassButton },  { "zeroLat", &MasterSection::zeroLatButton },
        { "linPhase", &MasterSection::linPhaseButton },
    };
    for (const auto& c : cases)
    {
        auto& button = master.*(c.button);
        // Parameters are floats, so a value above 0.5 counts as on; the starting state is recorded
        // rather than assumed to be off.
        const bool before = processor.get (c.id) > 0.5f;
        click (button);
        EXPECT_EQ (processor.get (c.id) > 0.5f, ! before) << c.id;
        EXPECT_EQ (button.getToggleState(), ! before) << c.id;
        // The second click must bring back the starting value, so each switch ends the loop as it
        // started.
        click (button);
        EXPECT_EQ (processor.get (c.id) > 0.5f, before) << c.id;
    }

    // A switch's click is one step on the processor's undo manager (the parameter state reaches
    // its tree, where the undo manager records it, when the state is copied).
    processor->getParameterState().copyState();
    // Clearing after the copy keeps the earlier clicks out of the history, so the single undo
    // below can only reverse the bypass click.
    processor->clearUndoHistory();
    click (master.bypassButton);
    ASSERT_GT (processor.get ("bypassAll"), 0.5f);
    // This second copy moves the bypass change into the tree, which gives the undo manager a step
    // to reverse.
    processor->getParameterState().copyState();
    ASSERT_TRUE (processor->undo());
    EXPECT_LT (processor.get ("bypassAll"), 0.5f);
    // The button must follow the undone parameter and not keep the toggle state that its own click
    // gave it.
    EXPECT_FALSE (master.bypassButton.getToggleState());
}

TEST_F (MasterSectionTest, ParameterChangesReachTheControlsAndReadouts)
{
    processor.set ("inGain", 3.2f);
    processor.set ("outGain", -12.0f);
    processor.set ("mix", 99.9f);
    processor.set ("linPhase", 1.0f);
    // The section reads parameters on its timer, so the tick is called directly instead of waiting
    // for the timer to fire.
    master.timerCallback();

    EXPECT_NEAR (master.inKnob.getValue(), 3.2, 1e-4);
    EXPECT_TRUE (master.linPhaseButton.getToggleState());
    EXPECT_EQ (master.inLabel.getText(), "IN 3.2 dB");
    EXPECT_EQ (master.outLabel.getText(), "OUT -12.0 dB");
    EXPECT_EQ (master.mixLabel.getText(), "MIX 99 %"); // truncated: 100 only once it is

    // sendNotificationSync runs the knob's listener before setValue returns, so the parameter can
    // be checked at once without pumping.
    master.mixKnob.setValue (40.0, juce::sendNotificationSync);
    EXPECT_NEAR (processor.get ("mix"), 40.0f, 0.05f) << "the mix knob writes its parameter";
}

TEST_F (MasterSectionTest, TheLockStoresMixLockAndABuiltSectionStartsFromIt)
{
    EXPECT_FALSE (master.lockButton.getToggleState());
    click (master.lockButton);
    EXPECT_EQ (storedMixLock (*processor), 1);
    // The result of undo is not checked; the test only needs the stored lock to survive it.
    processor->undo();
    EXPECT_EQ (storedMixLock (*processor), 1) << "the lock is not an undoable edit";

    // A second section on the same processor must read the stored lock while it is being built,
    // without any click or timer tick.
    MasterSection rebuilt { *processor };
    EXPECT_TRUE (rebuilt.lockButton.getToggleState());

    click (master.lockButton);
    // Unlocking stores 0 and does not remove the value, since the read gives 0 and not the -1
    // fallback.
    EXPECT_EQ (storedMixLock (*processor), 0);
}

TEST_F (MasterSectionTest, TheClipperCyclesOffSoftHardOff)
{
    struct Step
    {
        bool on, hard;
        const char* text;
        // The expected colour of the on state, compared exactly with the button's
        // buttonOnColourId.
        juce::Colour onColour;
    };
    // Both expected colours carry the alpha 115 that the button's on colour must have in each
    // mode.
    const auto accent = SkinPalette::accent.withAlpha ((juce::uint8) 115);
    const auto danger = SkinPalette::danger.withAlpha ((juce::uint8) 115);
    // There are five states in order: as built, then after each of four clicks. The cycle runs
    // off, soft, hard, off, and then starts again at soft.
    const Step steps[] = {
        { false, false, "SOFT", accent }, // as built
        { true, false, "SOFT", accent },  { true, true, "HARD", danger },
        { false, false, "SOFT", accent }, { true, false, "SOFT", accent },
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        if (i > 0)
            click (master.clipButton);
        // The tick refreshes the text and colour from the parameters after the click has written
        // them.
        master.timerCallback();
        const auto& s = steps[i];
        EXPECT_EQ (processor.get ("clipOn") > 0.5f, s.on) << "step " << i;
        EXPECT_EQ (processor.get ("clipMode") > 0.5f, s.hard) << "step " << i;
        EXPECT_EQ (master.clipButton.getToggleState(), s.on) << "step " << i;
        EXPECT_EQ (master.clipButton.getButtonText(), s.text) << "step " << i;
        EXPECT_EQ (master.clipButton.findColour (juce::TextButton::buttonOnColourId), s.onColour) << "step " << i;
    }

    // Sets an off clipper with hard mode directly. The click cycle never makes this pair, because
    // going from hard to off clears the mode.
    processor.set ("clipOn", 0.0f);
    processor.set ("clipMode", 1.0f);
    master.timerCallback();
    EXPECT_EQ (master.clipButton.getButtonText(), "SOFT") << "a hard mode reads SOFT while the clipper is off";
}

TEST_F (MasterSectionTest, ZeroLatencyCanAlwaysBeTurnedOffButNotOnUnderAnFftBand)
{
    struct EnableCase
    {
        bool on, fft;
        bool enabled;
        bool onAfterClick;
    };
    // Each row gives the starting zeroLat value, whether a band reports FFT mode, the expected
    // enabled state and the value after one click.
    const EnableCase cases[] = {
        { false, false, true, true },
        { true, false, true, false },
        { false, true, false, false }, // faded, and the click does nothing
        { true, true, true, false }, // turned on before a band chose FFT mode: still turns off
    };
    for (const auto& c : cases)
    {
        processor.set ("zeroLat", c.on ? 1.0f : 0.0f);
        // Sets the FFT flag on the band control directly rather than through any band's
        // parameters.
        processor->bandControl().setFftModeActive (c.fft);
        master.timerCallback();
        const auto what = ::testing::Message() << "on " << c.on << ", fft " << c.fft;
        EXPECT_EQ (master.zeroLatButton.isEnabled(), c.enabled) << what;
        // A disabled switch is drawn at 0.4 alpha, while an enabled one stays fully opaque.
        EXPECT_FLOAT_EQ (master.zeroLatButton.getAlpha(), c.enabled ? 1.0f : 0.4f) << what;

        // A disabled button ignores the click, which is why the third case stays off.
        click (master.zeroLatButton);
        EXPECT_EQ (processor.get ("zeroLat") > 0.5f, c.onAfterClick) << what;
    }
}

TEST (MasterSectionReadout, ShowsZeroLatencyOnlyWhileNoneIsReported)
{
    struct ReadoutCase
    {
        const char* what;
        bool zeroLat;
        std::function<void (test::ProcessorHarness&)> setUp;
        double reportedMs; // stored as the processor's report after its tick, when positive
        const char* textStart;
        bool notice;
    };
    // The set-up for cases that need no band configured.
    const auto nothing = [] (test::ProcessorHarness&) {};
    const ReadoutCase cases[] = {
        { "off, 21.5 ms reported", false, nothing, 21.5, "LATENCY 21.5 ms", true },
        { "off, nothing used", false, nothing, 0.0, "LATENCY 10 ms", false },
        { "off, 20 ms is not above the notice level", false,
          [] (test::ProcessorHarness& h) { h.setBand (3, { { "used", 1 }, { "range", 2 } }); }, 0.0, "LATENCY 20 ms", false },
        { "on, no FFT band", true, nothing, 0.0, "ZERO LATENCY", true },
        { "on, an FFT 4096 band keeps its frame latency", true,
          [] (test::ProcessorHarness& h) { h.setBand (0, { { "used", 1 }, { "range", 3 }, { "veskMode", 3 } }); }, 0.0,
          "LATENCY 85.33", true },
    };
    for (const auto& c : cases)
    {
        test::ProcessorHarness h;
        // Prepared at 48 kHz, so a latency in samples turns into ms at that rate; for example the
        // FFT 4096 case expects 4096 / 48000 s, which is 85.33 ms.
        h->prepareToPlay (48000.0, 512);
        h.set ("zeroLat", c.zeroLat ? 1.0f : 0.0f);
        c.setUp (h);
        // The tick applies the parameters and band settings first; setLatencyMs afterwards
        // replaces whatever latency the tick reported.
        h.tick();
        if (c.reportedMs > 0.0)
            h->bandControl().setLatencyMs (c.reportedMs);

        MasterSection master { *h };
        master.timerCallback();
        const auto text = master.latencyLabel.getText();
        // startsWith keeps the check free of exact decimal formatting, since 85.33 may carry more
        // digits before " ms".
        EXPECT_TRUE (text.startsWith (c.textStart)) << c.what << ": " << text;
        EXPECT_TRUE (text == "ZERO LATENCY" || text.endsWith (" ms")) << c.what << ": " << text;
        // The notice colour marks zero latency and any latency above the notice level; 10 ms and
        // 20 ms stay dim, while 21.5 ms does not.
        EXPECT_EQ (master.latencyLabel.findColour (juce::Label::textColourId),
                   c.notice ? SkinPalette::notice : SkinPalette::barTextDim)
            << c.what;
    }
}

/** The section in a window of its own, with mouse events sent through the window's peer as the
    desktop sends them, so the desktop's mouse sources know which knob is held. */
class MasterSectionWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed size gives the knobs laid-out bounds, so the drag points fall on them.
        master.setBounds (0, 0, 331, 102);
        master.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        master.setVisible (true);
        peer = master.getPeer();
        ASSERT_NE (peer, nullptr);
        // Pumps for 100 ms with a condition that never holds, which gives the window time to
        // appear before any events are sent.
        test::pumpUntil ([] { return false; }, 100);
    }

    void TearDown() override
    {
        // currentModifiers is global, so it is reset here; otherwise a later test would start with
        // Shift or a mouse button still held.
        juce::ModifierKeys::currentModifiers = {};
        master.removeFromDesktop();
    }

    void send (juce::Point<float> at, bool buttonDown, bool shift)
    {
        auto mods = juce::ModifierKeys (buttonDown ? juce::ModifierKeys::leftButtonModifier : 0);
        if (shift)
            mods = mods.withFlags (juce::ModifierKeys::shiftModifier);
        juce::ModifierKeys::currentModifiers = mods; // what the window's key and button handling keeps
        // Sending through the peer rather than the component lets the desktop's mouse source track
        // the held button, so the down and drag events form one gesture.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        // Runs the message loop briefly so that anything this event posted is handled before the
        // next event is sent.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    test::ProcessorHarness processor;
    MasterSection master { *processor };
    juce::ComponentPeer* peer = nullptr;
};

TEST_F (MasterSectionWindowTest, ShiftDraggingOneGainMovesTheOtherTheOppositeWay)
{
    struct DragCase
    {
        const char* what;
        bool shift;
        float outAtStart, outAfter;
    };
    // Each case starts inGain at 0 and drags it to +6 dB. With Shift, outGain moves by the
    // opposite amount from outAtStart, and in the third case -9 - 6 = -15 is held at the out
    // knob's limit of -12.
    const DragCase cases[] = {
        { "with Shift the sum is kept", true, 0.0f, -6.0f },
        { "without Shift the out knob stays", false, 0.0f, 0.0f },
        { "the out knob stops at its own limit", true, -9.0f, -12.0f },
    };
    for (const auto& c : cases)
    {
        processor.set ("inGain", 0.0f);
        processor.set ("outGain", c.outAtStart);
        const auto start = master.inKnob.getBounds().getCentre().toFloat();
        // A vertical drag of a quarter of the knob's full-drag distance moves it by a quarter of its range.
        const auto end = start.translated (0.0f, -(float) master.inKnob.getMouseDragSensitivity() / 4.0f);

        // A move with no button pressed comes first, so the press lands where the mouse already
        // is.
        send (start, false, c.shift);
        send (start, true, c.shift);
        // Eight in-between steps make the knob receive a series of moves rather than one jump.
        for (int step = 1; step <= 8; ++step)
            send (start + (end - start) * ((float) step / 8.0f), true, c.shift);
        // The partner's attachment writes asynchronously.
        test::pumpUntil ([&] { return std::abs (processor.get ("outGain") - c.outAfter) < 0.1f; });
        send (end, false, c.shift);

        // A quarter of the range gives +6 dB, so the in knob's range spans 24 dB.
        EXPECT_NEAR (processor.get ("inGain"), 6.0f, 0.1f) << c.what;
        EXPECT_NEAR (processor.get ("outGain"), c.outAfter, 0.1f) << c.what;
        EXPECT_NEAR (master.outKnob.getValue(), c.outAfter, 0.1) << c.what;
    }
}
} // namespace
} // namespace vesk
