#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** The typeface the editor's text is set in: the first installed name containing "Futura" and
    "Md" or "Medium", else the first containing "Futura", else empty (case ignored). Chosen once
    per process from the installed typefaces. */
juce::String findUiTypefaceName();

/** The same choice over a given list of typeface names, in the order given. */
juce::String chooseUiTypefaceName (const juce::StringArray& typefaceNames);

/** The UI font of a height, plain or bold. Without a Futura the text is set in the geometric sans
    compiled into the program, so widths and ellipses are the same on every machine. */
juce::Font makeUiFont (float height);
juce::Font makeUiBoldFont (float height);

/** The UI font for a given typeface name (empty: the embedded face); what makeUiFont and
    makeUiBoldFont use with the process-wide choice. */
juce::Font makeUiFontIn (const juce::String& typefaceName, float height, bool bold);

/** The embedded faces (medium and bold), loaded once. */
juce::Typeface::Ptr embeddedUiTypeface (bool bold);
} // namespace vesk
