/*
 * Paints popup-menu items that name a band shape or a vesk mode with a glyph beside the text,
 * paints combo boxes, and fits combo text beside the arrow. drawGlyphItem matches the item text
 * against the name tables, strokes a shape icon or a mode glyph, then writes the text; when it
 * returns false the caller draws the item instead. drawComboBox layers a shaded body, a top
 * highlight, an outline and a chevron, and positionComboText keeps the chevron's room free by
 * shrinking the font until the items fit.
 */
#include "editor/look/EditorPaths.h"
#include "editor/look/LookHelpers.h"
#include "editor/look/MenuPainter.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/UiFont.h"

#include "processor/ParameterLayout.h"

#include <optional>

namespace vesk
{
namespace
{
using P = SkinPalette;

/** The glyph an item gets: a band shape (index) or a vesk mode (VeskMode index). Shep has none. */
struct ItemGlyph
{
    // glyphForItem sets exactly one of the two.
    std::optional<int> shape;
    std::optional<int> mode;
};

// Matching is exact; band shapes are tried first, so a text in both tables gets the shape glyph,
// and any mode outside the four listed gets no glyph.
std::optional<ItemGlyph> glyphForItem (const juce::String& text)
{
    for (int i = 0; i < (int) std::size (BandShape::names); ++i)
        if (text == BandShape::names[i])
            return ItemGlyph { i, std::nullopt };

    for (int mode : { VeskMode::time, VeskMode::freqShift, VeskMode::fft, VeskMode::transient })
        if (text == VeskMode::names[mode])
            return ItemGlyph { std::nullopt, mode };

    return std::nullopt;
}

juce::Path diamond (juce::Point<float> c, float halfWidth, float halfHeight)
{
    juce::Path p;
    p.startNewSubPath (c.x - halfWidth, c.y);
    p.lineTo (c.x, c.y - halfHeight);
    p.lineTo (c.x + halfWidth, c.y);
    p.lineTo (c.x, c.y + halfHeight);
    p.closeSubPath();
    return p;
}

juce::Path modeGlyph (int mode, juce::Rectangle<float> box)
{
    const auto c = box.getCentre();
    // s is 42% of the box's smaller side; in a 24 × 20 box s = 8.4, so the freqShift diamond is
    // about 24.4 wide and 14.3 tall, and transient is the same diamond stood upright.
    const float s = 0.42f * std::min (box.getWidth(), box.getHeight());
    switch (mode)
    {
        case VeskMode::freqShift: return diamond (c, 1.45f * s, 0.85f * s);
        case VeskMode::fft: return makeStarPath (c.x, c.y, 1.35f * s);
        case VeskMode::transient: return diamond (c, 0.85f * s, 1.45f * s);
        default:
        {
            juce::Path circle;
            circle.addEllipse (c.x - s, c.y - s, 2.0f * s, 2.0f * s);
            return circle;
        }
    }
}
} // namespace

juce::Font MenuPainter::itemFont()
{
    return makeUiFont (16.0f);
}

juce::Font MenuPainter::comboFont()
{
    return makeUiFont (16.0f);
}

bool MenuPainter::drawGlyphItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                 bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text) const
{
    // Separators and submenu items never get a glyph, even when their text matches a name.
    const auto glyph = isSeparator || hasSubMenu ? std::nullopt : glyphForItem (text);
    if (! glyph.has_value())
        return false;

    const auto r = area.reduced (1);
    // Only active items get the hover fill, so a disabled item does not light up under the
    // pointer.
    if (isHighlighted && isActive)
    {
        g.setColour (colours.findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
    }

    // The glyph column is at most 36 px wide, and the icon is inset 6 px on each side and 5 px top
    // and bottom; a 22 px high row gives a 24 × 12 box. The max calls keep narrow rows from
    // producing negative sizes.
    const int iw = std::min (36, r.getWidth());
    const juce::Rectangle<float> box ((float) r.getX() + 6.0f, (float) r.getY() + 5.0f, (float) std::max (iw - 12, 0),
                                      (float) std::max (r.getHeight() - 10, 0));
    // Ticked items draw both glyph and text in the accent colour, which marks the current choice.
    g.setColour (isTicked ? P::accent : P::textHint);
    g.strokePath (glyph->shape.has_value() ? makeShapeIconPath (*glyph->shape, box) : modeGlyph (*glyph->mode, box),
                  look::roundedStroke (1.6f));

    juce::Colour ink =
        colours.findColour (isHighlighted ? juce::PopupMenu::highlightedTextColourId : juce::PopupMenu::textColourId);
    if (isTicked)
        ink = P::accent;
    g.setColour (ink);
    g.setFont (itemFont());
    // Text starts 4 px past the glyph column and keeps a 4 px right margin; the final true lets
    // too-long text end in an ellipsis.
    g.drawText (text, r.getX() + iw + 4, r.getY(), std::max (r.getWidth() - iw - 8, 0), r.getHeight(),
                juce::Justification::centredLeft, true);
    return true;
}

void MenuPainter::drawComboBox (juce::Graphics& g, int width, int height, juce::ComboBox& box) const
{
    const float w = (float) width, h = (float) height;
    auto base = box.findColour (juce::ComboBox::backgroundColourId);
    // Passing true counts the box's children too, so hovering the text label also brightens the
    // body.
    if (box.isMouseOver (true))
        base = base.brighter (0.08f);

    look::fillShaded (g, look::roundedRect (0.0f, 0.0f, w, h, 3.5f), base, 0.0f, h, 0.09f, 0.1f);

    // A faint 1.4 px white line along the top edge, inset 2 px at each end.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 11));
    g.fillRoundedRectangle (2.0f, 0.0f, std::max (w - 4.0f, 0.0f), 1.4f, 0.7f);

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // The half-pixel inset keeps the 1 px stroke inside the component bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 3.5f, 1.0f);

    // The chevron is 10 px wide and 6 px tall, centred 16 px from the right edge, inside the room
    // positionComboText leaves free.
    const float ax = w - 16.0f, cy = h * 0.5f;
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.strokePath (look::chevron ({ ax - 5.0f, cy - 3.0f }, { ax, cy + 3.0f }, { ax + 5.0f, cy - 3.0f }),
                  look::roundedStroke (2.0f));
}

void MenuPainter::positionComboText (juce::ComboBox& box, juce::Label& label)
{
    constexpr int arrowRoom = 25, leftBorder = 4;
    label.setBounds (1, 1, std::max (box.getWidth() - arrowRoom, 0), std::max (box.getHeight() - 2, 0));
    label.setBorderSize ({ 1, leftBorder, 1, 0 });

    // The space left for text is the label's width minus its left border.
    const float room = (float) (label.getWidth() - leftBorder);
    auto font = comboFont();
    const auto fits = [&] (const juce::String& text) { return font.getStringWidthFloat (text.trim()) <= room; };
    // The font only ever shrinks, in 0.5 steps, so it ends small enough for the widest item, or it
    // stops once its height is no longer above minComboFontHeight and overlong text may then still
    // overflow; from 16 that limit takes eleven steps. A box with no items keeps comboFont.
    for (int i = 0; i < box.getNumItems(); ++i)
        while (! fits (box.getItemText (i)) && font.getHeight() > minComboFontHeight)
            font = makeUiFont (font.getHeight() - 0.5f);
    label.setFont (font);
}
} // namespace vesk
