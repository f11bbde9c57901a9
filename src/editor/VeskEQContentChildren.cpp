#include "editor/VeskEQContent.h"

#include "editor/look/EditorPaths.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/StyleProperties.h"
#include "processor/ModulationModel.h"

#include <utility>

namespace vesk
{
namespace
{
/** The white plus of a source chip, centred on a point with arms of length a, over its shadow. */
void drawPlusSign (juce::Graphics& g, juce::Point<float> centre, float a)
{
    const float cx = centre.x, cy = centre.y, arm = juce::jmax (2.0f * a + 1.8f, 0.0f);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 140));
    g.fillRoundedRectangle (cx - a - 0.9f, cy - 1.2f - 0.9f, arm, 4.2f, 1.6f);
    g.fillRoundedRectangle (cx - 1.2f - 0.9f, cy - a - 0.9f, 4.2f, arm, 1.6f);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (cx - a, cy - 1.2f, 2.0f * a, 2.4f, 1.0f);
    g.fillRoundedRectangle (cx - 1.2f, cy - a, 2.4f, 2.0f * a, 1.0f);
}
} // namespace

VeskEQContent::MacroChip::MacroChip()
{
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

void VeskEQContent::MacroChip::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> area (1.5f, 1.5f, juce::jmax (w - 3.0f, 0.0f), juce::jmax (h - 3.0f, 0.0f));
    const auto warm = SkinPalette::accentWarm;
    g.setGradientFill (juce::ColourGradient (warm, 1.5f, 1.5f, liftedTowardWhite (warm, 0.6451613f), w - 1.5f, h - 1.5f, false));
    g.fillEllipse (area);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 76));
    g.drawEllipse (area, 1.0f);
    drawPlusSign (g, area.getCentre(), (w - 3.0f) * 0.26f);
}

void VeskEQContent::MacroChip::mouseDown (const juce::MouseEvent&)
{
    gate.press();
    if (onPress)
        onPress();
}

void VeskEQContent::MacroChip::mouseDrag (const juce::MouseEvent& e)
{
    if (! gate.moved (e.getDistanceFromDragStart()))
        return;
    if (onDrag)
        onDrag (localPointToGlobal (e.getPosition()), false);
}

void VeskEQContent::MacroChip::mouseUp (const juce::MouseEvent& e)
{
    if (! gate.release())
        return;
    if (onDrag)
        onDrag (localPointToGlobal (e.getPosition()), true);
}

VeskEQContent::DragOverlay::DragOverlay() = default;

void VeskEQContent::DragOverlay::paint (juce::Graphics& g)
{
    if (content == nullptr || ! content->dragActive)
        return;
    const int source = content->getDraggedSource();
    const auto c = modSourceColour (source);
    const auto l = modSourceLightColour (c);

    for (const auto& target : content->modTargets)
    {
        auto* knob = target.component;
        if (knob == nullptr || ! knob->isShowing() || ! isSourceAllowed (source, target.paramId))
            continue;
        const auto r = content->getLocalArea (knob, knob->getLocalBounds()).toFloat().expanded (4.0f);
        const float corner = StyleProperties::has (*knob, StyleProperties::cell)
                                 ? r.getHeight() * 0.4f
                                 : juce::jmin (r.getWidth(), r.getHeight()) * 0.5f;
        const auto outline = makeSquirclePath (r, corner);
        if (knob == content->dragHoverTarget)
        {
            g.setColour (c.withAlpha ((juce::uint8) 36));
            g.fillPath (outline);
            g.setColour (c.withAlpha (0.9f));
            g.strokePath (outline, juce::PathStrokeType (2.6f));
        }
        else
        {
            g.setColour (c.withAlpha (0.35f));
            g.strokePath (outline, juce::PathStrokeType (1.5f));
        }
    }

    const auto from = content->dragOrigin, to = content->dragPosition;
    const juce::Line<float> line (from, to);
    for (int n = 3; n >= 1; --n)
    {
        g.setColour (c.withAlpha ((float) n * 0.08f));
        g.drawLine (line, (float) n * 2.4f + 2.0f);
    }
    g.setGradientFill (juce::ColourGradient (c, from, l, to, false));
    g.drawLine (line, 2.2f);

    g.setGradientFill (juce::ColourGradient (c, to.x - 10.0f, to.y - 10.0f, l, to.x + 10.0f, to.y + 10.0f, false));
    g.fillEllipse (to.x - 10.0f, to.y - 10.0f, 20.0f, 20.0f);
    drawPlusSign (g, to, 5.2f);
}
} // namespace vesk
