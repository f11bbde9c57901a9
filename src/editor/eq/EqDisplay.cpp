/*
 * Runs the display's lifecycle, input routing and frame pacing. The constructor binds the
 * selection, either shared or owned, and starts the frame timer. Every mouse and key event goes to
 * pointerControl. Each timer tick steps the node animation and the spectrum hold, then takes in
 * band changes. Those changes arrive from showBands through bandsPending, or by polling the
 * processor when no model feeds the display. The tick then compares the pointer view with the one
 * last painted and chooses a full repaint, a spectrum-only partial repaint or none. A model-fed
 * display stops its timer when idle or off screen, and wake() restarts it.
 */
#include "editor/eq/EqDisplay.h"

#include "editor/eq/ShownChanges.h"
#include "processor/EditorStateProperties.h"
#include "editor/look/PanelGeometry.h"
#include "editor/look/StyleProperties.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk
{
namespace
{
// 16 ms gives about 60 frames a second, and 33 ms gives about 30.
constexpr int timerIntervalMs = 16;
constexpr int largeFrameIntervalMs = 33;
constexpr double costlyFrameMs = 2.0; // a display dearer than this to paint runs at 30 frames a second
constexpr float restingRadius = 6.9f;
constexpr float focusedRadius = 10.8f; // selected or hovered
// A node at this age has finished its pop-in; stepNodeAnimation raises ages by 1/60 per frame
// until they reach it.
constexpr float settledAge = 10.0f;
constexpr int defaultRangeDb = 12;
// These values double as the menu item ids, so the 0 of a dismissed menu never matches one.
constexpr int rangeMenuChoices[] = { 6, 12, 30 };
} // namespace

// This relies on the header declaring ownSelection before selections and selections before
// selection, so the reference binds to an object that already exists.
EqDisplay::EqDisplay (VeskEQProcessor& p, SelectionModel* sharedSelection)
    : processor (p), ownSelection (sharedSelection == nullptr ? std::make_unique<SelectionModel>() : nullptr),
      selections (sharedSelection != nullptr ? *sharedSelection : *ownSelection), selection (selections.edit())
{
    selections.addListener (this);
    // Every node starts settled at its resting radius, so opening the display pops nothing.
    nodeAge.fill (settledAge);
    nodeRadius.fill (restingRadius);

    // Opaque: the content need not paint under it at every frame.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    // Passing true also catches events over child components such as the range button, so hovering
    // them wakes the timer as well.
    addMouseListener (&pointerWaker, true);

    rangeButton.getProperties().set (StyleProperties::menu, true);
    rangeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    rangeButton.setTooltip ("Display gain range");
    rangeButton.onClick = [this] { showDisplayRangeMenu(); };
    addAndMakeVisible (rangeButton);

    refreshBands();
    // The stored range is only read here (store false), so opening a display never writes state.
    setDisplayRange ((int) EditorStateProperties::read (processor, EditorStateProperties::dispDb, defaultRangeDb), false);
    startTimer (timerIntervalMs);
}

EqDisplay::~EqDisplay()
{
    selections.removeListener (this);
    removeMouseListener (&pointerWaker);
    stopTimer();
    // Any node drag still in progress is dropped before the members it uses are destroyed.
    pointerControl.abandonNodeDrag();
}

void EqDisplay::setDrawMode (bool on)
{
    pointerControl.setDrawMode (on);
}

void EqDisplay::selectionChanged()
{
    // Whoever changed it, the next frame shows the nodes and bumps it marks.
    wake();
}

void EqDisplay::mouseMove (const juce::MouseEvent& e)
{
    pointerControl.mouseMove (e);
}

void EqDisplay::mouseExit (const juce::MouseEvent& e)
{
    pointerControl.mouseExit (e);
}

void EqDisplay::mouseDown (const juce::MouseEvent& e)
{
    pointerControl.mouseDown (e);
}

void EqDisplay::mouseDrag (const juce::MouseEvent& e)
{
    pointerControl.mouseDrag (e);
}

void EqDisplay::mouseUp (const juce::MouseEvent& e)
{
    pointerControl.mouseUp (e);
}

void EqDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    pointerControl.mouseDoubleClick (e);
}

void EqDisplay::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    pointerControl.mouseWheelMove (e, wheel);
}

bool EqDisplay::keyPressed (const juce::KeyPress& key)
{
    return pointerControl.keyPressed (key);
}

void EqDisplay::resized()
{
    rangeButton.setBounds (geometry::display::rangeButton);
    // Paint refreshes the plot too; taking it here as well means a display that was placed but not
    // painted yet already reports its nodes where they will be drawn.
    plotArea = plotAreaFor (getWidth(), getHeight());
    // The new plot goes to the spectrum's change tracking, as each full repaint in timerCallback
    // does.
    liveSpectrum.markPainted (plotArea);
}

void EqDisplay::setBottomCover (int height)
{
    // A negative height counts as no cover, and an unchanged height skips the repaint.
    height = std::max (height, 0);
    if (height == bottomCover)
        return;
    bottomCover = height;
    repaint();
}

int EqDisplay::frequencyLabelTop() const noexcept
{
    const int underPlot = (int) plotAreaFor (getWidth(), getHeight()).getBottom() + frequencyLabelGap;
    if (bottomCover <= 0)
        return underPlot;
    // For example, with height 300 and a plot bottom of 270, underPlot is 273; a 40 px cover gives
    // 300 − 40 − 3 − 18 = 239, so the labels rise to 239.
    return std::min (underPlot, getHeight() - bottomCover - frequencyLabelGap - frequencyLabelHeight);
}

void EqDisplay::refreshBands()
{
    processor.getBandSnapshots (bands);
}

void EqDisplay::setDisplayRange (int n, bool store)
{
    // makeDisplayRange clamps n, so rangeDb may differ from the n passed in.
    const auto range = makeDisplayRange (n);
    rangeDb = range.rangeDb;
    topDb = range.topDb;
    bottomDb = range.bottomDb;
    rangeButton.setButtonText (juce::String (rangeDb) + " dB");
    // Only a user choice writes to the state tree; followStoredRange passes false, so a display
    // following the state never writes it back.
    if (store)
        EditorStateProperties::write (processor, EditorStateProperties::dispDb, rangeDb);
    repaint();
}

DisplayRange EqDisplay::displayRange() const noexcept
{
    return { rangeDb, bottomDb, topDb };
}

juce::PopupMenu EqDisplay::buildDisplayRangeMenu() const
{
    juce::PopupMenu menu;
    for (const int n : rangeMenuChoices)
        menu.addItem (n, "+/- " + juce::String (n) + " dB", true, n == rangeDb);
    return menu;
}

void EqDisplay::showDisplayRangeMenu()
{
    auto menu = buildDisplayRangeMenu();
    menu.setLookAndFeel (&getLookAndFeel());
    // The menu is asynchronous; the SafePointer lets a display deleted while the menu is open
    // ignore the result.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&rangeButton),
                        [safe = juce::Component::SafePointer<EqDisplay> (this)] (int result)
                        {
        if (safe != nullptr)
            safe->displayRangeChosen (result);
    });
}

void EqDisplay::displayRangeChosen (int result)
{
    if (result > 0)
        setDisplayRange (result, true);
}

EqDisplay::PointerView EqDisplay::pointerView() const noexcept
{
    PointerView v;
    v.hover = pointerControl.hoveredBand();
    v.addMarker = pointerControl.showsAddMarker();
    v.lasso = pointerControl.showsLasso();
    v.draw = pointerControl.isDrawing();
    // Positions that are not shown are zeroed, so stale coordinates never make two views differ.
    v.addMarkerPos = pointerControl.showsAddMarker() ? pointerControl.addMarkerPosition() : juce::Point<float>();
    v.lassoEnd = pointerControl.showsLasso() ? pointerControl.lassoEndPosition() : juce::Point<float>();
    v.selection = selection;
    return v;
}

void EqDisplay::followStoredRange()
{
    // A stored range outside 6..30 shows clamped; comparing the clamped value keeps such a range
    // from resetting (and repainting) the display every time.
    const int stored = (int) EditorStateProperties::read (processor, EditorStateProperties::dispDb, defaultRangeDb);
    // For example, a stored 40 clamps to 30; with rangeDb already 30, nothing is reset.
    if (makeDisplayRange (stored).rangeDb != rangeDb)
        setDisplayRange (stored, false);
}

void EqDisplay::showBands (const std::array<BandSnapshot, numBands>& shown)
{
    fedByModel = true;
    bool changed = false;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        // A band that leaves use has its pop-in ended, so a half-run age does not carry over.
        if (! shown[b].used && bands[b].used)
            nodeAge[b] = settledAge;
        changed = changed || ! sameShownBand (shown[b], bands[b]);
    }
    if (! changed)
        return;
    bands = shown;
    // While frames run, the next one shows the change together with whatever else moved.
    if (isTimerRunning())
    {
        bandsPending = true;
        return;
    }
    // With the timer stopped, the display repaints now and restarts frames so focus easing and the
    // spectrum can move.
    repaint();
    wake();
}

void EqDisplay::wake()
{
    if (! isTimerRunning())
        startTimer (frameIntervalMs());
}

int EqDisplay::frameIntervalMs() const noexcept
{
    // frameCostMs is a decaying peak kept by paint(), so one cheap frame does not switch straight
    // back to 60 frames a second.
    return frameCostMs > costlyFrameMs ? largeFrameIntervalMs : timerIntervalMs;
}

bool EqDisplay::stepNodeAnimation() noexcept
{
    bool animating = false;
    for (int b = 0; b < numBands; ++b)
    {
        auto& age = nodeAge[(size_t) b];
        if (age < settledAge)
        {
            age = std::min (age + 1.0f / 60.0f, settledAge);
            animating = true;
        }
        const bool focused = selection.selected[(size_t) b] || pointerControl.hoveredBand() == b;
        const float distance = (focused ? focusedRadius : restingRadius) - nodeRadius[(size_t) b];
        // Each frame closes 45% of the remaining gap; going from 6.9 to 10.8, the first step adds
        // 1.755 px, and the motion ends once the gap is within 0.02.
        nodeRadius[(size_t) b] += 0.45f * distance;
        animating = animating || std::abs (distance) > 0.02f;
    }
    return animating;
}

void EqDisplay::timerCallback()
{
    // An off-screen model-fed display stops here; a display without a model keeps ticking, because
    // it must poll the processor.
    if (fedByModel && ! isShowing())
    {
        // Not on screen: nothing to draw. The model's catch-up when it shows again wakes it.
        stopTimer();
        return;
    }
    if (! fedByModel)
        followStoredRange();

    const bool animating = stepNodeAnimation();
    const bool spectrumFalling = liveSpectrum.stepHold();

    // Reads the flag set by showBands and clears it in the same step.
    bool bandsMoved = std::exchange (bandsPending, false);
    if (! fedByModel)
    {
        // Without a model, the display polls the processor and notices any shown difference
        // itself.
        std::array<BandSnapshot, numBands> fresh;
        processor.getBandSnapshots (fresh);
        for (size_t b = 0; b < (size_t) numBands; ++b)
            bandsMoved = bandsMoved || ! sameShownBand (fresh[b], bands[b]);
        bands = fresh;
    }

    const auto pointer = pointerView();
    // Any change in hover, markers, lasso, draw mode or selection since the last frame forces a
    // full repaint.
    const bool pointerMoved = ! (pointer == paintedPointerView);
    paintedPointerView = pointer;

    if (animating || bandsMoved || pointerMoved)
    {
        // Everything is repainted, so the spectrum only needs updating and its change tracking
        // reset to this plot.
        if (spectrumFalling)
            liveSpectrum.update();
        liveSpectrum.markPainted (plotArea);
        repaint();
    }
    else if (spectrumFalling)
    {
        // Only the spectrum moves: where its outline moved is all that changes.
        liveSpectrum.update();
        // Only the area the spectrum outline changed is repainted, which keeps frames cheap when
        // nothing else moves.
        const auto area = liveSpectrum.takeChange (plotArea);
        if (! area.isEmpty())
            repaint (area);
    }

    // A model-fed display stops once idle and not under the pointer; otherwise the interval is
    // reset whenever the paint cost has moved it between 16 and 33 ms.
    if (fedByModel && ! animating && ! spectrumFalling && ! isMouseOverOrDragging (true))
        stopTimer();
    else if (getTimerInterval() != frameIntervalMs())
        startTimer (frameIntervalMs());
}
} // namespace vesk
