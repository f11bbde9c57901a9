/*
 * Holds the process-wide palette as static colours and fills it from a constant table, one row of
 * packed ARGB values per skin. applySkin clamps the index, copies that row into the SkinPalette
 * members through writePalette, and records the skin and whether it is dark. The palette is filled
 * once during static initialisation, so drawing code finds skin 0 before any editor exists. The
 * colour helpers read the palette at call time, so they follow any later skin change.
 */
#include "editor/look/SkinPalette.h"

#include <array>
#include <cstdint>

namespace vesk
{
namespace
{
// One skin's colours as 32-bit ARGB values, one field for each SkinPalette member of the same
// name, so writePalette can copy them across by name.
struct SkinValues
{
    std::uint32_t bandColours[5];
    std::uint32_t windowFill, barTop, barBottom, barLine, barText, barTextDim;
    std::uint32_t barMenuFill, barMenuText, barMenuHighlight, barMenuHighlightText, barPointer;
    std::uint32_t panelFill, panelBorder, spectrumFill, controlFill, buttonFill, buttonOutline;
    std::uint32_t text, textDim, textHint;
    std::uint32_t accent, accentAlt, accentWarm, danger, notice;
    std::uint32_t track, knobBody, curveCore;
};

// One row per skin, in the order of Skin::names.
constexpr std::array<SkinValues, Skin::count> skinTable { {
    { { 0xffc9a6ff, 0xff7fe3ff, 0xffffb46b, 0xffa9b4ff, 0xff3fa9f5 },
      0xff0a0e14,
      0xff1c2733,
      0xff0a0e14,
      0xff223040,
      0xffc8d6e5,
      0xff6b7a8c,
      0xff131a24,
      0xffc8d6e5,
      0xff223040,
      0xffe8f6ff,
      0xff6b7a8c,
      0xff131a24,
      0xff1c2733,
      0xff103652,
      0xff0e141c,
      0xff0e141c,
      0xff2a3a4e,
      0xffc8d6e5,
      0xff6b7a8c,
      0xff9fb0c3,
      0xff3fa9f5,
      0xff8e5df0,
      0xffffb46b,
      0xffd05050,
      0xffffb46b,
      0xff26364a,
      0xff1c2733,
      0xffe8f6ff },
    { { 0xffedaa9b, 0xffffc9b4, 0xff77806b, 0xffc0554a, 0xffe9d6c3 },
      0xff120906,
      0xff411915,
      0xff20100c,
      0xff5c1f1e,
      0xffe9d6c3,
      0xff96755f,
      0xff241209,
      0xffe9d6c3,
      0xff45291f,
      0xffffc9b4,
      0xff96755f,
      0xff241209,
      0xff2a1713,
      0xff41221a,
      0xff190d09,
      0xff20100c,
      0xff5c1f1e,
      0xffe9d6c3,
      0xff96755f,
      0xffb59a82,
      0xffc0554a,
      0xff97323f,
      0xffedaa9b,
      0xffe24b4a,
      0xffedaa9b,
      0xff45291f,
      0xff2b1410,
      0xffe9d6c3 },
    { { 0xffa76bdf, 0xffe39a55, 0xff58d878, 0xffeec95a, 0xff4a9fe0 },
      0xff121317,
      0xfff2f4f7,
      0xffdde1e8,
      0xffc2c7d1,
      0xff2b2f38,
      0xff5f6570,
      0xfff6f7fa,
      0xff2b2f38,
      0xffdfe3ea,
      0xff000000,
      0xff8b919c,
      0xff1e1f24,
      0xff26272e,
      0xff2b2c33,
      0xff17181d,
      0xffdce1e9,
      0xff828b99,
      0xffdcdde2,
      0xff62646e,
      0xff9b9da6,
      0xff4aa8e8,
      0xffa06ae8,
      0xffeec95a,
      0xffd05050,
      0xffb8912a,
      0xff34353c,
      0xff343a40,
      0xffeceef2 },
} };

// Converts each packed value to a juce::Colour and overwrites the matching static member; every
// member except clear is written, so no colour of the previous skin survives a change.
void writePalette (const SkinValues& v)
{
    using P = SkinPalette;
    for (int i = 0; i < 5; ++i)
        P::bandColours[i] = juce::Colour (v.bandColours[i]);
    P::windowFill = juce::Colour (v.windowFill);
    P::barTop = juce::Colour (v.barTop);
    P::barBottom = juce::Colour (v.barBottom);
    P::barLine = juce::Colour (v.barLine);
    P::barText = juce::Colour (v.barText);
    P::barTextDim = juce::Colour (v.barTextDim);
    P::barMenuFill = juce::Colour (v.barMenuFill);
    P::barMenuText = juce::Colour (v.barMenuText);
    P::barMenuHighlight = juce::Colour (v.barMenuHighlight);
    P::barMenuHighlightText = juce::Colour (v.barMenuHighlightText);
    P::barPointer = juce::Colour (v.barPointer);
    P::panelFill = juce::Colour (v.panelFill);
    P::panelBorder = juce::Colour (v.panelBorder);
    P::spectrumFill = juce::Colour (v.spectrumFill);
    P::controlFill = juce::Colour (v.controlFill);
    P::buttonFill = juce::Colour (v.buttonFill);
    P::buttonOutline = juce::Colour (v.buttonOutline);
    P::text = juce::Colour (v.text);
    P::textDim = juce::Colour (v.textDim);
    P::textHint = juce::Colour (v.textHint);
    P::accent = juce::Colour (v.accent);
    P::accentAlt = juce::Colour (v.accentAlt);
    P::accentWarm = juce::Colour (v.accentWarm);
    P::danger = juce::Colour (v.danger);
    P::notice = juce::Colour (v.notice);
    P::track = juce::Colour (v.track);
    P::knobBody = juce::Colour (v.knobBody);
    P::curveCore = juce::Colour (v.curveCore);
}
} // namespace

// Definitions of the static members; all but clear start default-constructed as transparent black
// until the palette is first written.
juce::Colour SkinPalette::bandColours[5];
juce::Colour SkinPalette::windowFill, SkinPalette::barTop, SkinPalette::barBottom, SkinPalette::barLine, SkinPalette::barText,
    SkinPalette::barTextDim;
juce::Colour SkinPalette::barMenuFill, SkinPalette::barMenuText, SkinPalette::barMenuHighlight, SkinPalette::barMenuHighlightText,
    SkinPalette::barPointer;
juce::Colour SkinPalette::panelFill, SkinPalette::panelBorder, SkinPalette::spectrumFill, SkinPalette::controlFill,
    SkinPalette::buttonFill, SkinPalette::buttonOutline;
juce::Colour SkinPalette::text, SkinPalette::textDim, SkinPalette::textHint;
juce::Colour SkinPalette::accent, SkinPalette::accentAlt, SkinPalette::accentWarm, SkinPalette::danger, SkinPalette::notice;
juce::Colour SkinPalette::track, SkinPalette::knobBody, SkinPalette::curveCore;
juce::Colour SkinPalette::clear { 0x00000000u };

// These follow the last applySkin call; their starting values match skin 0, which is dark.
int currentSkin = 0;
bool skinIsDark = true;

void initSkinPalette()
{
    applySkin (Skin::zeribMidnight);
}

void applySkin (int skinIndex)
{
    // Out-of-range indices clamp to the nearest skin: -1 gives skin 0 and 7 gives skin 2, so a bad
    // stored index still picks a valid row.
    const int skin = juce::jlimit (0, Skin::count - 1, skinIndex);
    writePalette (skinTable[(size_t) skin]);
    currentSkin = skin;
    // Only the classic skin is light; the other two count as dark.
    skinIsDark = skin != Skin::classic;
}

// Five shades of the current accentAlt: index 0 brightest, 2 unchanged, 3 darker; 4 and above, and
// any negative index, take the darkest.
juce::Colour lfoColour (int lfoIndex)
{
    const auto base = SkinPalette::accentAlt;
    switch (lfoIndex)
    {
        case 0: return base.brighter (0.55f);
        case 1: return base.brighter (0.25f);
        case 2: return base;
        case 3: return base.darker (0.25f);
        default: return base.darker (0.45f);
    }
}

// Fixed colours, independent of the skin; negative indices and any above 1 take the default case.
juce::Colour envFollowerColour (int index)
{
    switch (index)
    {
        case 0: return juce::Colour (0xff69d394);
        case 1: return juce::Colour (0xff35c46f);
        default: return juce::Colour (0xff289655);
    }
}

juce::Colour bandColour (int bandIndex)
{
    // A double modulo keeps negative indices in range: -1 % 5 is -1 in C++, plus 5 gives 4, and 4
    // % 5 stays 4; index 7 gives 2.
    return SkinPalette::bandColours[((bandIndex % 5) + 5) % 5];
}

namespace
{
// The palette holds skin 0 from load time on, before any editor is built. Defined after the
// members above so that, within this file's static initialisation, they exist first.
[[maybe_unused]] const bool paletteReadyAtLoad = (initSkinPalette(), true);
} // namespace
} // namespace vesk
