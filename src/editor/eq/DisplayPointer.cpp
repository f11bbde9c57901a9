// What the mouse and the keyboard do on the EQ display: hover and the add marker, adding bands,
// selecting (alone, with Ctrl, by lasso), dragging nodes in frequency and gain or in time, the
// wheel, Alt to switch a band, double-click resets and deleting.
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
constexpr float nodeHitRadius = 24.0f;
constexpr float curveHitDistance = 21.0f;
constexpr float dragThreshold = 4.0f;

bool isCutOrNotch (int shape) noexcept
{
    return shape == BandShape::lowCut || shape == BandShape::highCut || shape == BandShape::notch;
}

/** The suffixes a node drag changes, and so opens gestures on. */
juce::StringArray dragSuffixes (bool time)
{
    return time ? juce::StringArray { "time" } : juce::StringArray { "freq", "gain", "q" };
}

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
void EqDisplay::notifySelection()
{
    selections.commit();
}

void EqDisplay::selectionChanged()
{
    // Whoever changed it, the next frame shows the nodes and bumps it marks.
    wake();
}

int EqDisplay::findNodeAt (juce::Point<float> position) const
{
    int nearest = -1;
    float nearestDistance = nodeHitRadius;
    for (int b = 0; b < numBands; ++b)
    {
        if (! bands[(size_t) b].used)
            continue;
        const float distance = getNodePosition (b).getDistanceFrom (position);
        if (distance < nearestDistance)
        {
            nearest = b;
            nearestDistance = distance;
        }
    }
    return nearest;
}

int EqDisplay::findFreeBandSlot() const
{
    for (int b = 0; b < numBands; ++b)
        if (! bands[(size_t) b].used)
            return b;
    return -1;
}

bool EqDisplay::nearCurve (juce::Point<float> position, float& curveY) const
{
    std::array<ResponseBand, numBands> response;
    for (int b = 0; b < numBands; ++b)
        response[(size_t) b] = toResponseBand (bands[(size_t) b]);
    const auto plot = plotArea;
    const double db = totalResponseDb (vesk::xToFrequency (position.x, plot), response.data(), numBands);
    curveY = vesk::dbToY ((float) db, plot, displayRange());
    return std::abs (position.y - curveY) < curveHitDistance;
}

void EqDisplay::addBandAt (int slot, double frequency, double gainDb)
{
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
    nodeAge[(size_t) slot] = 0.0f;
    addMarkerVisible = false;
    selection.selectOnly (slot);
    notifySelection();
    refreshBands();
}

//==============================================================================
void EqDisplay::mouseMove (const juce::MouseEvent& e)
{
    if (drawMode)
    {
        setMouseCursor (juce::MouseCursor::CrosshairCursor);
        return;
    }
    refreshBands();
    hoverBand = findNodeAt (e.position);
    addMarkerVisible = false;
    auto cursor = hoverBand >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor;

    float curveY = 0.0f;
    if (hoverBand < 0 && plotArea.contains (e.position) && findFreeBandSlot() >= 0 && nearCurve (e.position, curveY))
    {
        addMarkerVisible = true;
        addMarkerPos = { e.position.x, curveY };
        cursor = juce::MouseCursor::PointingHandCursor;
    }
    setMouseCursor (cursor);
}

void EqDisplay::mouseExit (const juce::MouseEvent&)
{
    hoverBand = -1;
    addMarkerVisible = false;
}

void EqDisplay::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    // A press whose release never came (the pointer left the window, a host swallowed it) must not
    // leave its gestures open under the new one.
    abandonNodeDrag();

    if (drawMode)
    {
        drawStroke.clear();
        if (addDrawPoint (drawStroke, e.position, plotArea))
            repaint();
        return;
    }

    refreshBands();
    dragStarted = lassoActive = timeDrag = pressFinished = false;
    pressPos = lassoEnd = e.position;
    dragBand = findNodeAt (e.position);
    const auto& mods = e.mods;

    if (dragBand < 0)
    {
        float curveY = 0.0f;
        const int slot = findFreeBandSlot();
        if (mods.isAltDown() || slot < 0 || ! plotArea.contains (e.position) || ! nearCurve (e.position, curveY))
            return; // may still become a lasso or a deselecting click

        addBandAt (slot, vesk::xToFrequency (e.position.x, plotArea), 0.0);
        dragBand = slot;
        timeDrag = false;
        beginNodeDrag (slot);
        dragStartTime[(size_t) slot] = 0.0;
        // A new band follows the pointer at once, without the drag threshold.
        dragStarted = true;
        return;
    }

    const auto band = (size_t) dragBand;
    if (mods.isAltDown())
    {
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
        if (selection.selected[band] && selection.count() > 1)
        {
            selection.selected[band] = false;
            if (selection.primary == dragBand)
                selection.primary =
                    (int) (std::find (selection.selected.begin(), selection.selected.end(), true) - selection.selected.begin());
            notifySelection();
            dragBand = -1;
            pressFinished = true;
            return;
        }
        selection.selected[band] = true;
    }
    else if (! selection.selected[band])
    {
        selection.selectOnly (dragBand);
    }

    selection.primary = dragBand;
    notifySelection();
    nodeAge[band] = 0.0f;
    timeDrag = mods.isShiftDown();
    beginNodeDrag (dragBand);
}

void EqDisplay::beginNodeDrag (int reference)
{
    processor.setNodeDragActive (true);
    dragFlagRaised = true;
    gesturesOnTime = timeDrag;
    pressBands = bands;
    dragSet = selection.selected;
    dragSet[(size_t) reference] = true;
    for (int b = 0; b < numBands; ++b)
    {
        if (! dragSet[(size_t) b])
            continue;
        const auto& s = bands[(size_t) b];
        dragStartFreq[(size_t) b] = s.freq;
        dragStartGain[(size_t) b] = s.gain;
        dragStartTime[(size_t) b] = s.time;
        dragStartQ[(size_t) b] = s.q;
        setGestures (processor, b, gesturesOnTime, true);
        gestureOpen[(size_t) b] = true;
    }
}

void EqDisplay::abandonNodeDrag()
{
    for (int b = 0; b < numBands; ++b)
        if (std::exchange (gestureOpen[(size_t) b], false))
            setGestures (processor, b, gesturesOnTime, false);
    if (std::exchange (dragFlagRaised, false))
        processor.setNodeDragActive (false);
}

void EqDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (drawMode)
    {
        if (addDrawPoint (drawStroke, e.position, plotArea))
            repaint();
        return;
    }
    if (pressFinished)
        return;
    if (! dragStarted)
    {
        if (e.position.getDistanceFrom (pressPos) <= dragThreshold)
            return;
        dragStarted = true;
    }
    if (dragBand < 0)
    {
        lassoActive = true;
        lassoEnd = e.position;
        return;
    }
    repaint();
    dragNodes (e.position);
}

void EqDisplay::dragNodes (juce::Point<float> position)
{
    // The drag moves the bands whose start values the press took; a selection the content changed
    // meanwhile has no start values to move from.
    const int reference = selection.primary >= 0 && dragSet[(size_t) selection.primary] ? selection.primary : dragBand;
    const auto ref = (size_t) reference;
    const float referenceRange = pressBands[ref].rangeValue > 0.0f ? pressBands[ref].rangeValue : 5.0f;
    const auto plot = plotArea;

    if (timeDrag)
    {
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
    const double ratio = pointerFreq / std::max (dragStartFreq[ref], 1.0);
    const double offsetDb = vesk::yToDb (position.y, plot, displayRange()) - dragStartGain[ref];
    for (int b = 0; b < numBands; ++b)
    {
        const auto i = (size_t) b;
        if (! dragSet[i])
            continue;
        writeBandParameter (processor, b, "freq", (float) bandRange (BandParameterIds::freq).clip (ratio * dragStartFreq[i]));
        if (isCutOrNotch (pressBands[i].shape))
            writeBandParameter (processor, b, "q",
                                (float) bandRange (BandParameterIds::q).clip (std::pow (2.0, offsetDb / 6.0) * dragStartQ[i]));
        else
            writeBandParameter (processor, b, "gain",
                                (float) bandRange (BandParameterIds::gain).clip (dragStartGain[i] + offsetDb));
    }
}

void EqDisplay::mouseUp (const juce::MouseEvent& e)
{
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
        if (! dragStarted && plotArea.contains (pressPos) && ! e.mods.isCommandDown())
        {
            selection.clear();
            notifySelection();
        }
    }
    else
    {
        abandonNodeDrag();
        if (! dragStarted && onBandClicked)
        {
            refreshBands();
            onBandClicked (dragBand, getNodePosition (dragBand));
        }
    }
    dragBand = -1;
}

void EqDisplay::finishLasso (const juce::ModifierKeys& mods)
{
    refreshBands();
    if (! mods.isCommandDown())
        selection.clear();
    // Left and top edges count, right and bottom do not, whichever way the lasso was drawn.
    const auto area =
        juce::Rectangle<float>::leftTopRightBottom (std::min (pressPos.x, lassoEnd.x), std::min (pressPos.y, lassoEnd.y),
                                                    std::max (pressPos.x, lassoEnd.x), std::max (pressPos.y, lassoEnd.y));
    for (int b = 0; b < numBands; ++b)
        if (bands[(size_t) b].used && area.contains (getNodePosition (b)))
        {
            selection.selected[(size_t) b] = true;
            if (selection.primary < 0)
                selection.primary = b;
        }
    lassoActive = false;
    notifySelection();
    if (selection.primary >= 0 && onBandClicked)
        onBandClicked (selection.primary, getNodePosition (selection.primary));
}

void EqDisplay::finishDrawing()
{
    const auto plot = plotArea;
    const auto fit = fitBandsToDrawing (drawStroke, plot, displayRange());
    if (fit.replacesBands)
    {
        refreshBands();
        for (int b = 0; b < numBands; ++b)
            if (bands[(size_t) b].used)
            {
                processor.resetBand (b);
                writeBandParameter (processor, b, "used", 0.0f);
            }
        selection.clear();
        notifySelection();
        refreshBands();

        for (int n = 0; n < fit.numBands; ++n)
        {
            const int slot = findFreeBandSlot();
            if (slot < 0)
                break;
            const auto& setting = fit.bands[(size_t) n];
            processor.resetBand (slot);
            writeBandParameter (processor, slot, "used", 1.0f);
            writeBandParameter (processor, slot, "freq", (float) setting.freq);
            writeBandParameter (processor, slot, "gain", (float) setting.gain);
            writeBandParameter (processor, slot, "q", (float) setting.q);
            if (setting.time != 0.0)
                writeBandParameter (processor, slot, "time", (float) setting.time);
            nodeAge[(size_t) slot] = 0.0f;
            refreshBands();
        }
    }
    drawMode = false;
    drawStroke.clear();
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
    if (onDrawFinished)
        onDrawFinished();
}

//==============================================================================
void EqDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (drawMode)
        return;
    refreshBands();
    if (const int band = findNodeAt (e.position); band >= 0)
    {
        // A time move is the less visible change, so it is undone first.
        if (std::abs (bands[(size_t) band].time) > 0.01f)
            writeBandParameter (processor, band, "time", 0.0f);
        else
            writeBandParameter (processor, band, "gain", 0.0f);
        return;
    }
    const auto plot = plotArea;
    if (e.mods.isAltDown() || e.mods.isRightButtonDown() || ! plot.contains (e.position))
        return;
    if (const int slot = findFreeBandSlot(); slot >= 0)
        addBandAt (slot, vesk::xToFrequency (e.position.x, plot),
                   bandRange (BandParameterIds::gain).clip ((double) vesk::yToDb (e.position.y, plot, displayRange())));
}

void EqDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    refreshBands();
    const int band = findNodeAt (e.position);
    if (band < 0)
        return;
    const double dy = wheel.deltaY;
    const double sign = wheel.isReversed ? -1.0 : 1.0;
    const double factor = 1.0 + sign * 0.25 * dy;
    const int step = sign * dy > 0.0 ? 1 : -1;

    if (selection.selected[(size_t) band] && selection.count() > 1)
    {
        for (int b = 0; b < numBands; ++b)
            if (selection.selected[(size_t) b])
                applyWheelStep (b, step, factor);
    }
    else
    {
        applyWheelStep (band, step, factor);
    }
}

void EqDisplay::applyWheelStep (int band, int step, double factor)
{
    const auto& s = bands[(size_t) band];
    if (s.shape == BandShape::lowCut || s.shape == BandShape::highCut)
    {
        // One step through the nine slopes of a cut.
        const int k = std::clamp (std::clamp ((int) std::lround (s.aux2 * 8.0f), 0, 8) + step, 0, 8);
        writeBandParameter (processor, band, "aux2", (float) k / 8.0f);
        return;
    }
    writeBandParameter (processor, band, "q", (float) bandRange (BandParameterIds::q).clip ((double) s.q * factor));
}

bool EqDisplay::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool deleteKey = key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey;
    if (! deleteKey || mods.isShiftDown() || mods.isCtrlDown() || mods.isCommandDown() || mods.isAltDown())
        return false;
    deleteSelectedBands();
    return true;
}

void EqDisplay::deleteSelectedBands()
{
    for (int b = 0; b < numBands; ++b)
        if (selection.selected[(size_t) b])
        {
            processor.resetBand (b);
            writeBandParameter (processor, b, "used", 0.0f);
        }
    selection.clear();
    notifySelection();
}
} // namespace vesk
