/*
 * Sizes and paints the editor's tooltip box. bounds works out the mouse's offset from the
 * component under it and passes that, with the text width in the tooltip font, to
 * tooltipBoxBounds; draw then fills the box it gets.
 */
#include "editor/look/UiFont.h"
#include "editor/look/TooltipPainter.h"
#include "editor/look/WidgetGeometry.h"

namespace vesk
{
juce::Rectangle<int> TooltipPainter::bounds (const juce::String& tipText, juce::Point<int> screenPos,
                                             juce::Rectangle<int> parentArea)
{
    std::optional<juce::Point<int>> anchor;
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    if (const auto* under = mouse.getComponentUnderMouse())
    {
        // JUCE 7 reports the mouse in logical pixels already, the same space as component bounds.
        const auto bounds = under->getScreenBounds();
        const auto mousePos = mouse.getScreenPosition().roundToInt();
        // The anchor is the offset from the mouse to the hovered component's bottom centre: mouse
        // at (100, 50) over x 80..140 and y 30..60 gives (10, 10). With nothing under the mouse it
        // stays empty.
        anchor = juce::Point<int> (bounds.getCentreX() - mousePos.x, bounds.getBottom() - mousePos.y);
    }
    return tooltipBoxBounds (makeUiBoldFont (13.0f).getStringWidthFloat (tipText), screenPos, anchor, parentArea);
}

void TooltipPainter::draw (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const float w = (float) width, h = (float) height;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 245));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 5.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 64));
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, 5.0f, 1.0f);
    g.setColour (juce::Colours::black);
    g.setFont (makeUiBoldFont (13.0f));
    g.drawText (text, juce::Rectangle<int> (0, 0, width, height), juce::Justification::centred, true);
}
} // namespace vesk
