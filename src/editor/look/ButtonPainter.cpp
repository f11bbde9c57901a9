/*
 * Paints the editor's buttons according to the style properties set on them. drawBackground picks
 * the body: a hover wash for flat and footer-arrow buttons, a segment tab, a danger fill, a plain
 * shaded body, or the bar-look body. drawText first asks drawIcon, which draws a vector icon
 * instead of the caption for icon-flagged buttons, and otherwise draws the caption or a menu
 * caption with a chevron. The barLook and skinIsDark members steer most colour and shape choices
 * on every path.
 */
#include "editor/look/ButtonPainter.h"
#include "editor/look/EditorPaths.h"
#include "editor/look/LookHelpers.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/StyleProperties.h"
#include "editor/look/UiFont.h"
#include "editor/look/WidgetGeometry.h"

namespace vesk
{
namespace
{
using P = SkinPalette;
using SP = StyleProperties;

// The bar look has fully round ends. Otherwise the corner is 40% of the height capped at 9: h 20
// gives 8, h 30 gives 9.
float cornerFor (bool barLook, float h)
{
    return barLook ? h * 0.5f : std::min (h * 0.4f, 9.0f);
}

// Inset by half a pixel and shrunk by one so a 1 px stroke stays inside the bounds. The max keeps
// a button under 1 px from making a negative size.
juce::Path insetSquircle (float w, float h, float corner)
{
    return makeSquirclePath ({ 0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f) }, corner);
}

// Nothing is drawn at rest. Pressed washes with 10% white and hovered with 6%.
void fillWash (juce::Graphics& g, const juce::Path& body, bool highlighted, bool down)
{
    if (! (highlighted || down))
        return;
    g.setColour (juce::Colours::white.withAlpha (down ? 0.1f : 0.06f));
    g.fillPath (body);
}

void drawSegmentTab (juce::Graphics& g, juce::Button& button, int segment, float w, float h, bool highlighted, bool down)
{
    const bool first = segment == 1, last = segment == 3;
    juce::Path body;
    // Segment 1 rounds its left corners, segment 3 its right ones, and any other segment is
    // square.
    body.addRoundedRectangle (0.0f, 0.0f, w, h, 4.5f, 4.5f, first, last, first, last);

    if (button.getToggleState())
    {
        const auto on = button.findColour (juce::TextButton::buttonOnColourId);
        g.setColour (on);
        g.fillPath (body);
        // The lit top edge starts 2 px in on the first tab and stops 2 px short on the last,
        // keeping it off the rounded corner.
        const float x = last ? 0.0f : (first ? 2.0f : 0.0f);
        const float width = (first || last) ? w - 2.0f : w;
        g.setColour (on.withAlpha ((juce::uint8) 242));
        g.fillRect (x, 0.0f, width, 1.5f);
    }
    else
    {
        fillWash (g, body, highlighted, down);
    }

    // Every segment but the first draws a dark divider on its left edge.
    if (segment != 1)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 64));
        g.fillRect (0.0f, 2.0f, 1.0f, h - 4.0f);
    }
}

void drawUndoRedo (juce::Graphics& g, bool redo, float w, float h, juce::Colour colour)
{
    // The icon sits inside 7 px margins and its radius is 48% of the smaller side: w 30 and h 28
    // give a 16 by 16 area and r = 7.68.
    const float wi = std::max (w - 14.0f, 0.0f), hi = std::max (h - 12.0f, 0.0f);
    const float r = std::min (wi, hi) * 0.48f;
    const juce::Point<float> centre (wi * 0.5f + 7.0f, hi * 0.5f + 7.5f);

    juce::Path arc;
    // Redo runs from -2.4 to 0.7 radians and undo from 2.4 to -0.7, so the two arcs mirror each
    // other.
    arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, redo ? -2.4f : 2.4f, redo ? 0.7f : -0.7f, true);
    g.setColour (colour);
    g.strokePath (arc, look::roundedStroke (1.9f));

    // Arrow head along the arc's direction of travel at its end.
    const float a = redo ? 0.7f : -0.7f;
    const auto end = pointOnCircle (centre, r, a);
    const juce::Point<float> t =
        redo ? juce::Point<float> (std::cos (a), std::sin (a)) : juce::Point<float> (-std::cos (a), -std::sin (a));
    const auto tip = end + t * 4.6f;
    const auto base = end - t;
    juce::Path head;
    head.addTriangle (tip, base + juce::Point<float> (-t.y, t.x) * 3.4f, base + juce::Point<float> (t.y, -t.x) * 3.4f);
    g.fillPath (head);
}

void drawPadlock (juce::Graphics& g, bool locked, float w, float h, juce::Colour ink)
{
    const float W = std::max (w - 4.0f, 0.0f), H = std::max (h - 3.0f, 0.0f);
    g.setColour (locked ? P::accentAlt : ink.withAlpha (0.55f));
    // The body takes the lower 58% of the height and the shackle stands on its top edge.
    const float bodyTop = H * 0.42f + 1.5f;
    g.fillRoundedRectangle (2.0f, bodyTop, W, H * 0.58f, 2.0f);

    // An open lock lifts its shackle.
    juce::Path shackle;
    // The half-arc from -90° to +90° forms the shackle's arch. Unlocked, it rises 2 px above the
    // body.
    shackle.addCentredArc (W * 0.5f + 2.0f, bodyTop - (locked ? 0.0f : 2.0f), W * 0.32f, W * 0.32f + 1.5f, 0.0f,
                           -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
    g.strokePath (shackle, juce::PathStrokeType (1.6f));
}

void drawRouting (juce::Graphics& g, juce::Button& button, bool serial, int width, int height, juce::Colour ink)
{
    // Integer halving puts the centre on a whole pixel.
    const float cx = (float) (width / 2), cy = (float) (height / 2);
    // Serial draws in the on colour at full alpha, brightened; parallel draws in the plain ink.
    g.setColour (serial ? button.findColour (juce::TextButton::buttonOnColourId).withAlpha (1.0f).brighter (0.6f) : ink);
    const auto node = [&] (float x, float y) { g.drawEllipse (x - 2.5f, y - 2.25f, 5.0f, 4.5f, 1.4f); };
    const auto line = [&] (float x1, float y1, float x2, float y2) { g.drawLine (x1, y1, x2, y2, 1.4f); };

    // Serial is three nodes in a row joined by short links. Parallel is one node fanning out to
    // three stacked ones.
    if (serial)
    {
        for (float x : { cx - 8.0f, cx, cx + 8.0f })
            node (x, cy);
        line (cx - 5.5f, cy, cx - 2.5f, cy);
        line (cx + 2.5f, cy, cx + 5.5f, cy);
        return;
    }

    node (cx - 7.0f, cy);
    line (cx - 4.5f, cy, cx - 1.0f, cy);
    line (cx - 1.0f, cy - 7.0f, cx - 1.0f, cy + 7.0f);
    for (float k : { -1.0f, 0.0f, 1.0f })
    {
        node (cx + 7.0f, cy + 7.0f * k);
        line (cx - 1.0f, cy + 7.0f * k, cx + 4.5f, cy + 7.0f * k);
    }
}

void drawGear (juce::Graphics& g, int width, int height, juce::Colour ink)
{
    const float cx = (float) (width / 2), cy = (float) (height / 2);
    g.setColour (ink);
    g.drawEllipse (cx - 6.5f, cy - 6.5f, 13.0f, 13.0f, 2.0f);
    g.fillEllipse (cx - 2.0f, cy - 2.0f, 4.0f, 4.0f);
    // Eight teeth at 45° steps, running from radius 7 to 10, just outside the 6.5 ring.
    for (int k = 0; k < 8; ++k)
    {
        const float a = (float) k * juce::MathConstants<float>::pi / 4.0f;
        g.drawLine (juce::Line<float> (pointOnCircle ({ cx, cy }, 7.0f, a), pointOnCircle ({ cx, cy }, 10.0f, a)), 2.0f);
    }
}

void drawFootArrow (juce::Graphics& g, bool up, float w, float h, juce::Colour colour)
{
    const float cx = w * 0.5f;
    const float cy = up ? h * 0.5f + 1.5f : h * 0.5f - 1.5f;
    const float tipDy = up ? -3.5f : 3.5f;
    g.setColour (colour);
    // The chevron's tip is 3.5 px above cy when up and below it when down.
    g.strokePath (look::chevron ({ cx - 7.0f, cy - tipDy }, { cx, cy + tipDy }, { cx + 7.0f, cy - tipDy }),
                  look::roundedStroke (2.6f));
}
} // namespace

// The bold 14 pt face used for button captions.
juce::Font ButtonPainter::textFont()
{
    return makeUiBoldFont (14.0f);
}

void ButtonPainter::drawBackground (juce::Graphics& g, juce::Button& button, bool highlighted, bool down) const
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const float corner = cornerFor (barLook, h);
    const auto body = makeSquirclePath ({ 0.0f, 0.0f, w, h }, corner);

    // The footer's chevron stands on the bar by itself: a body around it would read as a box.
    if (SP::has (button, SP::flat) || SP::has (button, SP::footArrow))
    {
        fillWash (g, body, highlighted, down);
        return;
    }

    if (SP::has (button, SP::segTab))
    {
        drawSegmentTab (g, button, SP::segment (button), w, h, highlighted, down);
        return;
    }

    // Danger overrides the other colours only while hovered or pressed. Outside the bar look,
    // every remaining button takes this branch.
    const bool dangerActive = SP::has (button, SP::danger) && (highlighted || down);
    if (! barLook || dangerActive)
    {
        auto fill = P::danger;
        if (! dangerActive)
        {
            fill = button.findColour (button.getToggleState() ? juce::TextButton::buttonOnColourId
                                                              : juce::TextButton::buttonColourId);
            // Hover brightens by 0.22, and a press brightens the result by 0.35 more.
            if (highlighted)
                fill = fill.brighter (0.22f);
            if (down)
                fill = fill.brighter (0.35f);
        }
        look::fillShaded (g, body, fill, 0.0f, h, 0.06f, 0.08f);

        // Outline precedence: danger, then hover, then toggled on, else the panel border.
        juce::Colour outline = P::panelBorder;
        if (dangerActive)
            outline = fill.brighter (0.3f);
        else if (highlighted)
            outline = P::textDim;
        else if (button.getToggleState())
            outline = fill.brighter (0.4f);
        g.setColour (outline);
        g.strokePath (insetSquircle (w, h, corner), juce::PathStrokeType (1.0f));
        return;
    }

    // Reached only in the bar look, for a button whose danger state is not active.
    drawBarLookBody (g, button, highlighted, down);
}

void ButtonPainter::drawBarLookBody (juce::Graphics& g, juce::Button& button, bool highlighted, bool down) const
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const float corner = cornerFor (true, h);
    const bool pill = SP::has (button, SP::accentPill);
    const bool on = button.getToggleState();
    const auto onColour = button.findColour (juce::TextButton::buttonOnColourId);

    auto base = P::buttonFill;
    // An accent pill keeps a faint accent tint (46 of 255) even when off.
    if (pill)
        base = base.overlaidWith (P::accent.withAlpha ((juce::uint8) 46));
    if (on)
    {
        // The light skin needs a stronger tint for the on state to read.
        const float alpha = std::min (std::round ((float) onColour.getAlpha() * (skinIsDark ? 1.0f : 1.6f)), 255.0f);
        base = base.overlaidWith (onColour.withAlpha ((juce::uint8) alpha));
    }
    if (highlighted)
        base = skinIsDark ? base.brighter (0.08f) : base.darker (0.05f);

    if (down)
    {
        // Pressed buttons lose their drop shadow and brighten on the dark skin or darken on the
        // light one. At rest, a shadow 1.6 px lower is drawn under the body.
        base = skinIsDark ? base.brighter (0.16f) : base.darker (0.14f);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (skinIsDark ? 0.35f : 0.22f));
        g.fillPath (makeSquirclePath ({ 0.0f, 1.6f, w, h }, corner));
    }

    look::fillShaded (g, makeSquirclePath ({ 0.0f, 0.0f, w, h }, corner), base, 0.0f, h, 0.06f, 0.08f);

    // The light skin adds a white highlight along the top edge, inset by the corner so it stays
    // off the curves.
    if (! skinIsDark && ! down)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 191));
        g.fillRoundedRectangle (0.7f * corner, 0.0f, std::max (w - 1.4f * corner, 0.0f), 1.4f, 0.7f);
    }

    juce::Colour outline = P::buttonOutline;
    if (on)
        outline = onColour.withAlpha (1.0f);
    else if (pill)
        outline = P::accent.withAlpha ((juce::uint8) 217);
    g.setColour (outline);
    // On and pill buttons get the thicker outline.
    g.strokePath (insetSquircle (w, h, corner), juce::PathStrokeType (on || pill ? 1.6f : 1.2f));
}

bool ButtonPainter::drawIcon (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) const
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    // Icon ink stays at 80% until hovered or pressed.
    const auto ink = (barLook ? P::barText : P::text).withAlpha (highlighted || down ? 1.0f : 0.8f);

    const bool undo = SP::has (button, SP::undoIcon);
    if (undo || SP::has (button, SP::redoIcon))
        drawUndoRedo (g, ! undo, w, h, button.isEnabled() ? ink : ink.withAlpha ((juce::uint8) 76));
    else if (SP::has (button, SP::lockIcon))
        drawPadlock (g, button.getToggleState(), w, h, ink);
    else if (SP::has (button, SP::routeIcon))
        drawRouting (g, button, button.getToggleState(), button.getWidth(), button.getHeight(), ink);
    else if (SP::has (button, SP::gearIcon))
        drawGear (g, button.getWidth(), button.getHeight(), ink);
    else if (SP::has (button, SP::footArrow))
        drawFootArrow (g, button.getButtonText() == "^", w, h,
                       (barLook ? P::barText : P::text).withAlpha (highlighted ? 1.0f : 0.75f));
    else
        return false;

    return true;
}

void ButtonPainter::drawText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down,
                              const juce::Font& textFont) const
{
    // Icon buttons draw no caption.
    if (drawIcon (g, button, highlighted, down))
        return;

    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    const bool flat = SP::has (button, SP::flat);

    juce::Colour colour;
    // Text colour precedence: white for an active danger state, a dim colour for flat buttons,
    // else the toggle state's text colour. Hover brightens each of the last two.
    if (SP::has (button, SP::danger) && (highlighted || down))
        colour = juce::Colours::white;
    else if (flat)
        colour = (barLook ? P::barTextDim : P::textDim).brighter (highlighted ? 0.35f : 0.0f);
    else
        colour =
            button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                .brighter (highlighted ? 0.25f : 0.0f);
    g.setColour (colour);

    if (SP::has (button, SP::menu))
    {
        // The text may run up to a pixel before the chevron: a caption as short as "VESK" needs it.
        g.setFont (makeUiBoldFont (11.0f));
        g.drawText (button.getButtonText(), juce::Rectangle<float> (3.0f, 0.0f, std::max (w - 16.0f, 0.0f), h),
                    juce::Justification::centredLeft, true);
        // The chevron's centre sits 8 px from the right edge, just past the text box, which ends
        // 16 px from the edge.
        const float x0 = w - 8.0f, cy = h * 0.5f;
        g.strokePath (look::chevron ({ x0 - 4.0f, cy - 2.2f }, { x0, cy + 2.2f }, { x0 + 4.0f, cy - 2.2f }),
                      look::roundedStroke (1.6f));
        return;
    }

    // Flat buttons use the regular 14 pt face, aligned left; the rest use the given font, centred.
    g.setFont (flat ? makeUiFont (14.0f) : textFont);
    g.drawText (button.getButtonText(), juce::Rectangle<float> (0.0f, 0.0f, w, h),
                flat ? juce::Justification::centredLeft : juce::Justification::centred, true);
}
} // namespace vesk
