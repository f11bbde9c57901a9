/*
 * Draws text twice for fonts of 18 px and more: first a copy one pixel lower, in a colour picked
 * by skinIsDark, then the caption on top, so the order of the passes matters.
 */
#include "editor/look/ShadowedText.h"

#include "editor/look/SkinPalette.h"

namespace vesk
{
void drawShadowedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, const juce::Font& font,
                       juce::Colour colour, juce::Justification justification)
{
    g.setFont (font);
    if (font.getHeight() >= 18.0f)
    {
        g.setColour ((skinIsDark ? juce::Colours::black : juce::Colours::white).withAlpha ((juce::uint8) 140));
        g.drawText (text, area.translated (0, 1), justification, true);
    }
    g.setColour (colour);
    g.drawText (text, area, justification, true);
}
} // namespace vesk
