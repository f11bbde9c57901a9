#include "GuiTestSupport.h"
#include "acceptance/DesktopTools.h"

#include "editor/look/UiFont.h"
#include "editor/look/VeskLNF.h"
#include "editor/look/WidgetGeometry.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
struct TooltipCase
{
    const char* label;
    juce::Rectangle<int> component; // on screen; empty: the mouse is over nothing
    juce::Point<int> mouse;
    juce::Rectangle<int> parent;
    juce::Rectangle<int> expected;
};

TEST (Tooltip, CentredUnderItsComponentAndKeptInsideTheParent)
{
    // Text 77.3 px wide: the box is ceil(77.3) + 22 = 100 wide and 22 high.
    const TooltipCase cases[] = {
        { "under the component", { 300, 200, 80, 30 }, { 310, 215 }, { 0, 0, 1000, 800 }, { 290, 235, 100, 22 } },
        { "wherever the mouse is on it", { 300, 200, 80, 30 }, { 375, 201 }, { 0, 0, 1000, 800 }, { 290, 235, 100, 22 } },
        { "no component: below the mouse", {}, { 500, 400 }, { 0, 0, 1000, 800 }, { 450, 418, 100, 22 } },
        { "pushed in from the right", { 960, 200, 40, 30 }, { 970, 210 }, { 0, 0, 1000, 800 }, { 900, 235, 100, 22 } },
        { "pushed in from the left", { 0, 200, 20, 30 }, { 5, 210 }, { 0, 0, 1000, 800 }, { 0, 235, 100, 22 } },
        { "pushed up from the bottom", { 300, 770, 80, 30 }, { 310, 780 }, { 0, 0, 1000, 800 }, { 290, 778, 100, 22 } },
        { "parent with an offset", { 300, 200, 80, 30 }, { 310, 215 }, { 320, 100, 400, 400 }, { 320, 235, 100, 22 } },
        { "parent narrower than the box", { 300, 200, 80, 30 }, { 310, 215 }, { 280, 0, 60, 800 }, { 280, 235, 60, 22 } },
    };
    for (const auto& c : cases)
    {
        std::optional<juce::Point<int>> anchor;
        if (! c.component.isEmpty())
            anchor = juce::Point<int> (c.component.getCentreX(), c.component.getBottom()) - c.mouse;
        EXPECT_EQ (tooltipBoxBounds (77.3f, c.mouse, anchor, c.parent), c.expected) << c.label;
    }
}

// Through the look itself, with JUCE's own idea of what is under the mouse: a real window under
// Xvfb and the pointer moved onto it.
TEST (Tooltip, TheLookPlacesTheTipUnderTheComponentUnderTheMouse)
{
    VeskLNF look (0);
    struct DesktopComponent : juce::Component
    {
        ~DesktopComponent() override { removeFromDesktop(); }
    } target;
    // Far from where the popup tests (which may run at the same time) open their windows.
    target.setBounds (700, 600, 120, 40);
    target.addToDesktop (0);
    target.setVisible (true);

    // The pointer is moved for real, from another X client: the window then hears of it as of a
    // person's move. (JUCE's own warp waits in its connection's output, and the round trip that
    // would send it also takes the window's answer off the socket before the event loop sees it.)
    // On a busy display the move can be missed while the new window is still being mapped, so it is
    // made again until the window has it.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    bool underMouse = false;
    for (int attempt = 0; attempt < 5 && ! underMouse; ++attempt)
    {
        acceptance::input::moveTo ({ 715 + attempt, 610 });
        underMouse = test::pumpUntil ([&] { return source.getComponentUnderMouse() == &target; }, 2000);
    }
    ASSERT_TRUE (underMouse);

    const juce::String tip = "Shift-drag to move the band in time";
    const int boxWidth = (int) std::ceil (makeUiBoldFont (13.0f).getStringWidthFloat (tip)) + 22;
    const auto bounds = look.getTooltipBounds (tip, source.getScreenPosition().roundToInt(), { 0, 0, 1280, 1024 });
    EXPECT_EQ (bounds, juce::Rectangle<int> (760 - boxWidth / 2, 645, boxWidth, 22));
}
} // namespace
} // namespace vesk
