#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** Draws popup menu items that name a band shape or a vesk mode with that shape's glyph beside
    the text, and the editor's combo boxes. Colours come from the look it draws for, which copied
    them from the skin palette. */
class MenuPainter
{
public:
    explicit MenuPainter (const juce::LookAndFeel& colourSource) noexcept : colours (colourSource) {}

    /** Draws an item whose text names a band shape or a vesk mode; false, drawing nothing, for
        any other item, which the look's own item drawing then takes. */
    bool drawGlyphItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted,
                        bool isTicked, bool hasSubMenu, const juce::String& text) const;
    void drawComboBox (juce::Graphics&, int width, int height, juce::ComboBox&) const;

    /** The text runs up to the arrow, in the combo font or, where the widest item would not fit
        there, the largest smaller size at which it does. */
    static void positionComboText (juce::ComboBox&, juce::Label&);

    static juce::Font itemFont();
    static juce::Font comboFont();
    static constexpr float minComboFontHeight = 10.5f;

private:
    const juce::LookAndFeel& colours;
};
} // namespace vesk
