#include "GuiTestSupport.h"
#include "acceptance/DesktopTools.h"

#include "editor/StrandedEventDispatcher.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
struct ClickTarget : juce::Component
{
    int presses = 0, releases = 0;

    ~ClickTarget() override { removeFromDesktop(); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    void mouseUp (const juce::MouseEvent&) override { ++releases; }
};

// A real window under Xvfb and a real click from another X client. The click reaches the display
// connection while the message thread waits on the server for something else (here the pointer's
// position, as a tooltip asks for it): that wait reads the click into the connection's queue,
// and without the dispatcher nothing more arrives to wake the loop for it.
TEST (StrandedEventsWindow, AClickReadWhileTheProgramWaitedOnTheServerStillArrives)
{
    ClickTarget target;
    // Away from where the other window tests open theirs.
    target.setBounds (1500, 1100, 120, 60);
    target.addToDesktop (0);
    target.setVisible (true);
    StrandedEventDispatcher dispatcher (target);

    const auto centre = target.getScreenBounds().getCentre();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    acceptance::input::moveTo (centre);
    ASSERT_TRUE (test::pumpUntil ([&] { return source.getComponentUnderMouse() == &target; }, 10000))
        << "the window never heard of the pointer on it";

    // The press and release are on the connection before the question below goes out: the tool
    // syncs with the server before it exits, and the answer comes after them. Three clicks in a
    // row: something else reaching the connection (the window's first paint arriving on screen)
    // may wake the loop once, not every time.
    for (int click = 1; click <= 3; ++click)
    {
        acceptance::input::press (centre);
        acceptance::input::release (centre);
        juce::Desktop::getMousePosition();
        ASSERT_TRUE (test::pumpUntil ([&] { return target.releases == click; }, 10000))
            << "click " << click << " waited in the queue: " << target.presses << " press(es), " << target.releases
            << " release(s)";
    }
    EXPECT_EQ (target.presses, 3);
}
} // namespace
} // namespace vesk
