/*
 * Lays out the band controls in pixels, from the display rectangle and a node's position: the
 * strip along the display's bottom edge, the floating band panel beside a node, and the four knobs
 * at fixed offsets on the strip.
 */
#include "editor/eq/BandControlPlacement.h"

namespace vesk
{
int bandStripWidth (bool aux1Visible, bool aux2Visible) noexcept
{
    return aux2Visible ? 898 : aux1Visible ? 820 : 708;
}

juce::Rectangle<int> bandStripBounds (juce::Rectangle<int> display, int stripWidth, std::optional<float> nodeX) noexcept
{
    const auto& D = display;
    // Example without a node: a display at x 0 and 1000 wide with a 708 strip gives 500 − 354 =
    // 146.
    int x = nodeX.has_value() ? D.getX() + (int) *nodeX - stripWidth / 2 : D.getX() + D.getWidth() / 2 - stripWidth / 2;
    if (x < D.getX() + 6)
        x = D.getX() + 6;
    else
        x = juce::jmin (x, juce::jmax (D.getX() + 6, D.getRight() - stripWidth - 6));
    return { x, D.getBottom() - bandStripRise, stripWidth, bandStripHeight };
}

juce::Rectangle<int> bandPanelBounds (juce::Rectangle<int> display, juce::Point<float> node, int panelHeight, int bottomLimit,
                                      bool gainAtOrAboveZero) noexcept
{
    const auto& D = display;
    const int h = panelHeight, b = bottomLimit;
    const int y0 = D.getY() + (int) node.y;

    int y;
    if (gainAtOrAboveZero)
    {
        // The panel stays 27 px clear of the node, above it here and below it in the other branch.
        y = y0 - h - 27;
        if (y < D.getY() + 6)
            y = y0 + 27;
    }
    else
    {
        y = y0 + 27;
        if (y + h > b - 4)
            y = y0 - h - 27;
    }

    int x = (int) ((float) D.getX() + node.x) - bandPanelWidth / 2;
    if (x < D.getX() + 6)
        x = D.getX() + 6;
    else
        x = juce::jmin (x, D.getRight() - bandPanelWidth - 6);

    // If the panel does not fit between the top inset and the bottom limit, the jmax makes the top
    // inset win.
    if (y < D.getY() + 6)
        y = D.getY() + 6;
    else
        y = juce::jmin (y, juce::jmax (D.getY() + 6, b - h - 4));
    return { x, y, bandPanelWidth, h };
}

BandKnobBounds bandKnobBounds (juce::Rectangle<int> strip) noexcept
{
    const int x = strip.getX(), y = strip.getY();
    // The offsets are from the strip's top-left corner: 34 px knobs for frequency and Q, 52 px
    // knobs for gain and time.
    return { { x + 200, y + 33, 34, 34 }, { x + 248, y + 24, 52, 52 }, { x + 314, y + 24, 52, 52 }, { x + 380, y + 33, 34, 34 } };
}
} // namespace vesk
