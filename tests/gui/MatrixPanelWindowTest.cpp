#include "EditorTestSupport.h"
#include "GuiTestSupport.h"

#include "editor/VeskEQContent.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
// The matrix closes on presses anywhere in the program, heard through the desktop's global mouse
// listener, and its menus are JUCE's own windows: these run in a real window (Xvfb in the test
// script) with events sent through the peers, as the windowing system delivers them.
class MatrixPanelWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h.processor->addAssignment (0, "mix", 0.5f);
        editor = h.open();
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        ASSERT_NE (editor->getPeer(), nullptr);
        windowsBefore = desktopWindows();
        test::pumpUntil ([] { return false; }, 100);
        content().showMatrixPanel();
        juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
        ASSERT_TRUE (panel().isVisible());
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        test::pumpUntil ([this] { return desktopWindows() <= windowsBefore; }, 500);
        closeEditor();
    }

    void closeEditor()
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
    }

    static int desktopWindows() { return juce::Desktop::getInstance().getNumComponents(); }

    VeskEQContent& content() { return *editor->getContent(); }
    MatrixPanel& panel() { return content().getMatrixPanel(); }

    /** A press and release through a peer, at a point in that peer's own coordinates. */
    static void clickPeer (juce::ComponentPeer& peer, juce::Point<float> at)
    {
        // A menu's window, and so its peer, goes as soon as an item is taken, which on a loaded
        // machine can be before the last event of the click.
        juce::Component::SafePointer<juce::Component> window (&peer.getComponent());
        for (int mods : { 0, (int) juce::ModifierKeys::leftButtonModifier, 0 })
        {
            if (window == nullptr || window->getPeer() != &peer)
                return;
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys (mods),
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
    }

    /** Clicks the centre of a component of the editor. */
    void clickOn (juce::Component& c)
    {
        const auto inEditor = editor->getLocalPoint (&c, c.getLocalBounds().getCentre().toFloat());
        clickPeer (*editor->getPeer(), inEditor);
    }

    /** The newest window on the desktop once one more than before is open (a menu), else null. */
    juce::Component* waitForMenuWindow()
    {
        if (! test::pumpUntil ([this] { return desktopWindows() > windowsBefore; }))
            return nullptr;
        return juce::Desktop::getInstance().getComponent (desktopWindows() - 1);
    }

    test::EditorHarness h;
    std::unique_ptr<VeskEQEditor> editor;
    int windowsBefore = 0;
};

TEST_F (MatrixPanelWindowTest, AClickOnARowsPopupKeepsThePanelAndAClickOnTheDisplayClosesIt)
{
    auto& combo = *panel().getRows().at (0)->source;
    clickOn (combo);
    auto* menu = waitForMenuWindow();
    ASSERT_NE (menu, nullptr);
    ASSERT_TRUE (combo.isPopupActive());
    test::pumpUntil ([] { return false; }, 300); // menus ignore a click that comes too soon
    clickPeer (*menu->getPeer(), menu->getLocalBounds().getCentre().toFloat());
    EXPECT_TRUE (panel().isVisible()) << "the popup is the panel's own";
    EXPECT_TRUE (panel().isListeningOutside());

    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (test::pumpUntil ([this] { return desktopWindows() <= windowsBefore; }));
    auto& display = content().getDisplay();
    const auto spot = display.getLocalPoint (&content(), juce::Point<int> (120, 420));
    ASSERT_TRUE (display.getLocalBounds().contains (spot));
    ASSERT_FALSE (panel().getBounds().contains (120, 420));
    clickPeer (*editor->getPeer(), editor->getLocalPoint (&display, spot.toFloat()));
    EXPECT_FALSE (panel().isVisible());
    EXPECT_FALSE (panel().isListeningOutside());
}

TEST_F (MatrixPanelWindowTest, ClosingTheEditorWithTheAddMenuOpenIsQuiet)
{
    clickOn (panel().getAddButton());
    auto* menu = waitForMenuWindow();
    ASSERT_NE (menu, nullptr);
    closeEditor();
    // The menu outlives its target: a late choice of its first item ("OUT GAIN") answers a panel
    // that no longer exists.
    ASSERT_EQ (desktopWindows(), windowsBefore) << "the editor went, the menu stayed";
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (test::pumpUntil ([this] { return desktopWindows() <= windowsBefore - 1; }));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    ASSERT_EQ (h.processor->getAssignments().size(), 1u);
    EXPECT_EQ (h.processor->getAssignments()[0].target, "mix");
}

TEST_F (MatrixPanelWindowTest, AClickAfterTheContentDiedReachesNoListener)
{
    ASSERT_TRUE (panel().isListeningOutside());
    closeEditor();

    juce::Component elsewhere;
    elsewhere.setBounds (50, 50, 200, 120);
    elsewhere.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    elsewhere.setVisible (true);
    ASSERT_NE (elsewhere.getPeer(), nullptr);
    clickPeer (*elsewhere.getPeer(), { 100.0f, 60.0f });
    elsewhere.removeFromDesktop(); // a listener left behind by the panel would have run on freed memory
}

TEST_F (MatrixPanelWindowTest, FollowsAssignmentsChangedElsewhere)
{
    // Nothing polls the processor: the open panel hears of each change through the editor's model.
    auto& processor = *h.processor;
    const auto amountShown = [this] (size_t row) { return panel().getRows()[row]->amount->getValue(); };
    struct Step
    {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    const Step steps[] = {
        { "a depth dragged on a ring", [&] { processor.setAssignmentDepth (0, -0.3f); },
          [&] { return amountShown (0) == -30.0; } },
        { "an assignment added", [&] { processor.addAssignment (1, "outGain", 0.25f); },
          [&] { return panel().getRows().size() == 2 && amountShown (1) == 25.0; } },
        { "the first one removed", [&] { processor.removeAssignment (0); },
          [&] { return panel().getRows().size() == 1 && amountShown (0) == 25.0; } },
    };
    for (const auto& step : steps)
    {
        step.change();
        EXPECT_TRUE (test::pumpUntil (step.shown, 5000)) << step.what;
    }
}
} // namespace
} // namespace vesk
