// What the mouse and the keyboard do on the EQ display: hover and the add marker, adding bands,
// selecting (alone, with Ctrl, by lasso), dragging nodes in frequency and gain or in time, the
// wheel, Alt to switch a band, double-click resets and deleting.
#include "editor/eq/DisplayPointer.h"

#include "editor/eq/EqDisplay.h"

#include "editor/eq/CurveBands.h"
#include "processor/EditorStateProperties.h"
#include "editor/eq/BandApply.h"
#include "editor/eq/DrawFit.h"
#include "editor/eq/TableRange.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk
{
namespace
{
// Only nodes strictly closer than this many pixels are hit; findNodeAt starts its search at this
// distance, so a node exactly 24 px away does not count.
constexpr float nodeHitRadius = 24.0f;
// nearCurve accepts a point whose vertical distance from the summed curve is under this, measured
// at the pointer's own frequency.
constexpr float curveHitDistance = 21.0f;
// A press that moves no further than this from pressPos stays a click: mouseDrag ignores it, and
// mouseUp then treats a node press as a click on that band.
constexpr float dragThreshold = 4.0f;

// For these shapes a vertical node drag scales q instead of changing gain.
bool isCutOrNotch (int shape) noexcept
{
    return shape == BandShape::lowCut || shape == BandShape::highCut || shape == BandShape::notch;
}

/** The suffixes a node drag changes, and so opens gestures on. */
juce::StringArray dragSuffixes (bool time)
{
    // A time drag opens a gesture on one parameter, any other drag on three; closing must use the
    // same set, which is why beginNodeDrag records gesturesOnTime.
    return time ? juce::StringArray { "time" } : juce::StringArray { "freq", "gain", "q" };
}

// Any suffix whose parameter the state does not have is skipped, so a missing id opens or closes
// nothing.
void setGestures (VeskEQProcessor& processor, int band, bool time, bool begin)
{
    for (const auto& suffix : dragSuffixes (time))
        if (auto* parameter = processor.getParameterState().getParameter (bandParamId (band, suffix)))
        {
            if (begin)
                parameter->beginChangeGesture();
            else
                parameter->endChangeGesture();
        }
}
} // namespace

//==============================================================================
DisplayPointer::DisplayPointer (EqDisplay& d, VeskEQProcessor& p) : display (d), processor (p)
{}

// Called after every change to the selection, so the selection model sees each one.
void DisplayPointer::notifySelection()
{
    display.getSelectionModel().commit();
}

void DisplayPointer::setDrawMode (bool on)
{
    drawMode = on;
}

// Drops the stroke drawn so far and restores the normal cursor, whether or not a fit was applied.
void DisplayPointer::leaveDrawMode()
{
    drawMode = false;
    drawStroke.clear();
    display.setMouseCursor (juce::MouseCursor::NormalCursor);
    display.repaint();
}

// The lasso start is kept in pressPos, the same field a real press uses, so finishLasso spans from
// `from` to `to`.
void DisplayPointer::showLasso (bool on, juce::Point<float> from, juce::Point<float> to) noexcept
{
    lassoActive = on;
    if (on)
    {
        pressPos = from;
        lassoEnd = to;
    }
}

void DisplayPointer::showAddMarker (bool on, juce::Point<float> position) noexcept
{
    addMarkerVisible = on;
    if (on)
        addMarkerPos = position;
}

// Picks the used band whose node is nearest, or -1 when none is within nodeHitRadius; because the
// comparison is strict, two nodes at equal distance resolve to the lower slot.
int DisplayPointer::findNodeAt (juce::Point<float> position) const
{
    int nearest = -1;
    float nearestDistance = nodeHitRadius;
    for (int b = 0; b < numBands; ++b)
    {
        if (! display.getBands()[(size_t) b].used)
            continue;
        const float distance = display.getNodePosition (b).getDistanceFrom (position);
        if (distance < nearestDistance)
        {
            nearest = b;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// The lowest unused slot, or -1 when every slot is used; adding a band then does nothing.
int DisplayPointer::findFreeBandSlot() const
{
    for (int b = 0; b < numBands; ++b)
        if (! display.getBands()[(size_t) b].used)
            return b;
    return -1;
}

// Sums the response of all band slots at the frequency under the pointer and converts it to y.
// curveY is written even when the result is false, so callers can place the add marker on the
// curve.
bool DisplayPointer::nearCurve (juce::Point<float> position, float& curveY) const
{
    std::array<ResponseBand, numBands> response;
    for (int b = 0; b < numBands; ++b)
        response[(size_t) b] = toResponseBand (display.getBands()[(size_t) b]);
    const auto plot = display.getPlotArea();
    const double db = totalResponseDb (vesk::xToFrequency (position.x, plot), response.data(), numBands);
    curveY = vesk::dbToY ((float) db, plot, display.displayRange());
    return std::abs (position.y - curveY) < curveHitDistance;
}

void DisplayPointer::addBandAt (int slot, double frequency, double gainDb)
{
    // Resetting first keeps settings of the slot's earlier band from carrying into the new one.
    processor.resetBand (slot);
    // Near the ends of the axis a cut is what the user reaches for; a cut has no gain of its own.
    const int shape = frequency > 10000.0 ? BandShape::highCut : frequency < 45.0 ? BandShape::lowCut : -1;
    writeBandParameter (processor, slot, "used", 1.0f);
    writeBandParameter (processor, slot, "freq", (float) frequency);
    writeBandParameter (processor, slot, "gain", shape >= 0 ? 0.0f : (float) gainDb);
    if (shape >= 0)
    {
        writeBandParameter (processor, slot, "shape", (float) shape);
        writeBandParameter (processor, slot, "aux2", 0.375f); // 24 dB/oct
    }
    display.setNodeAge (slot, 0.0f);
    addMarkerVisible = false;
    // The new band becomes the only selection, and refreshBands lets the display see it at once.
    display.getSelection().selectOnly (slot);
    notifySelection();
    display.refreshBands();
}

//==============================================================================
void DisplayPointer::mouseMove (const juce::MouseEvent& e)
{
    // In draw mode the pointer only shows the crosshair: no hover, no add marker.
    if (drawMode)
    {
        display.setMouseCursor (juce::MouseCursor::CrosshairCursor);
        return;
    }
    // Bands are re-read before hit testing so node positions match the current parameters.
    display.refreshBands();
    hoverBand = findNodeAt (e.position);
    addMarkerVisible = false;
    auto cursor = hoverBand >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;

    float curveY = 0.0f;
    // The add marker shows only off every node, inside the plot, with a slot free and near the
    // curve; it sits on the curve at the pointer's x, not at the pointer itself.
    if (hoverBand < 0 && display.getPlotArea().contains (e.position) && findFreeBandSlot() >= 0 && nearCurve (e.position, curveY))
    {
        addMarkerVisible = true;
        addMarkerPos = { e.position.x, curveY };
        cursor = juce::MouseCursor::PointingHandCursor;
    }
    display.setMouseCursor (cursor);
}

void DisplayPointer::mouseExit (const juce::MouseEvent&)
{
    hoverBand = -1;
    addMarkerVisible = false;
}

void DisplayPointer::mouseDown (const juce::MouseEvent& e)
{
    // Focus is taken so that Delete and Backspace reach keyPressed after a click.
    display.grabKeyboardFocus();
    // A press whose release never came (the pointer left the window, a host swallowed it) must not
    // leave its gestures open under the new one.
    abandonNodeDrag();

    if (drawMode)
    {
        drawStroke.clear();
        if (addDrawPoint (drawStroke, e.position, display.getPlotArea()))
            display.repaint();
        return;
    }

    display.refreshBands();
    // Per-press state starts clear; each branch below sets what its kind of press needs.
    dragStarted = lassoActive = timeDrag = pressFinished = false;
    pressPos = lassoEnd = e.position;
    dragBand = findNodeAt (e.position);
    const auto& mods = e.mods;

    if (dragBand < 0)
    {
        float curveY = 0.0f;
        const int slot = findFreeBandSlot();
        // Returning leaves dragBand at -1, so mouseDrag turns movement into a lasso and mouseUp
        // may clear the selection.
        if (mods.isAltDown() || slot < 0 || ! display.getPlotArea().contains (e.position) || ! nearCurve (e.position, curveY))
            return; // may still become a lasso or a deselecting click

        addBandAt (slot, vesk::xToFrequency (e.position.x, display.getPlotArea()), 0.0);
        dragBand = slot;
        timeDrag = false;
        beginNodeDrag (slot);
        // The new band's start time is forced to 0 whatever beginNodeDrag read for the slot, so
        // the drag starts from an unshifted node.
        dragStartTime[(size_t) slot] = 0.0;
        // A new band follows the pointer at once, without the drag threshold.
        dragStarted = true;
        return;
    }

    const auto band = (size_t) dragBand;
    if (mods.isAltDown())
    {
        // Toggles the band's "on" parameter between 0 and 1 through the host.
        if (auto* on = processor.getParameterState().getParameter (bandParamId (dragBand, "on")))
            on->setValueNotifyingHost (on->getValue() > 0.5f ? 0.0f : 1.0f);
        // Switching a band is all this press does: its drag and release must neither lasso nor
        // deselect.
        dragBand = -1;
        pressFinished = true;
        return;
    }

    if (mods.isCommandDown())
    {
        // Command on a selected node among several deselects it. If it was primary, primary moves
        // to the first selected slot left, which exists because count() was above 1.
        if (display.getSelection().selected[band] && display.getSelection().count() > 1)
        {
            display.getSelection().selected[band] = false;
            if (display.getSelection().primary == dragBand)
                display.getSelection().primary =
                    (int) (std::find (display.getSelection().selected.begin(), display.getSelection().selected.end(), true)
                           - display.getSelection().selected.begin());
            notifySelection();
            dragBand = -1;
            pressFinished = true;
            return;
        }
        display.getSelection().selected[band] = true;
    }
    else if (! display.getSelection().selected[band])
    {
        display.getSelection().selectOnly (dragBand);
    }

    display.getSelection().primary = dragBand;
    notifySelection();
    display.setNodeAge (dragBand, 0.0f);
    // Shift at the press decides, for the whole drag, whether it moves time rather than frequency
    // and gain.
    timeDrag = mods.isShiftDown();
    beginNodeDrag (dragBand);
}

// Snapshots the bands and every dragged band's start values, then opens that band's gestures. The
// reference band always joins the set, even when it is not selected.
void DisplayPointer::beginNodeDrag (int reference)
{
    processor.setNodeDragActive (true);
    dragFlagRaised = true;
    gesturesOnTime = timeDrag;
    pressBands = display.getBands();
    dragSet = display.getSelection().selected;
    dragSet[(size_t) reference] = true;
    for (int b = 0; b < numBands; ++b)
    {
        if (! dragSet[(size_t) b])
            continue;
        const auto& s = display.getBands()[(size_t) b];
        dragStartFreq[(size_t) b] = s.freq;
        dragStartGain[(size_t) b] = s.gain;
        dragStartTime[(size_t) b] = s.time;
        dragStartQ[(size_t) b] = s.q;
        setGestures (processor, b, gesturesOnTime, true);
        gestureOpen[(size_t) b] = true;
    }
}

// Closes only the gestures marked open and lowers the drag flag only if raised; std::exchange
// clears each mark, so a second call does nothing.
void DisplayPointer::abandonNodeDrag()
{
    for (int b = 0; b < numBands; ++b)
        if (std::exchange (gestureOpen[(size_t) b], false))
            setGestures (processor, b, gesturesOnTime, false);
    if (std::exchange (dragFlagRaised, false))
        processor.setNodeDragActive (false);
}

void DisplayPointer::mouseDrag (const juce::MouseEvent& e)
{
    if (drawMode)
    {
        if (addDrawPoint (drawStroke, e.position, display.getPlotArea()))
            display.repaint();
        return;
    }
    // Set by an Alt switch or a Command deselect: the rest of that press does nothing.
    if (pressFinished)
        return;
    if (! dragStarted)
    {
        if (e.position.getDistanceFrom (pressPos) <= dragThreshold)
            return;
        dragStarted = true;
    }
    // A drag that started away from every node draws the lasso to the pointer.
    if (dragBand < 0)
    {
        lassoActive = true;
        lassoEnd = e.position;
        return;
    }
    display.repaint();
    dragNodes (e.position);
}

void DisplayPointer::dragNodes (juce::Point<float> position)
{
    // The drag moves the bands whose start values the press took; a selection the content changed
    // meanwhile has no start values to move from.
    const int reference = display.getSelection().primary >= 0 && dragSet[(size_t) display.getSelection().primary]
                              ? display.getSelection().primary
                              : dragBand;
    const auto ref = (size_t) reference;
    // A reference whose range is zero or negative is treated as range 5.
    const float referenceRange = pressBands[ref].rangeValue > 0.0f ? pressBands[ref].rangeValue : 5.0f;
    const auto plot = display.getPlotArea();

    if (timeDrag)
    {
        // Pixels per full range: at range 5 it is 105 px, at range 50 it is 1.28 × 105 = 134.4 px.
        // d is the drag as a fraction of that, applied to each band's own range and start, held
        // within ±range.
        const double pixelsPerRange = (1.0 + 0.28 * std::log10 (std::max (referenceRange / 5.0, 1.0))) * 105.0;
        const double d = (position.x - pressPos.x) / pixelsPerRange;
        for (int b = 0; b < numBands; ++b)
            if (dragSet[(size_t) b])
            {
                const double range = pressBands[(size_t) b].rangeValue;
                writeBandParameter (processor, b, "time",
                                    (float) std::clamp (range * d + dragStartTime[(size_t) b], -range, range));
            }
        return;
    }

    // The pointer stands for the band's node, which its time move shifted sideways.
    const float startShift = vesk::veskShiftPixels ((float) dragStartTime[ref], referenceRange);
    const double pointerFreq = vesk::xToFrequency (position.x - startShift, plot);
    // One ratio moves every dragged band: with the reference at 1 kHz and the pointer read as 2
    // kHz, a band that started at 300 Hz goes to 600 Hz, then is clipped to the frequency range.
    const double ratio = pointerFreq / std::max (dragStartFreq[ref], 1.0);
    // A dB offset from the reference's start gain, added in turn to each band's own start gain.
    const double offsetDb = vesk::yToDb (position.y, plot, display.displayRange()) - dragStartGain[ref];
    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;
        if (! dragSet[i])
            continue;
        writeBandParameter (processor, b, "freq", (float) bandRange (BandParameterIds::freq).clip (ratio * dragStartFreq[i]));
        // For a cut or notch the offset scales q by 2^(offset/6): +6 dB doubles it, -12 dB
        // quarters it.
        if (isCutOrNotch (pressBands[i].shape))
            writeBandParameter (processor, b, "q",
                                (float) bandRange (BandParameterIds::q).clip (std::pow (2.0, offsetDb / 6.0) * dragStartQ[i]));
        else
            writeBandParameter (processor, b, "gain",
                                (float) bandRange (BandParameterIds::gain).clip (dragStartGain[i] + offsetDb));
    }
}

void DisplayPointer::mouseUp (const juce::MouseEvent& e)
{
    // The drag flag is lowered first, whatever kind of press this was.
    processor.setNodeDragActive (false);
    dragFlagRaised = false;

    if (drawMode)
    {
        finishDrawing();
        return;
    }

    if (pressFinished)
    {
        pressFinished = false;
    }
    else if (lassoActive)
    {
        finishLasso (e.mods);
    }
    else if (dragBand < 0)
    {
        // A click that never moved, on empty plot and without Command, clears the selection.
        if (! dragStarted && display.getPlotArea().contains (pressPos) && ! e.mods.isCommandDown())
        {
            display.getSelection().clear();
            notifySelection();
        }
    }
    else
    {
        // The node drag's gestures are closed. A press that never crossed the threshold counts as
        // a click, reported with the band's current node position.
        abandonNodeDrag();
        if (! dragStarted && display.onBandClicked)
        {
            display.refreshBands();
            display.onBandClicked (dragBand, display.getNodePosition (dragBand));
        }
    }
    dragBand = -1;
}

void DisplayPointer::finishLasso (const juce::ModifierKeys& mods)
{
    display.refreshBands();
    // Without Command the lasso replaces the selection; with it the lasso adds to it.
    if (! mods.isCommandDown())
        display.getSelection().clear();
    // Left and top edges count, right and bottom do not, whichever way the lasso was drawn.
    const auto area =
        juce::Rectangle<float>::leftTopRightBottom (std::min (pressPos.x, lassoEnd.x), std::min (pressPos.y, lassoEnd.y),
                                                    std::max (pressPos.x, lassoEnd.x), std::max (pressPos.y, lassoEnd.y));
    for (int b = 0; b < numBands; ++b)
        if (display.getBands()[(size_t) b].used && area.contains (display.getNodePosition (b)))
        {
            display.getSelection().selected[(size_t) b] = true;
            // When nothing was primary, the lowest lassoed slot becomes primary and is reported
            // through onBandClicked.
            if (display.getSelection().primary < 0)
                display.getSelection().primary = b;
        }
    lassoActive = false;
    notifySelection();
    if (display.getSelection().primary >= 0 && display.onBandClicked)
        display.onBandClicked (display.getSelection().primary, display.getNodePosition (display.getSelection().primary));
}

void DisplayPointer::finishDrawing()
{
    const auto plot = display.getPlotArea();
    const auto fit = fitBandsToDrawing (drawStroke, plot, display.displayRange());
    // Only a fit that replaces the bands changes anything; either way draw mode ends and
    // onDrawFinished runs.
    if (fit.replacesBands)
    {
        display.refreshBands();
        for (int b = 0; b < numBands; ++b)
            if (display.getBands()[(size_t) b].used)
            {
                processor.resetBand (b);
                writeBandParameter (processor, b, "used", 0.0f);
            }
        display.getSelection().clear();
        notifySelection();
        // Refreshing after the clear lets findFreeBandSlot see every slot as free again.
        display.refreshBands();

        for (int n = 0; n < fit.numBands; ++n)
        {
            const int slot = findFreeBandSlot();
            // Fitted bands beyond the free slots are dropped.
            if (slot < 0)
                break;
            const auto& setting = fit.bands[(size_t) n];
            processor.resetBand (slot);
            writeBandParameter (processor, slot, "used", 1.0f);
            writeBandParameter (processor, slot, "freq", (float) setting.freq);
            writeBandParameter (processor, slot, "gain", (float) setting.gain);
            writeBandParameter (processor, slot, "q", (float) setting.q);
            // Time is written only when the fit gives one; otherwise the value resetBand left
            // stands.
            if (setting.time != 0.0)
                writeBandParameter (processor, slot, "time", (float) setting.time);
            display.setNodeAge (slot, 0.0f);
            // Without this refresh, findFreeBandSlot would return the same slot for the next
            // fitted band.
            display.refreshBands();
        }
    }
    leaveDrawMode();
    if (display.onDrawFinished)
        display.onDrawFinished();
}

//==============================================================================
void DisplayPointer::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Double-clicks are ignored while drawing.
    if (drawMode)
        return;
    display.refreshBands();
    if (const int band = findNodeAt (e.position); band >= 0)
    {
        // A time move is the less visible change, so it is undone first.
        if (std::abs (display.getBands()[(size_t) band].time) > 0.01f)
            writeBandParameter (processor, band, "time", 0.0f);
        else
            writeBandParameter (processor, band, "gain", 0.0f);
        return;
    }
    const auto plot = display.getPlotArea();
    // Alt, the right button or a point outside the plot does nothing.
    if (e.mods.isAltDown() || e.mods.isRightButtonDown() || ! plot.contains (e.position))
        return;
    if (const int slot = findFreeBandSlot(); slot >= 0)
        addBandAt (slot, vesk::xToFrequency (e.position.x, plot),
                   bandRange (BandParameterIds::gain).clip ((double) vesk::yToDb (e.position.y, plot, display.displayRange())));
}

void DisplayPointer::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    display.refreshBands();
    const int band = findNodeAt (e.position);
    if (band < 0)
        return;
    const double dy = wheel.deltaY;
    const double sign = wheel.isReversed ? -1.0 : 1.0;
    // For example a delta of 0.2 gives a factor of 1.05 and a delta of -0.2 gives 0.95; a reversed
    // wheel flips both the factor and the step.
    const double factor = 1.0 + sign * 0.25 * dy;
    const int step = sign * dy > 0.0 ? 1 : -1;

    // Over a selected node in a multi-selection, every selected band takes the step; otherwise
    // only the band under the pointer.
    if (display.getSelection().selected[(size_t) band] && display.getSelection().count() > 1)
    {
        for (int b = 0; b < numBands; ++b)
            if (display.getSelection().selected[(size_t) b])
                applyWheelStep (b, step, factor);
    }
    else
    {
        applyWheelStep (band, step, factor);
    }
}

void DisplayPointer::applyWheelStep (int band, int step, double factor)
{
    const auto& s = display.getBands()[(size_t) band];
    if (s.shape == BandShape::lowCut || s.shape == BandShape::highCut)
    {
        // One step through the nine slopes of a cut.
        const int k = std::clamp (std::clamp ((int) std::lround (s.aux2 * 8.0f), 0, 8) + step, 0, 8);
        writeBandParameter (processor, band, "aux2", (float) k / 8.0f);
        return;
    }
    // Any other shape has its q multiplied by the factor and clipped to the q range.
    writeBandParameter (processor, band, "q", (float) bandRange (BandParameterIds::q).clip ((double) s.q * factor));
}

bool DisplayPointer::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool deleteKey = key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey;
    // Only a bare Delete or Backspace is taken; with any modifier, false lets the key go on to
    // other handlers.
    if (! deleteKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown())
        return false;
    deleteSelectedBands();
    return true;
}

void DisplayPointer::deleteSelectedBands()
{
    // Each selected band is reset and marked unused; with nothing selected only the empty
    // selection is committed.
    for (int b = 0; b < numBands; ++b)
        if (display.getSelection().selected[(size_t) b])
        {
            processor.resetBand (b);
            writeBandParameter (processor, b, "used", 0.0f);
        }
    display.getSelection().clear();
    notifySelection();
}
} // namespace vesk
