#pragma once

#include "editor/look/ButtonPainter.h"
#include "editor/look/MenuPainter.h"
#include "editor/look/SliderPainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** The look every editor component is drawn with, in two variants: the main look (bar style 0)
    for the panels and the bar look (bar style 1) for the header and footer controls and the menus
    opened from them. Colours come from the skin palette, copied into JUCE's colour ids by
    setupColours; drawing variants and icons come from StyleProperties on each component. The
    drawing itself is done by one painter per kind of widget, which the overrides forward to. */
class VeskLNF : public juce::LookAndFeel_V4
{
public:
    explicit VeskLNF (int barStyle);
    ~VeskLNF() override;

    /** Writes JUCE's colour ids from the current palette. A later skin change reaches a look only
        through a newly built one. */
    void setupColours();

    // Buttons and their icons.
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    // Menus and combo boxes.
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    /** The text runs up to the arrow, in the combo font or, where the widest item would not fit
        there, the largest smaller size at which it does. */
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    static constexpr float minComboFontHeight = MenuPainter::minComboFontHeight;
    juce::Font getLabelFont (juce::Label&) override;

    // Sliders and knobs.
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // Tooltips.
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** 0 main look, 1 bar look. */
    const int barStyle;

private:
    bool isBarLook() const noexcept { return barStyle == 1; }

    const ButtonPainter buttons { isBarLook() };
    const MenuPainter menus { *this };
    const SliderPainter sliders { isBarLook() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskLNF)
};
} // namespace vesk
