/*
 * Drives the editor in a desktop window through its peer and checks that undo steps follow user
 * gestures: a whole knob drag, tail included, is one step, and two separate switch clicks are two.
 * The fixture opens the editor from a harness and lets the window settle. It then snapshots the
 * parameter state and clears the history, so each test starts with nothing to undo. send, click
 * and value then act on that same harness and peer.
 */
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
// Undo steps come from JUCE's global mouse path (the editor hears every child's press and
// release), so these run in a real window (Xvfb in the test script) with events sent through its
// peer, as the windowing system delivers them.
class UndoWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        editor = h.open();
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // The condition never holds, so this just runs the message loop for 100 ms while the new
        // window maps.
        test::pumpUntil ([] { return false; }, 100);
        h.processor->getParameterState().copyState();
        h.processor->clearUndoHistory();
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
    }

    /** Sends one mouse event at a point given in the content's design coordinates. */
    void send (juce::Point<float> designPoint, bool buttonDown)
    {
        // Design coordinates assume a content width of 1080; a 945-wide editor gives scale 0.875,
        // so design point (100, 200) reaches the peer as (87.5, 175).
        const float scale = (float) editor->getWidth() / 1080.0f;
        const auto mods = buttonDown ? juce::ModifierKeys::leftButtonModifier : 0;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, designPoint * scale, juce::ModifierKeys (mods),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        // A short loop run lets the messages this event posts be handled before the next event is
        // sent.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    void click (juce::Point<float> designPoint)
    {
        // An unpressed event first moves the pointer onto the point, so the press that follows
        // lands there.
        send (designPoint, false);
        send (designPoint, true);
        send (designPoint, false);
    }

    float value (const char* id) { return h.processor.get (id); }

    test::EditorHarness h;
    std::unique_ptr<VeskEQEditor> editor;
    juce::ComponentPeer* peer = nullptr;
};

TEST_F (UndoWindowTest, AKnobDragReleasedWhileMovingIsOneStep)
{
    h.processor.set ("macro2", 0.5f);
    h.processor->getParameterState().copyState();
    // Closes the transaction holding macro2's change, so the drag below starts a step of its own.
    h.processor->beginUndoTransaction();

    auto& content = *editor->getContent();
    const auto centre = content.getMacroStrip().getKnob (0).getBounds().getCentre().toFloat();
    send (centre, false);
    send (centre, true);
    for (float dy : { 10.0f, 25.0f, 40.0f, 55.0f })
        send (centre.translated (0.0f, -dy), true);
    send (centre.translated (0.0f, -70.0f), false); // released further up, still moving
    const float dragged = value ("macro1");
    ASSERT_GT (dragged, 0.1f);

    // Called directly instead of waiting on the timer, so the header's undo and redo buttons
    // reflect the history at once.
    content.timerCallback();
    EXPECT_TRUE (content.getHeader().getButton (HeaderBar::undo).isEnabled());

    ASSERT_TRUE (h.processor->undo());
    EXPECT_EQ (value ("macro1"), 0.0f) << "the whole drag, tail included, is one step";
    EXPECT_EQ (value ("macro2"), 0.5f) << "the step before the drag stays";

    content.timerCallback();
    EXPECT_TRUE (content.getHeader().getButton (HeaderBar::redo).isEnabled());
    ASSERT_TRUE (h.processor->redo());
    EXPECT_EQ (value ("macro1"), dragged);
}

TEST_F (UndoWindowTest, TwoQuickSwitchClicksAreTwoSteps)
{
    auto& content = *editor->getContent();
    juce::ToggleButton autoGain;
    juce::ButtonParameterAttachment attachment (*h.processor->getParameterState().getParameter ("agc"), autoGain);
    autoGain.setBounds (240, 50, 60, 14);
    content.addAndMakeVisible (autoGain);
    const auto at = autoGain.getBounds().getCentre().toFloat();

    content.timerCallback();
    EXPECT_FALSE (content.getHeader().getButton (HeaderBar::undo).isEnabled());

    click (at);
    EXPECT_EQ (value ("agc"), 1.0f);
    // Lets time pass between the clicks, yet each must still be its own undo step.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    click (at);
    EXPECT_EQ (value ("agc"), 0.0f);

    auto& undo = *h.processor;
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (value ("agc"), 1.0f) << "the second click alone is undone";
    content.timerCallback();
    EXPECT_TRUE (content.getHeader().getButton (HeaderBar::undo).isEnabled());

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (value ("agc"), 0.0f);
    EXPECT_FALSE (undo.canUndo());
    content.timerCallback();
    EXPECT_FALSE (content.getHeader().getButton (HeaderBar::undo).isEnabled()) << "disabled after the last undo";
    EXPECT_TRUE (content.getHeader().getButton (HeaderBar::redo).isEnabled());
    // Detached before the local button and its attachment go out of scope at the end of the test.
    content.removeChildComponent (&autoGain);
}
} // namespace
} // namespace vesk
