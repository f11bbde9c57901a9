#include "StandaloneSession.h"

#include "editor/look/SkinPalette.h"
#include "editor/WindowSizing.h"

#include <gtest/gtest.h>

namespace vesk::acceptance
{
namespace
{
/** Gradients, shading and antialiasing move a probe a little off its palette entry. */
constexpr int tolerance = 16;

// Where the gear menu's entries sit: five rows, "Window size" fourth and "Skin" fifth.
constexpr int settingsRows = 5, windowSizeRow = 3, skinRow = 4;
const juce::Point<float> gearButton { 1049.0f, 24.0f };

juce::Colour gradientAt (float y, float top, float bottom)
{
    return SkinPalette::barTop.interpolatedWith (SkinPalette::barBottom, (y - top) / (bottom - top));
}

struct Probe
{
    const char* what;
    juce::Point<float> design;
    juce::Colour expected;
};

/** Points of the design away from text, grid lines and edges, each with the colour the skin in
    force gives it; a wrong scale or offset moves at least one of them onto something else. */
std::vector<Probe> editorProbes()
{
    return {
        { "window fill between header and display", { 12.0f, 56.0f }, SkinPalette::windowFill },
        { "header gradient near its top", { 200.0f, 4.0f }, gradientAt (4.0f, 0.0f, 48.0f) },
        { "header gradient near its bottom", { 200.0f, 43.0f }, gradientAt (43.0f, 0.0f, 48.0f) },
        { "display background", { 73.0f, 380.0f }, SkinPalette::controlFill },
        { "footer just below its top edge", { 300.0f, 593.0f }, gradientAt (593.0f, 588.0f, 705.0f) },
        { "SAVE pill",
          { 664.0f, 24.0f },
          SkinPalette::buttonFill.overlaidWith (SkinPalette::accent.withAlpha ((juce::uint8) 46)) },
        { "bottom-right corner", { 1052.0f, 701.0f }, gradientAt (701.0f, 588.0f, 705.0f) },
    };
}

/** The probes that fail on a screenshot, as text; empty when all hold. */
juce::String failedProbes (const juce::Image& screen, const StandaloneSession& session)
{
    juce::String failures;
    const int width = session.editorWidth();
    if (! showsHorizontalLine (screen, session.toScreen ({ 200.0f, 47.0f }, width), SkinPalette::barLine, tolerance))
        failures << "header line at design y 47; ";
    for (const auto& p : editorProbes())
    {
        const auto seen = probe (screen, session.toScreen (p.design, width));
        if (! isNear (seen, p.expected, tolerance))
            failures << p.what << ": saw " << describe (seen) << ", expected " << describe (p.expected) << "; ";
    }
    return failures;
}

/** Waits until the editor shows the skin now in the palette at the window's width, keeps the
    screenshot and returns what failed. */
juce::String checkEditor (const StandaloneSession& session, const juce::String& step)
{
    juce::Image screen;
    juce::String failures;
    waitUntil (
        [&]
        {
        screen = captureScreen();
        failures = screen.isValid() ? failedProbes (screen, session) : "no screenshot";
        return failures.isEmpty();
        },
        8000, 150);
    keepScreenshot (screen, step);
    return failures;
}

/** Opens the gear menu, hovers one of its submenus and clicks a row of it, as a user does. */
bool chooseFromGearSubmenu (StandaloneSession& session, int submenuRow, int row, int rowCount)
{
    const auto failed = [] (const char* step)
    {
        keepScreenshot (captureScreen(), juce::String ("menu-failed-") + step);
        ADD_FAILURE() << "the gear menu: " << step;
        return false;
    };
    // One click, as a user gives it: a click that opens nothing is the fault this guards.
    std::vector<juce::Rectangle<int>> menus;
    input::click (session.toScreen (gearButton, session.editorWidth()));
    if (! waitUntil ([&] { return (menus = visibleMenus()).size() == 1; }, 10000))
        return failed ("opening");
    input::moveTo (menuRowCentre (menus[0], submenuRow, settingsRows));
    if (! waitUntil ([&] { return (menus = visibleMenus()).size() == 2; }, 5000))
        return failed ("opening the submenu");
    // Along the submenu's own row first, so the pointer never crosses another entry of the menu.
    const auto target = menuRowCentre (menus[1], row, rowCount);
    input::moveTo ({ menus[1].getX() + 8, menuRowCentre (menus[0], submenuRow, settingsRows).y });
    // A menu takes no click in its first moments, so a click meant for the menu under it cannot
    // choose in the new one: wait as a person's hand would.
    juce::Thread::sleep (400);
    input::moveTo (target);
    juce::Thread::sleep (100);
    input::click (target);
    return waitUntil ([] { return visibleMenus().empty(); }, 5000) || failed ("choosing");
}

bool chooseWidth (StandaloneSession& session, int width)
{
    const int index =
        (int) (std::find (window::snapWidths.begin(), window::snapWidths.end(), width) - window::snapWidths.begin());
    return chooseFromGearSubmenu (session, windowSizeRow, index, (int) window::snapWidths.size())
           && waitUntil ([&] { return session.editorWidth() == width; }, 5000);
}

bool chooseSkin (StandaloneSession& session, int skin)
{
    return chooseFromGearSubmenu (session, skinRow, skin, Skin::count);
}
} // namespace

TEST (StandaloneWindow, EveryWidthAndSkinChosenFromTheGearMenuDrawsTheEditorInPlaceAndComesBack)
{
    StandaloneSession session;
    ASSERT_TRUE (session.startAudio());
    ASSERT_TRUE (session.launch());
    applySkin (Skin::zeribMidnight);
    EXPECT_EQ (session.editorWidth(), window::defaultWidth);
    session.moveWindowTo ({ 0, 0 });

    for (const int width : window::snapWidths)
    {
        ASSERT_TRUE (chooseWidth (session, width)) << "choosing " << width << " from the gear menu";
        const auto editor = session.editorBounds (width);
        EXPECT_EQ (editor.getHeight(), juce::roundToInt (width * 705.0 / 1080.0));
        EXPECT_EQ (checkEditor (session, "width-" + juce::String (width)), juce::String()) << "at width " << width;
    }

    for (const int skin : { Skin::bloodwood, Skin::classic, Skin::zeribMidnight })
        for (const int width : { 1080, 2160 })
        {
            ASSERT_TRUE (chooseWidth (session, width));
            ASSERT_TRUE (chooseSkin (session, skin)) << "choosing skin " << skin;
            applySkin (skin);
            EXPECT_EQ (checkEditor (session, "skin-" + juce::String (skin) + "-" + juce::String (width)), juce::String())
                << Skin::names[skin] << " at " << width;
        }

    // The user's last choices come back with the program. The editor is rebuilt in the new skin
    // after the menu closes; the next click waits until it shows, as a user's would.
    ASSERT_TRUE (chooseSkin (session, Skin::classic));
    applySkin (Skin::classic);
    EXPECT_EQ (checkEditor (session, "skin-classic-before-closing"), juce::String());
    ASSERT_TRUE (chooseWidth (session, 1215));
    input::click (session.closeButton (session.editorWidth()));
    ASSERT_EQ (session.waitForExit (15000), 0);
    ASSERT_TRUE (session.launch());
    session.moveWindowTo ({ 0, 0 });
    applySkin (Skin::classic);
    EXPECT_EQ (session.editorWidth(), 1215);
    EXPECT_EQ (checkEditor (session, "restarted"), juce::String());
}
} // namespace vesk::acceptance
