#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** Draws the editor's sliders: horizontal value bars, the band panel's value cells (rotary
    sliders marked as cells) and round knobs with their value arc, modulation and pointer glow.
    One painter per look: the bar look draws its knobs in the bar's colours. */
class SliderPainter
{
public:
    explicit SliderPainter (bool barLook) noexcept : barLook (barLook) {}

    /** Draws a horizontal or bar slider; false, drawing nothing, for any other style. */
    bool drawLinear (juce::Graphics&, int x, int y, int width, int height, float sliderPos, juce::Slider::SliderStyle,
                     juce::Slider&) const;
    void drawRotary (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float rotaryStartAngle,
                     float rotaryEndAngle, juce::Slider&) const;

private:
    void drawCell (juce::Graphics&, int x, int y, int width, int height, float sliderPos, juce::Slider&) const;
    void drawRoundKnob (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float startAngle, float endAngle,
                        juce::Slider&) const;

    const bool barLook;
};
} // namespace vesk
