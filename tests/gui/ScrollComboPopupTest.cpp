#include "GuiTestSupport.h"

#include "editor/look/ScrollCombo.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
// The popup is JUCE's own menu window, so this runs with a real window (Xvfb in the test script).
class ScrollComboPopupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        combo.setClock (clock.function());
        combo.addItemList ({ "Soft", "Hard" }, 1);
        combo.setSelectedId (1, juce::dontSendNotification);
        combo.setBounds (100, 100, 160, 24);
        combo.addToDesktop (0);
        combo.setVisible (true);
        windowsBefore = desktopWindows();
    }

    static int desktopWindows() { return juce::Desktop::getInstance().getNumComponents(); }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        test::pumpUntil ([this] { return desktopWindows() <= windowsBefore; }, 500);
        combo.removeFromDesktop();
    }

    void openAndClosePopup (std::uint32_t openForMs)
    {
        combo.showPopup();
        ASSERT_TRUE (test::pumpUntil ([this] { return desktopWindows() > windowsBefore; })); // the menu window
        EXPECT_TRUE (combo.isPopupActive());
        EXPECT_FALSE (combo.isSettled());
        clock.now += openForMs;
        EXPECT_FALSE (combo.isSettled());

        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (test::pumpUntil ([this] { return ! combo.isPopupActive(); }));
    }

    test::ManualClock clock;
    ScrollCombo combo;
    int windowsBefore = 0;
};

TEST_F (ScrollComboPopupTest, SettledBeforeAnyPopupAndAgain900MsAfterItClosed)
{
    EXPECT_TRUE (combo.isSettled());
    clock.now = 0x90000000u; // far from the start: still settled, nothing was ever open
    EXPECT_TRUE (combo.isSettled());

    openAndClosePopup (5000);
    const auto closedAt = clock.now;
    EXPECT_FALSE (combo.isSettled());
    clock.now = closedAt + 899;
    EXPECT_FALSE (combo.isSettled());
    clock.now = closedAt + 900;
    EXPECT_TRUE (combo.isSettled());
    clock.now = closedAt + 0x80000000u; // settled stays settled
    EXPECT_TRUE (combo.isSettled());
}

TEST_F (ScrollComboPopupTest, TheSettleWindowSurvivesTheCounterWrap)
{
    clock.now = 0xfffffc00u; // 1024 ms before the wrap
    openAndClosePopup (0);
    clock.now = 0xfffffe00u;
    EXPECT_FALSE (combo.isSettled()); // the close is noticed here
    clock.now = 0x00000100u; // 768 ms later, across the wrap
    EXPECT_FALSE (combo.isSettled());
    clock.now = 0x00000184u; // 900 ms after the close was noticed
    EXPECT_TRUE (combo.isSettled());
}
} // namespace
} // namespace vesk
