#include "editor/look/VeskLNF.h"

#include "editor/look/SkinPalette.h"
#include "editor/look/UiFont.h"

namespace vesk
{
VeskLNF::VeskLNF (int style) : barStyle (style)
{
    setupColours();
}

VeskLNF::~VeskLNF() = default;

void VeskLNF::setupColours()
{
    using P = SkinPalette;
    const bool bar = isBarLook();
    const auto pick = [bar] (const juce::Colour& mainLook, const juce::Colour& barLook) { return bar ? barLook : mainLook; };

    setColour (juce::ComboBox::backgroundColourId, pick (P::controlFill, P::buttonFill));
    setColour (juce::ComboBox::textColourId, pick (P::text, P::barText));
    setColour (juce::ComboBox::outlineColourId, pick (P::panelBorder, P::buttonOutline));
    setColour (juce::ComboBox::arrowColourId, pick (P::textHint, P::barTextDim));
    setColour (juce::PopupMenu::backgroundColourId, pick (P::panelFill, P::barMenuFill));
    setColour (juce::PopupMenu::textColourId, pick (P::text, P::barMenuText));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, pick (P::panelBorder, P::barMenuHighlight));
    setColour (juce::PopupMenu::highlightedTextColourId, pick (juce::Colours::white, P::barMenuHighlightText));
    setColour (juce::TextEditor::backgroundColourId, pick (P::controlFill, P::buttonFill));
    setColour (juce::TextEditor::textColourId, pick (P::text, P::barText));
    setColour (juce::TextEditor::outlineColourId, pick (P::panelBorder, P::buttonOutline));
    setColour (juce::TextEditor::focusedOutlineColourId, pick (P::textHint, P::barTextDim));
    setColour (juce::TextEditor::highlightColourId, pick (P::track, P::barBottom));
    setColour (juce::Label::textColourId, pick (P::textDim, P::barTextDim));
    setColour (juce::TextButton::buttonColourId, pick (P::controlFill, P::buttonFill));
    setColour (juce::TextButton::textColourOffId, pick (P::textHint, P::barText.interpolatedWith (P::barTextDim, 0.35f)));
    setColour (juce::TextButton::textColourOnId, pick (P::text, P::barText));
    setColour (juce::Slider::backgroundColourId, pick (P::controlFill, P::buttonFill));
}

juce::Font VeskLNF::getTextButtonFont (juce::TextButton&, int)
{
    return makeUiBoldFont (14.0f);
}

juce::Font VeskLNF::getPopupMenuFont()
{
    return makeUiFont (16.0f);
}

juce::Font VeskLNF::getComboBoxFont (juce::ComboBox&)
{
    return makeUiFont (16.0f);
}

void VeskLNF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    constexpr int arrowRoom = 25, leftBorder = 4;
    label.setBounds (1, 1, std::max (box.getWidth() - arrowRoom, 0), std::max (box.getHeight() - 2, 0));
    label.setBorderSize ({ 1, leftBorder, 1, 0 });

    const float room = (float) (label.getWidth() - leftBorder);
    auto font = getComboBoxFont (box);
    const auto fits = [&] (const juce::String& text) { return font.getStringWidthFloat (text.trim()) <= room; };
    for (int i = 0; i < box.getNumItems(); ++i)
        while (! fits (box.getItemText (i)) && font.getHeight() > minComboFontHeight)
            font = makeUiFont (font.getHeight() - 0.5f);
    label.setFont (font);
}

juce::Font VeskLNF::getLabelFont (juce::Label& label)
{
    // Every label is drawn in the UI typeface, at the size and weight it was given: its box is
    // laid out for that size.
    const auto& own = label.getFont();
    return own.isBold() ? makeUiBoldFont (own.getHeight()) : makeUiFont (own.getHeight());
}
} // namespace vesk
