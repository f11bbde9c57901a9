/*
 * Draws one modulation assignment's ring over a knob and turns vertical drags on it into depth
 * changes. The ring keeps an assignment index and the target id read at construction.
 * currentAssignment reads the processor's assignments again on each call and yields nothing once
 * that index names another target, so paint, hitTest and the mouse handlers all stop for a stale
 * ring. refresh builds a Look from the inputs paint reads and repaints only when it differs from
 * the last one stored. All positions come from the ModRingGeometry functions, so paint and hitTest
 * agree on where the ring is.
 */
#include "editor/modulation/ModRingOverlay.h"

#include "editor/look/StyleProperties.h"
#include "editor/modulation/ModRingGeometry.h"
#include "editor/modulation/ModTarget.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>

namespace vesk
{
namespace
{
/** The knob's value as a proportion of its travel. */
float knobProportion (juce::Slider& knob)
{
    // valueToProportionOfLength goes through the slider's range and skew, so the result is 0..1
    // along the drawn travel rather than the raw parameter value.
    return (float) knob.valueToProportionOfLength (knob.getValue());
}

// Rounded caps make each stroked arc reach past its end angles by half the stroke thickness.
juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

ModRingOverlay::ModRingOverlay (VeskEQProcessor& p, juce::Slider* knob, int assignmentIndex)
    : processor (p), targetKnob (knob), assignment (assignmentIndex)
{
    // Only the target id is kept, not the assignment; later reads compare it with the target now
    // at the same index to tell a stale ring.
    const auto all = processor.getAssignments();
    if (assignmentIndex >= 0 && assignmentIndex < (int) all.size())
        targetId = all[(size_t) assignmentIndex].target;
    // The up/down cursor matches mouseDrag, which reads only vertical motion.
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    // Child components never take clicks; whether the ring itself takes a press is left to
    // hitTest.
    setInterceptsMouseClicks (true, false);
}

ModRingOverlay::~ModRingOverlay() = default;

std::optional<ModAssignment> ModRingOverlay::currentAssignment() const
{
    const auto all = processor.getAssignments();
    if (assignment < 0 || assignment >= (int) all.size() || all[(size_t) assignment].target != targetId)
        return std::nullopt;
    return all[(size_t) assignment];
}

bool ModRingOverlay::isCellKnob() const
{
    // The cell property picks the bottom-bar layout over the arc in both paint and hitTest.
    return targetKnob != nullptr && StyleProperties::has (*targetKnob, StyleProperties::cell);
}

ModRingOverlay::Look ModRingOverlay::lookOf (const std::optional<ModAssignment>& a) const
{
    // A default Look (shown false) stands for no assignment, so a ring that goes stale differs
    // from its last painted Look and repaints once.
    Look look;
    if (! a)
        return look;
    look.shown = true;
    look.passive = passive;
    look.source = a->source;
    look.stack = stackPosition;
    look.depth = a->depth;
    // The raw display value is stored, not the dot value, so any change that would move the dot
    // still changes the Look.
    look.value = processor.getModSourceDisplayValue (a->source);
    look.effective = processor.getEffectiveDepth (*a);
    // Proportion and offset are compared as doubles, before the float cast paint applies.
    look.proportion = targetKnob != nullptr ? knobProportion (*targetKnob) : 0.0;
    look.offset = targetKnob != nullptr ? StyleProperties::modulationOffset (*targetKnob) : 0.0;
    return look;
}

void ModRingOverlay::refresh (const std::vector<ModAssignment>& assignments)
{
    std::optional<ModAssignment> a;
    if (assignment >= 0 && assignment < (int) assignments.size() && assignments[(size_t) assignment].target == targetId)
        a = assignments[(size_t) assignment];
    // A ring that went stale shows its last picture no longer.
    auto look = lookOf (a);
    // Look has a defaulted operator==, so a change in any field, passive and stack included,
    // repaints; an unchanged ring costs no paint.
    if (! (look == paintedLook))
    {
        paintedLook = look;
        repaint();
    }
}

void ModRingOverlay::paint (juce::Graphics& g)
{
    // paint reads its inputs again rather than using paintedLook, so any input added here needs a
    // matching Look field or refresh will not notice it change.
    const auto a = currentAssignment();
    if (! a || targetKnob == nullptr)
        return;

    const float v = modRingDotValue (a->source, processor.getModSourceDisplayValue (a->source));
    // The effective depth, not the stored depth, sets the drawn span; the Look keeps both.
    const float e = processor.getEffectiveDepth (*a);
    const float t = knobProportion (*targetKnob);
    const float m = (float) StyleProperties::modulationOffset (*targetKnob);
    const auto c = modSourceColour (a->source);
    // The colour lifted a third of the way to white, the far end of each gradient.
    const auto l = modSourceLightColour (c);
    const int w = getWidth(), h = getHeight();

    if (isCellKnob())
    {
        // A passive marker always sits at stack step 0; only active bars rise 5 px per stack
        // position.
        const float y = modRingBarY (h, passive ? 0 : stackPosition);
        if (passive)
        {
            const float x = passiveModRingBarX (w, t, m);
            // Halos are drawn widest first: n = 3 gives a 9 px disc at alpha 0.36, n = 1 a 5 px
            // disc at 0.12, all under the solid 4 px dot.
            for (int n = 3; n >= 1; --n)
            {
                g.setColour (c.withAlpha ((float) n * 0.12f));
                g.fillEllipse (x - 1.5f - (float) n, y - 1.5f - (float) n, 3.0f + 2.0f * (float) n, 3.0f + 2.0f * (float) n);
            }
            g.setColour (c);
            g.fillEllipse (x - 2.0f, y - 2.0f, 4.0f, 4.0f);
            return;
        }
        const auto bar = activeModRingBar (w, t, e, v);
        const juce::Line<float> line (bar.from, y, bar.to, y);
        // Glow widths are 8.6, 6.4 and 4.2 px at alpha 0.24, 0.16 and 0.08, beneath the 2.4 px
        // gradient line.
        for (int n = 3; n >= 1; --n)
        {
            g.setColour (c.withAlpha ((float) n * 0.08f));
            g.drawLine (line, (float) n * 2.2f + 2.0f);
        }
        // The gradient runs from the source colour at the bar's start to the lifted colour at its
        // end, so it spans the bar and not the whole cell.
        g.setGradientFill (juce::ColourGradient (c, bar.from, y, l, bar.to, y, false));
        g.drawLine (line, 2.4f);
        g.setColour (juce::Colours::white);
        g.fillEllipse (bar.dot - 2.2f, y - 2.2f, 4.4f, 4.4f);
        return;
    }

    const auto centre = modRingCentre (w, h);
    const float r = modRingRadius (w, h);
    const auto rotary = targetKnob->getRotaryParameters();
    // With rotation 0, addCentredArc measures angles clockwise from twelve o'clock like the rotary
    // parameters, so knob angles go in unchanged.
    const auto arc = [&] (float from, float to)
    {
        juce::Path p;
        p.addCentredArc (centre.x, centre.y, r, r, 0.0f, from, to, true);
        return p;
    };

    if (passive)
    {
        const float angle = passiveModRingAngle (rotary.startAngleRadians, rotary.endAngleRadians, t, m);
        // ±0.12 rad gives a short arc about 0.24 rad long, centred on the modulated position.
        const auto p = arc (angle - 0.12f, angle + 0.12f);
        for (int n = 3; n >= 1; --n)
        {
            g.setColour (c.withAlpha ((float) n * 0.12f));
            // Glow strokes are 7.4, 5.6 and 3.8 px wide, widest and faintest first.
            g.strokePath (p, roundStroke ((float) n * 1.8f + 2.0f));
        }
        g.setColour (c);
        g.strokePath (p, roundStroke (2.4f));
        return;
    }

    const auto angles = activeModRingArc (rotary.startAngleRadians, rotary.endAngleRadians, t, e, v);
    const auto p = arc (angles.from, angles.to);
    // A translucent 8 px stroke forms the halo under the 4 px gradient stroke.
    g.setColour (c.withAlpha (0.28f));
    g.strokePath (p, roundStroke (8.0f));
    // The gradient spans the ring's whole width from left to right, so a point's colour does not
    // depend on the arc's length.
    g.setGradientFill (
        juce::ColourGradient (c.withAlpha (0.95f), centre.x - r, centre.y, l.withAlpha (0.95f), centre.x + r, centre.y, false));
    g.strokePath (p, roundStroke (4.0f));
    // The dot is placed with the same width and height as the arc, so it lies on the arc's circle.
    const auto dot = modRingPointAt (w, h, angles.dot);
    g.setColour (juce::Colours::white);
    g.fillEllipse (dot.x - 2.5f, dot.y - 2.5f, 5.0f, 5.0f);
}

bool ModRingOverlay::hitTest (int x, int y)
{
    // A passive or stale ring refuses the press, so the click goes through to the knob below.
    if (passive || ! currentAssignment())
        return false;
    return modRingHit (getWidth(), getHeight(), isCellKnob(), stackPosition, (float) x, (float) y);
}

void ModRingOverlay::mouseDown (const juce::MouseEvent& e)
{
    // A right press only calls onRightClick and sets no press point; mouseDrag also ignores right
    // drags, so they never change the depth.
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick();
        return;
    }
    const auto a = currentAssignment();
    if (! a)
        return;
    // The press point and the depth at press are the base for every drag event, so the depth
    // follows total pointer travel instead of adding up per event.
    pressPoint = e.position;
    startDepth = a->depth;
    if (onPressed)
        onPressed (assignment);
}

void ModRingOverlay::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || ! currentAssignment())
        return;
    // Up raises the depth: 200 px per unit.
    const float depth = startDepth + (pressPoint.y - e.position.y) * 0.005f;
    // For example, from a start depth of 0.5, a 300 px upward drag gives 2.0; onDepthDrag receives
    // 2.0, while the ring itself would write the clamped 1.
    if (onDepthDrag)
        onDepthDrag (assignment, depth);
    else
        processor.setAssignmentDepth (assignment, std::clamp (depth, -1.0f, 1.0f));
}
} // namespace vesk
