#pragma once

#include "editor/eq/Selection.h"
#include "processor/BandSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace vesk
{
class VeskEQProcessor;

/** The interactive EQ curve: band nodes, live spectrum, lasso selection and draw-to-fit. It owns
    the band selection and reports changes to the content through its callbacks. */
class EqDisplay : public juce::Component
{
public:
    explicit EqDisplay (VeskEQProcessor&);
    ~EqDisplay() override;

    /** Fired with the display's selection whenever the display changed it. */
    std::function<void (const Selection&)> onSelectionChanged;
    /** Fired when a band node was clicked, with the band and the node's position. */
    std::function<void (int band, juce::Point<float> node)> onBandClicked;
    /** Fired when a drawn stroke was fitted and draw mode ended by itself. */
    std::function<void()> onDrawFinished;

    /** Turns draw mode on or off. */
    void setDrawMode (bool on);

    /** Where a band's node sits, relative to the display. */
    juce::Point<float> getNodePosition (int band) const;

    VeskEQProcessor& processor;
    Selection selection;
    /** The display's own copy of the band snapshots, refreshed by its timer. */
    std::array<BandSnapshot, numBands> bands {};
    bool drawMode = false;
    std::vector<juce::Point<float>> drawStroke;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqDisplay)
};
} // namespace vesk
