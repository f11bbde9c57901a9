#pragma once

#include "editor/eq/DisplayGeometry.h"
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

    //==============================================================================
    // Mouse and keyboard: adding, selecting, dragging, wheeling and deleting bands.
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** The used band whose node is nearest to a point and closer than 24 px; the lower slot wins a
        tie; -1 for none. Reads the display's band copy. */
    int findNodeAt (juce::Point<float> position) const;
    /** The first slot not in use, -1 when all twenty are. */
    int findFreeBandSlot() const;
    /** One wheel step on a band: a cut band's slope by one step, any other band's Q by the factor. */
    void applyWheelStep (int band, int step, double factor);
    /** Returns every selected band to its defaults, frees its slot and clears the selection. */
    void deleteSelectedBands();
    /** Closes what a node drag left open when its release never comes: the change gestures it
        began and the processor's drag flag. */
    void abandonNodeDrag();

    bool timeDrag = false;
    bool dragStarted = false;
    // Pointer state the interaction keeps and the paint reads: the hovered node, the add marker,
    // the pop animation's ages, the pressed band (-1 for none) and the lasso.
    int hoverBand = -1;
    bool addMarkerVisible = false;
    juce::Point<float> addMarkerPos;
    std::array<float, numBands> nodeAge {};
    int dragBand = -1;
    bool lassoActive = false;
    juce::Point<float> pressPos, lassoEnd;

private:
    //==============================================================================
    // Interaction state and helpers.
    juce::Rectangle<float> interactionPlot() const noexcept;
    DisplayRange interactionRange() const;
    juce::Point<float> nodePositionOf (int band) const;
    void refreshBandCopy();
    bool nearCurve (juce::Point<float> position, float& curveY) const;
    void addBandAt (int slot, double frequency, double gainDb);
    void beginNodeDrag (int reference);
    void dragNodes (juce::Point<float> position);
    void finishLasso (const juce::ModifierKeys&);
    void finishDrawing();
    void notifySelection();

    std::array<BandSnapshot, numBands> pressBands {}; // the drag works on the snapshot of its press
    std::array<bool, numBands> dragSet {};     // bands moved by this press, with start values
    std::array<bool, numBands> gestureOpen {}; // bands whose change gestures this press began
    bool gesturesOnTime = false;
    bool dragFlagRaised = false;
    bool pressFinished = false; // the press did all it does (toggled a band, dropped it from the selection)
    std::array<double, numBands> dragStartFreq {}, dragStartGain {}, dragStartTime {}, dragStartQ {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqDisplay)
};
} // namespace vesk
