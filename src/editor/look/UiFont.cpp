/*
 * Picks the font for the editor's text: an installed Futura face, preferring a medium weight, or
 * else the League Spartan faces embedded in the binary data. The system scan and the embedded
 * typefaces are each built once, on first use, and reused after.
 */
#include "editor/look/UiFont.h"

#include "VeskEditorData.h"

namespace vesk
{
juce::String chooseUiTypefaceName (const juce::StringArray& typefaceNames)
{
    const auto isFutura = [] (const juce::String& name) { return name.containsIgnoreCase ("Futura"); };

    // The first pass wants a Futura whose name also says Md or Medium; the second takes any
    // Futura; an empty name means none was found.
    for (const auto& name : typefaceNames)
        if (isFutura (name) && (name.containsIgnoreCase ("Md") || name.containsIgnoreCase ("Medium")))
            return name;

    for (const auto& name : typefaceNames)
        if (isFutura (name))
            return name;

    return {};
}

juce::String findUiTypefaceName()
{
    // The installed typefaces are scanned on the first call only; later calls return the cached
    // name.
    static const juce::String name = chooseUiTypefaceName (juce::Font::findAllTypefaceNames());
    return name;
}

juce::Typeface::Ptr embeddedUiTypeface (bool bold)
{
    static const juce::Typeface::Ptr medium = juce::Typeface::createSystemTypefaceFor (
        VeskEditorData::LeagueSpartanMedium_otf, (size_t) VeskEditorData::LeagueSpartanMedium_otfSize);
    static const juce::Typeface::Ptr boldFace = juce::Typeface::createSystemTypefaceFor (
        VeskEditorData::LeagueSpartanBold_otf, (size_t) VeskEditorData::LeagueSpartanBold_otfSize);
    return bold ? boldFace : medium;
}

juce::Font makeUiFontIn (const juce::String& typefaceName, float height, bool bold)
{
    // The style is given at construction and never changed afterwards: JUCE 7 drops an explicit
    // typeface when a font's style changes.
    if (typefaceName.isEmpty())
        return juce::Font (embeddedUiTypeface (bold)).withHeight (height);

    return juce::Font (typefaceName, height, bold ? juce::Font::bold : juce::Font::plain);
}

juce::Font makeUiFont (float height)
{
    return makeUiFontIn (findUiTypefaceName(), height, false);
}

juce::Font makeUiBoldFont (float height)
{
    return makeUiFontIn (findUiTypefaceName(), height, true);
}
} // namespace vesk
