/*
 * Paints the modulation drag from the content's live state on each repaint. It outlines every
 * showing target knob the dragged source may drive and fills the hovered one. It also draws a
 * glowing line, with a plus-marked ball, from the drag origin to the pointer.
 */
#include "editor/VeskEQContent.h"

#include "editor/look/EditorPaths.h"
#include "editor/look/StyleProperties.h"
#include "processor/ModulationModel.h"

#include <utility>

namespace vesk
{
VeskEQContent::DragOverlay::DragOverlay() = default;

void VeskEQContent::DragOverlay::paint (juce::Graphics& g)
{
    // Without a content or an active drag, nothing is painted.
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
        // The knob's bounds are mapped into content coordinates and grown by 4 px on every side.
        const auto r = content->getLocalArea (knob, knob->getLocalBounds()).toFloat().expanded (4.0f);
        // Cell-style knobs get a corner of 40 % of their height. Others get half the shorter side,
        // so a 54 x 54 area gets 27 and comes out close to a circle.
        const float corner = StyleProperties::has (*knob, StyleProperties::cell)
                                 ? r.getHeight() * 0.4f
                                 : juce::jmin (r.getWidth(), r.getHeight()) * 0.5f;
        const auto outline = makeSquirclePath (r, corner);
        if (knob == content->dragHoverTarget)
        {
            // An alpha of 36 out of 255 gives a fill of about 14 %.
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
    // The three halos are drawn widest first: n = 3 is 9.2 px wide at alpha 0.24, down to n = 1 at
    // 4.4 px and 0.08. The 2.2 px gradient core goes on top.
    for (int n = 3; n >= 1; --n)
    {
        g.setColour (c.withAlpha ((float) n * 0.08f));
        g.drawLine (line, (float) n * 2.4f + 2.0f);
    }
    g.setGradientFill (juce::ColourGradient (c, from, l, to, false));
    g.drawLine (line, 2.2f);

    // The ball is 20 px wide, centred on the pointer, and its gradient runs corner to corner
    // across it.
    g.setGradientFill (juce::ColourGradient (c, to.x - 10.0f, to.y - 10.0f, l, to.x + 10.0f, to.y + 10.0f, false));
    g.fillEllipse (to.x - 10.0f, to.y - 10.0f, 20.0f, 20.0f);
    drawSourcePlus (g, to, 5.2f);
}
} // namespace vesk
