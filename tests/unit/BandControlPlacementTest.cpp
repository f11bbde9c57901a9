/*
 * These tests check two placement functions against a fixed display at (24, 66) of 1032 × 522.
 * Each expected rectangle is written as arithmetic on those numbers. The strip always sits 104 px
 * above the display bottom (y = 484) with a height of 96. The panel is 164 wide and is kept at
 * least 6 px inside the display edges.
 */
#include "editor/eq/BandControlPlacement.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
const juce::Rectangle<int> display { 24, 66, 1032, 522 };

TEST (BandControlPlacement, TheStripCentresUnderTheNodeAndStaysSixPixelsInside)
{
    struct StripCase
    {
        const char* what;
        std::optional<float> nodeX;
        int width, x;
    };
    // Centring subtracts half the width: 24 + 500 - 354 = 170. A node at 3 is clamped to 24 + 6 =
    // 30, and a node at 1030 is clamped to 1056 - 898 - 6 = 152.
    const StripCase cases[] = {
        { "no node: centred on the display", std::nullopt, 708, 24 + 516 - 354 },
        { "centred under the node", 500.0f, 708, 24 + 500 - 354 },
        { "a node at the far left", 3.0f, 820, 30 },
        { "a node at the far right", 1030.0f, 898, 24 + 1032 - 898 - 6 },
        { "a fractional node truncates", 500.9f, 708, 24 + 500 - 354 },
    };
    for (const auto& c : cases)
    {
        const auto r = bandStripBounds (display, c.width, c.nodeX);
        EXPECT_EQ (r, juce::Rectangle<int> (c.x, 66 + 522 - 104, c.width, 96)) << c.what;
    }
    // A display narrower than the strip keeps it at the left inset.
    EXPECT_EQ (bandStripBounds ({ 0, 0, 600, 300 }, 708, 500.0f).getX(), 6);
}

TEST (BandControlPlacement, ThePanelGoesAboveOrBelowTheNodeByGainAndFlipsAtTheEdges)
{
    const int stripTop = 66 + 522 - 104, h = 124;
    struct PanelCase
    {
        const char* what;
        juce::Point<float> node;
        bool boost;
        int bottomLimit;
        int x, y;
    };
    // The panel x is the node minus 82, plus 24: 342. A boost at 300 goes above, at 66 + 300 - 124
    // - 27 = 215. At 100 that would give 15, above the 72 limit, so the panel flips below to 193.
    // A cut at 350 below would end at 567, past the strip top at 484, so it flips above. With the
    // limit at 216 neither side fits, so y stays at 72.
    const PanelCase cases[] = {
        { "a boost: 27 px above", { 400.0f, 300.0f }, true, stripTop, 24 + 400 - 82, 66 + 300 - h - 27 },
        { "a boost near the top flips below", { 400.0f, 100.0f }, true, stripTop, 24 + 400 - 82, 66 + 100 + 27 },
        { "a cut: 27 px below", { 400.0f, 200.0f }, false, stripTop, 24 + 400 - 82, 66 + 200 + 27 },
        { "a cut near the strip flips above", { 400.0f, 350.0f }, false, stripTop, 24 + 400 - 82, 66 + 350 - h - 27 },
        { "a cut without the strip stays below", { 400.0f, 350.0f }, false, 66 + 522, 24 + 400 - 82, 66 + 350 + 27 },
        { "far left", { 10.0f, 300.0f }, true, stripTop, 30, 66 + 300 - h - 27 },
        { "far right", { 1030.0f, 300.0f }, true, stripTop, 24 + 1032 - 170, 66 + 300 - h - 27 },
        { "nowhere to go: kept above the strip", { 400.0f, 60.0f }, false, 66 + 150, 24 + 400 - 82, 66 + 6 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bandPanelBounds (display, c.node, h, c.bottomLimit, c.boost), juce::Rectangle<int> (c.x, c.y, 164, h))
            << c.what;
}
} // namespace
} // namespace vesk
