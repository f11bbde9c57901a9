#pragma once

#include "editor/eq/DisplayGeometry.h"
#include "editor/eq/DisplayLayers.h"
#include "editor/eq/DisplayPointer.h"
#include "editor/eq/DisplaySpectrum.h"
#include "editor/eq/Selection.h"
#include "processor/BandSnapshot.h"
#include "processor/dsp/ResponseModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace vesk
{
class VeskEQProcessor;

/** The interactive EQ curve: band nodes, live spectrum, lasso selection and draw-to-fit. It edits
    the band selection it is given (the editor's one), and shows it whoever changed it. */
class EqDisplay : public juce::Component, public juce::Timer, private SelectionModel::Listener
{
public:
    /** Edits and shows the shared selection; without one, a selection of its own. */
    explicit EqDisplay (VeskEQProcessor&, SelectionModel* sharedSelection = nullptr);
    ~EqDisplay() override;

    /** Fired when a band node was clicked, with the band and the node's position. */
    std::function<void (int band, juce::Point<float> node)> onBandClicked;
    /** Fired when a drawn stroke was fitted and draw mode ended by itself. */
    std::function<void()> onDrawFinished;

    /** Turns draw mode on or off. */
    void setDrawMode (bool on);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One frame: animates the nodes and the spectrum and repaints what of them moved. Runs while
        something moves, the pointer is over the display or the analyser hears a signal; a display
        fed by the editor model stops it then, and while it is not on screen. A display on its own
        (no model) also takes in the bands and the stored range here. */
    void timerCallback() override;

    /** How far up from its bottom edge a panel covers the display (the band strip), 0 for none:
        the frequency labels move up to stand above it. */
    void setBottomCover (int height);
    /** The top of the frequency labels' row, relative to the display. */
    int frequencyLabelTop() const noexcept;
    /** Shows the bands the editor model holds; repaints when any differs from those shown. From
        then on the model feeds the display, which stops reading the processor itself. */
    void showBands (const std::array<BandSnapshot, numBands>&);
    /** Takes in a changed "dispDb". */
    void followStoredRange();
    /** Starts the frame timer if it is not running: something may move. */
    void wake();

    /** Where a band's node sits, relative to the display, on the plot of the last paint. */
    juce::Point<float> getNodePosition (int band) const;

    // The display's axes, on the plot of the last paint and the current range.
    float frequencyToX (double frequency) const noexcept;
    double xToFrequency (float x) const noexcept;
    float dbToY (float db) const noexcept;
    float yToDb (float y) const noexcept;
    DisplayRange displayRange() const noexcept;

    /** Sets the range N (clamped to 6..30), the plot's dB span of ±1.5 N and the button text; with
        store, also "dispDb" in the state tree, which every open display follows. */
    void setDisplayRange (int n, bool store);
    /** The range menu: 6, 12 and 30 dB, the current one ticked. */
    juce::PopupMenu buildDisplayRangeMenu() const;
    void showDisplayRangeMenu();
    /** What a range-menu result does: a chosen N is set and stored, 0 (dismissed) does nothing. */
    void displayRangeChosen (int result);

    /** The summed response of the held band snapshots as a path: mode 0 bent by each band's
        effective time, mode 1 by the time it asked for. Returns whether any band bent it. */
    bool buildResponsePath (int mode, juce::Path& path) const;

    /** Takes a fresh snapshot of the 20 band slots. */
    void refreshBands();
    /** Drops the cached curves and band layer, so the next paint rebuilds them whatever the bands say. */
    void invalidateCurves() noexcept { layers.invalidateCurves(); }

    /** The live spectrum. */
    DisplaySpectrum& spectrum() noexcept { return liveSpectrum; }
    const DisplaySpectrum& spectrum() const noexcept { return liveSpectrum; }

    /** The plot inside the component, as of the last paint or resize. */
    juce::Rectangle<float> getPlotArea() const noexcept { return plotArea; }
    /** The display's own copy of the band snapshots, refreshed by its timer and by every paint. */
    const std::array<BandSnapshot, numBands>& getBands() const noexcept { return bands; }
    /** The selection model the display edits and shows. */
    SelectionModel& getSelectionModel() noexcept { return selections; }
    /** The selection as edited in place; edits reach the others when the display commits them. */
    Selection& getSelection() noexcept { return selection; }
    const Selection& getSelection() const noexcept { return selection; }
    juce::TextButton& getRangeButton() noexcept { return rangeButton; }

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

    /** The pointer and keyboard handling, and the pointer state the paint shows. */
    DisplayPointer& pointer() noexcept { return pointerControl; }
    const DisplayPointer& pointer() const noexcept { return pointerControl; }
    /** Leaves draw mode, dropping a stroke begun. */
    void leaveDrawMode() { pointerControl.leaveDrawMode(); }
    /** Sets how far a band node's pop-in animation has run: 0 starts it. */
    void setNodeAge (int band, float age) noexcept { nodeAge[(size_t) band] = age; }

private:
    VeskEQProcessor& processor;
    juce::Rectangle<float> plotArea;
    std::array<BandSnapshot, numBands> bands {};
    std::unique_ptr<SelectionModel> ownSelection;
    SelectionModel& selections;
    Selection& selection;
    std::array<float, numBands> nodeRadius;
    float bottomDb = -18.0f, topDb = 18.0f;
    int rangeDb = 12;
    juce::TextButton rangeButton;
    /** The nodes' pop animation's ages. */
    std::array<float, numBands> nodeAge {};

    void selectionChanged() override;

    DisplayPointer pointerControl { *this, processor };

    using CurveInputs = DisplayLayers::CurveInputs;
    using LayerInputs = DisplayLayers::LayerInputs;

    CurveInputs gatherCurveInputs (float accuracy) const;
    LayerInputs gatherLayerInputs (const juce::AffineTransform& toLayer) const;
    /** Ages the nodes' pop-in and eases their radii; true while any still moves. */
    bool stepNodeAnimation() noexcept;
    /** The frame interval: 30 frames a second where a frame costs enough that 60 would crowd the
        message thread (large windows), 60 otherwise. */
    int frameIntervalMs() const noexcept;

    /** What does not move: the window's fill at the corners, the background and the grid. */
    void paintBackdrop (juce::Graphics&) const;
    /** Copies the backdrop from its cached opaque image; false where the context's device transform
        cannot be known (nothing drawn). */
    bool paintCachedBackdrop (juce::Graphics&);
    void paintBackground (juce::Graphics&) const;
    void paintGrid (juce::Graphics&) const;
    /** Blits the band layer from its cached image; false where it is painted directly. */
    bool paintCachedBandLayer (juce::Graphics&);
    void paintBandLayer (juce::Graphics&) const;
    void paintCurves (juce::Graphics&) const;
    void paintPointerMarks (juce::Graphics&) const;
    void paintNodes (juce::Graphics&) const;
    void paintNode (juce::Graphics&, int band) const;
    /** A node's radius now, with its pop animation. */
    float nodeSizeNow (int band) const noexcept;
    void paintDrawOverlay (juce::Graphics&) const;

    DisplayLayers layers;
    DisplaySpectrum liveSpectrum { processor };
    int bottomCover = 0;
    static constexpr int frequencyLabelGap = 3, frequencyLabelHeight = 18;

    /** Wakes the frame timer on any pointer event over the display or its children. */
    struct PointerWaker : juce::MouseListener
    {
        explicit PointerWaker (EqDisplay& d) : display (d) {}
        void mouseEnter (const juce::MouseEvent&) override { display.wake(); }
        void mouseMove (const juce::MouseEvent&) override { display.wake(); }
        void mouseDown (const juce::MouseEvent&) override { display.wake(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { display.wake(); }
        EqDisplay& display;
    };
    PointerWaker pointerWaker { *this };
    bool fedByModel = false;
    bool bandsPending = false; // bands changed since the last frame
    double frameCostMs = 0.0; // what a paint of the display costs, its recent peak

    // What the pointer shows on the display, as last painted.
    struct PointerView
    {
        int hover = -1;
        bool addMarker = false, lasso = false, draw = false;
        juce::Point<float> addMarkerPos, lassoEnd;
        Selection selection;
        bool operator== (const PointerView& o) const noexcept
        {
            return hover == o.hover && addMarker == o.addMarker && lasso == o.lasso && draw == o.draw
                   && addMarkerPos == o.addMarkerPos && lassoEnd == o.lassoEnd && selection.primary == o.selection.primary
                   && selection.selected == o.selection.selected;
        }
    };
    PointerView pointerView() const noexcept;
    PointerView paintedPointerView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqDisplay)
};
} // namespace vesk
