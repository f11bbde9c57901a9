#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** Draws a caption in a rectangle, shortened with an ellipsis when it does not fit. Captions of
    18 px and more get a one-pixel shadow below them (black in the dark skins, white in the light
    one) so large titles lift off the bar gradients. */
void drawShadowedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, const juce::Font& font,
                       juce::Colour colour, juce::Justification justification);
} // namespace vesk
