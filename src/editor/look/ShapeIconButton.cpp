/*
 * A custom-painted button that turns wheel gestures into steps for its owner and paints its shape
 * index as an icon over a rounded control body. Wheel events go through takeWheelStep with this
 * button's own clock and last-wheel time.
 */
#include "editor/look/ShapeIconButton.h"

#include "editor/look/EditorPaths.h"
#include "editor/look/SkinPalette.h"

namespace vesk
{
ShapeIconButton::ShapeIconButton() : juce::Button ("shape")
{}

ShapeIconButton::~ShapeIconButton()
{
    onWheel = nullptr;
}

void ShapeIconButton::setClock (MillisecondClock clock)
{
    nowMs = std::move (clock);
}

void ShapeIconButton::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A zero step is dropped, and so is any step while no handler is set.
    const int step = takeWheelStep (lastWheelMs, nowMs(), wheel);
    if (step != 0 && onWheel)
        onWheel (step);
}

void ShapeIconButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.setColour (highlighted ? SkinPalette::controlFill.brighter (0.14f) : SkinPalette::controlFill);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 3.0f);
    g.setColour (highlighted ? SkinPalette::textDim : SkinPalette::panelBorder);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 3.0f, 1.0f);

    g.setColour (SkinPalette::text);
    // The icon is inset 5 px left and right and 4 px top and bottom; the clamps keep its size
    // non-negative on a tiny button.
    g.strokePath (makeShapeIconPath (shape, { 5.0f, 4.0f, std::max (w - 10.0f, 0.0f), std::max (h - 8.0f, 0.0f) }),
                  juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace vesk
