#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vesk
{
/** The skins the user can pick; the index is what the state tree keeps in "skinIdx". */
namespace Skin
{
enum : int
{
    zeribMidnight,
    bloodwood,
    classic
};
inline constexpr const char* names[] = { "Zerib Midnight", "Bloodwood", "Classic" };
inline constexpr int count = 3;
} // namespace Skin

/** Every colour the editor draws, set by the skin applied last. Process-wide on purpose: all
    editors open in one process paint with the same skin, and panels read these while painting
    instead of keeping copies across a skin change. Message thread only. */
struct SkinPalette
{
    static juce::Colour bandColours[5]; // band slot i uses entry i % 5
    static juce::Colour windowFill;
    static juce::Colour barTop, barBottom, barLine, barText, barTextDim;
    static juce::Colour barMenuFill, barMenuText, barMenuHighlight, barMenuHighlightText, barPointer;
    static juce::Colour panelFill, panelBorder, spectrumFill, controlFill, buttonFill, buttonOutline;
    static juce::Colour text, textDim, textHint;
    static juce::Colour accent, accentAlt, accentWarm, danger, notice;
    static juce::Colour track, knobBody, curveCore;
    static juce::Colour clear; // no skin writes it: always transparent black
};

/** The skin index last applied, 0 to 2. */
extern int currentSkin;
/** False only for the light skin; decides which way bar-look bodies shade, shadows and the logo colour. */
extern bool skinIsDark;

/** Skin 0, as at load time before any editor exists. */
void initSkinPalette();

/** Clamps the index into the skin list and rewrites the palette, currentSkin and skinIsDark.
    Repaints nothing and touches no look-and-feel. */
void applySkin (int skinIndex);

/** The colour of modulation LFO n, shaded from the second accent; indices past 3 share the darkest. */
juce::Colour lfoColour (int lfoIndex);

/** The fixed colour of an envelope follower, the same in every skin; indices past 1 share the
    darkest. What lfoColour is to the LFOs. */
juce::Colour envFollowerColour (int index);

/** A band slot's colour in the current skin. */
juce::Colour bandColour (int bandIndex);
} // namespace vesk
