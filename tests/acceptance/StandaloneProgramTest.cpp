/*
 * Runs the built standalone program through StandaloneSession on a private JACK server, waits for
 * its window to be drawn, and compares colours at fixed design points with the skin's palette. It
 * then quits through the window's close button and reads the settings file left in the session's
 * home folder to check that the plug-in's state was stored for the next start.
 */
#include "StandaloneSession.h"

#include "editor/look/SkinPalette.h"
#include "editor/WindowSizing.h"

#include <gtest/gtest.h>

namespace vesk::acceptance
{
namespace
{
/** Gradients and antialiasing move a probe a little off the palette entry. */
constexpr int tolerance = 14;

// One colour check: a label for failure messages, a point in design coordinates and the colour
// expected there.
struct Probe
{
    const char* what;
    juce::Point<float> design;
    juce::Colour expected;
};

/** Points of the design away from text, grid lines and edges, with the colour each must show. */
std::vector<Probe> shellProbes()
{
    // Points inside the header expect the blend from barTop to barBottom at y / 48, so y = 3 is
    // 0.0625 of the way.
    return {
        { "window fill between header and display", { 12.0f, 56.0f }, SkinPalette::windowFill },
        { "header gradient near its top",
          { 200.0f, 3.0f },
          SkinPalette::barTop.interpolatedWith (SkinPalette::barBottom, 3.0f / 48.0f) },
        { "header gradient near its bottom",
          { 200.0f, 44.0f },
          SkinPalette::barTop.interpolatedWith (SkinPalette::barBottom, 44.0f / 48.0f) },
    };
}

void expectProbes (const juce::Image& screen, const StandaloneSession& session, int width, const juce::String& step)
{
    for (const auto& p : shellProbes())
    {
        const auto at = session.toScreen (p.design, width);
        const auto seen = probe (screen, at);
        EXPECT_TRUE (isNear (seen, p.expected, tolerance))
            << step << ": " << p.what << " at design (" << p.design.x << ", " << p.design.y << "), screen (" << at.x << ", "
            << at.y << "): saw " << describe (seen) << ", expected " << describe (p.expected);
    }
}
} // namespace

TEST (StandaloneProgram, OpensOnJackInTheStoredSkinAndQuitsFromItsCloseButton)
{
    StandaloneSession session;
    ASSERT_TRUE (session.startAudio()) << "the JACK server on the dummy driver did not come up";
    ASSERT_TRUE (session.launch()) << "no window appeared";
    applySkin (Skin::zeribMidnight);

    // Probes assume the default editor width rather than reading it off the window, so the window
    // must be at least that wide.
    const int width = window::defaultWidth;
    const auto window = session.windowBounds();
    EXPECT_GE (window.getWidth(), width);
    juce::Image screen;
    // Screenshots are retaken every 200 ms for up to 10 s until the header's bottom line shows;
    // the last capture is kept for the checks and the saved file.
    const bool headerFound = waitUntil (
        [&]
        {
        screen = captureScreen();
        return screen.isValid()
               && showsHorizontalLine (screen, session.toScreen ({ 200.0f, 47.0f }, width), SkinPalette::barLine, tolerance);
        },
        10000, 200);
    // Saved before the assertion, so a failing run still leaves a picture of the screen.
    keepScreenshot (screen, "standalone-first-start");
    ASSERT_TRUE (headerFound) << "the header's bottom line never showed where the window geometry " << window.toString()
                              << " puts it";
    expectProbes (screen, session, width, "first start");

    input::click (session.closeButton (width));
    EXPECT_EQ (session.waitForExit (15000), 0);
    const auto settings = juce::parseXML (session.settingsFile);
    ASSERT_NE (settings, nullptr);
    bool stateSaved = false;
    // Stored state means any VALUE named filterState with a non-empty val attribute.
    for (auto* value : settings->getChildIterator())
        stateSaved =
            stateSaved || (value->getStringAttribute ("name") == "filterState" && value->getStringAttribute ("val").isNotEmpty());
    EXPECT_TRUE (stateSaved) << "quitting did not store the plug-in's state for the next start";
}
} // namespace vesk::acceptance
