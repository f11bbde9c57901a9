/*
 * The two looks of the editor's widgets, main and bar, as JUCE overrides that each hand the work
 * to a painter or helper for that kind of widget. The constructor stores the style and then copies
 * palette colours into JUCE's colour ids, taking the bar column when barStyle is 1 and the main
 * column otherwise. Buttons, menus and sliders are drawn by member painters built from the same
 * style. Fonts, combo text placement and tooltips go to static painter functions. Only
 * drawPopupMenuItem and drawLinearSlider fall back to LookAndFeel_V4, and only when their painter
 * returns false.
 */
#include "editor/look/VeskLNF.h"

#include "editor/look/SkinPalette.h"
#include "editor/look/TooltipPainter.h"
#include "editor/look/UiFont.h"

namespace vesk
{
// barStyle is declared before the painter members, so their isBarLook() calls already see the
// stored style.
VeskLNF::VeskLNF (int style) : barStyle (style)
{
    // Colours are written once here; a look built before a palette change keeps the old colours.
    setupColours();
}

VeskLNF::~VeskLNF() = default;

void VeskLNF::setupColours()
{
    using P = SkinPalette;
    const bool bar = isBarLook();
    // The second argument wins only for style 1; any other style value gets the main-look colour.
    const auto pick = [bar] (const juce::Colour& mainLook, const juce::Colour& barLook) { return bar ? barLook : mainLook; };

    setColour (juce::ComboBox::backgroundColourId, pick (P::controlFill, P::buttonFill));
    setColour (juce::ComboBox::textColourId, pick (P::text, P::barText));
    setColour (juce::ComboBox::outlineColourId, pick (P::panelBorder, P::buttonOutline));
    setColour (juce::ComboBox::arrowColourId, pick (P::textHint, P::barTextDim));
    setColour (juce::PopupMenu::backgroundColourId, pick (P::panelFill, P::barMenuFill));
    setColour (juce::PopupMenu::textColourId, pick (P::text, P::barMenuText));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, pick (P::panelBorder, P::barMenuHighlight));
    // In the main look, highlighted menu text is plain white whatever the palette holds.
    setColour (juce::PopupMenu::highlightedTextColourId, pick (juce::Colours::white, P::barMenuHighlightText));
    setColour (juce::TextEditor::backgroundColourId, pick (P::controlFill, P::buttonFill));
    setColour (juce::TextEditor::textColourId, pick (P::text, P::barText));
    setColour (juce::TextEditor::outlineColourId, pick (P::panelBorder, P::buttonOutline));
    setColour (juce::TextEditor::focusedOutlineColourId, pick (P::textHint, P::barTextDim));
    setColour (juce::TextEditor::highlightColourId, pick (P::track, P::barBottom));
    setColour (juce::Label::textColourId, pick (P::textDim, P::barTextDim));
    setColour (juce::TextButton::buttonColourId, pick (P::controlFill, P::buttonFill));
    // In the bar look, unlit button text is barText moved 35% of the way towards barTextDim,
    // between the lit and dim text colours.
    setColour (juce::TextButton::textColourOffId, pick (P::textHint, P::barText.interpolatedWith (P::barTextDim, 0.35f)));
    setColour (juce::TextButton::textColourOnId, pick (P::text, P::barText));
    setColour (juce::Slider::backgroundColourId, pick (P::controlFill, P::buttonFill));
}

void VeskLNF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted, bool down)
{
    // The colour JUCE passes in is dropped; the painter picks the fill from its own style and the
    // highlight and down flags.
    buttons.drawBackground (g, button, highlighted, down);
}

juce::Font VeskLNF::getTextButtonFont (juce::TextButton&, int)
{
    return ButtonPainter::textFont();
}

void VeskLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    // The font goes through getTextButtonFont, so every text button uses ButtonPainter's fixed
    // font whatever its height.
    buttons.drawText (g, button, highlighted, down, getTextButtonFont (button, button.getHeight()));
}

void VeskLNF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                 bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                 const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour)
{
    // When the menu painter draws the item it returns true; otherwise the stock item is drawn,
    // with the shortcut text, icon and colour the painter is never given.
    if (! menus.drawGlyphItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text))
        juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                                 shortcutKeyText, icon, textColour);
}

juce::Font VeskLNF::getPopupMenuFont()
{
    return MenuPainter::itemFont();
}

void VeskLNF::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    // The down flag and arrow-button rectangle are ignored; the painter lays out from the size and
    // the box alone.
    menus.drawComboBox (g, width, height, box);
}

juce::Font VeskLNF::getComboBoxFont (juce::ComboBox&)
{
    return MenuPainter::comboFont();
}

void VeskLNF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    MenuPainter::positionComboText (box, label);
}

juce::Font VeskLNF::getLabelFont (juce::Label& label)
{
    // Every label is drawn in the UI typeface, at the size and weight it was given: its box is
    // laid out for that size.
    const auto& own = label.getFont();
    // Only the height and bold flag of the label's own font carry over; a label set at 13 px bold
    // is drawn in the 13 px bold UI font.
    return own.isBold() ? makeUiBoldFont (own.getHeight()) : makeUiFont (own.getHeight());
}

void VeskLNF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                                float maxSliderPos, const juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Styles the slider painter does not handle are drawn by V4, which also needs the min and max
    // positions the painter is not given.
    if (! sliders.drawLinear (g, x, y, width, height, sliderPos, style, slider))
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void VeskLNF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                                float rotaryEndAngle, juce::Slider& slider)
{
    // Rotary sliders have no fallback: the painter draws every knob.
    sliders.drawRotary (g, x, y, width, height, sliderPos, rotaryStartAngle, rotaryEndAngle, slider);
}

juce::Rectangle<int> VeskLNF::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                juce::Rectangle<int> parentArea)
{
    // Size and drawing both come from TooltipPainter, so the measured box and the painted text
    // agree.
    return TooltipPainter::bounds (tipText, screenPos, parentArea);
}

void VeskLNF::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    TooltipPainter::draw (g, text, width, height);
}
} // namespace vesk
