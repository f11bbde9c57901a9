#include "editor/eq/EqDisplay.h"

#include "processor/EditorStateProperties.h"
#include "editor/StyleProperties.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
constexpr int timerIntervalMs = 16;
constexpr float restingRadius = 6.9f;
constexpr float focusedRadius = 10.8f; // selected or hovered
constexpr float settledAge = 10.0f;
constexpr int defaultRangeDb = 12;
constexpr int rangeMenuChoices[] = { 6, 12, 30 };
} // namespace

EqDisplay::EqDisplay (VeskEQProcessor& p) : processor (p)
{
    nodeAge.fill (settledAge);
    nodeRadius.fill (restingRadius);
    spectrumDb.fill (-100.0f);

    setOpaque (false);
    setWantsKeyboardFocus (true);

    rangeButton.getProperties().set (StyleProperties::menu, true);
    rangeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    rangeButton.setTooltip ("Display gain range");
    rangeButton.onClick = [this] { showDisplayRangeMenu(); };
    addAndMakeVisible (rangeButton);

    refreshBands();
    setDisplayRange ((int) EditorStateProperties::read (processor, EditorStateProperties::dispDb, defaultRangeDb), false);
    startTimer (timerIntervalMs);
}

EqDisplay::~EqDisplay()
{
    stopTimer();
    abandonNodeDrag();
}

void EqDisplay::setDrawMode (bool on)
{
    drawMode = on;
}

void EqDisplay::resized()
{
    rangeButton.setBounds (3, 2, 54, 16);
    // Paint refreshes the plot too; taking it here as well means a display that was placed but not
    // painted yet already reports its nodes where they will be drawn.
    plotArea = plotAreaFor (getWidth(), getHeight());
}

void EqDisplay::setBottomCover (int height)
{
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
    return std::min (underPlot, getHeight() - bottomCover - frequencyLabelGap - frequencyLabelHeight);
}

void EqDisplay::refreshBands()
{
    processor.getBandSnapshots (bands);
}

void EqDisplay::setDisplayRange (int n, bool store)
{
    const auto range = makeDisplayRange (n);
    rangeDb = range.rangeDb;
    topDb = range.topDb;
    bottomDb = range.bottomDb;
    rangeButton.setButtonText (juce::String (rangeDb) + " dB");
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
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&rangeButton),
                        [safe = juce::Component::SafePointer<EqDisplay> (this)] (int result) {
                            if (safe != nullptr)
                                safe->displayRangeChosen (result);
                        });
}

void EqDisplay::displayRangeChosen (int result)
{
    if (result > 0)
        setDisplayRange (result, true);
}

double EqDisplay::repaintChecksum() const noexcept
{
    double sum = 31.0 * selection.count() + 7.0 * hoverBand + 0.001 * processor.analyserWritePos.load()
               + 13.0 * selection.primary + (drawMode ? 997.0 : 0.0) + (addMarkerVisible ? 499.0 : 0.0)
               + (lassoActive ? 251.0 : 0.0) + 0.71 * addMarkerPos.x + 0.37 * addMarkerPos.y + 0.11 * lassoEnd.x
               + 0.05 * lassoEnd.y;
    for (int b = 0; b < numBands; ++b)
    {
        const auto& s = bands[(size_t) b];
        if (! s.used)
            continue;
        sum += 7.7 * s.gain + 1.0009 * s.freq + 17.3 * s.q + 3.1 * s.effectiveTime + 0.013 * s.drawnFreq
             + 41.0 * s.runawayLevel + (s.on ? 5.0 : 0.0) + 61.0 * s.shape + 0.37 * b;
    }
    return sum;
}

void EqDisplay::timerCallback()
{
    // A stored range outside 6..30 shows clamped; comparing the clamped value keeps such a range
    // from resetting (and repainting) the display on every tick.
    const int stored = (int) EditorStateProperties::read (processor, EditorStateProperties::dispDb, defaultRangeDb);
    if (makeDisplayRange (stored).rangeDb != rangeDb)
        setDisplayRange (stored, false);

    bool animating = false;
    for (int b = 0; b < numBands; ++b)
    {
        auto& age = nodeAge[(size_t) b];
        if (age < settledAge)
        {
            age = std::min (age + 1.0f / 60.0f, settledAge);
            animating = true;
        }
        const bool focused = selection.selected[(size_t) b] || hoverBand == b;
        const float distance = (focused ? focusedRadius : restingRadius) - nodeRadius[(size_t) b];
        nodeRadius[(size_t) b] += 0.45f * distance;
        animating = animating || std::abs (distance) > 0.02f;
    }

    const int ringPos = processor.analyserWritePos.load();
    if (ringPos != lastRingPos)
    {
        lastRingPos = ringPos;
        spectrumHoldTicks = spectrumHoldLength;
    }
    if (spectrumHoldTicks > 0)
    {
        --spectrumHoldTicks;
        animating = true;
    }

    refreshBands();
    const double checksum = repaintChecksum();
    if (! animating && checksum == lastChecksum)
        return;
    lastChecksum = checksum;
    updateSpectrum();
    repaint();
}
} // namespace vesk
