#pragma once

#include "processor/BandSnapshot.h"
#include "processor/ParameterLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>
#include <vector>

namespace vesk
{
class EqDisplay;
class VeskEQProcessor;

/** What the mouse and the keyboard do on the EQ display, and the pointer state its paint shows:
    hover and the add marker, adding bands, selecting (alone, with Ctrl, by lasso), dragging nodes in
    frequency and gain or in time, the wheel, Alt to switch a band, double-click resets, deleting and
    draw mode. It reads the display's band copy and plot, and writes the bands' parameters. */
class DisplayPointer
{
public:
    DisplayPointer (EqDisplay&, VeskEQProcessor&);

    void mouseMove (const juce::MouseEvent&);
    void mouseExit (const juce::MouseEvent&);
    void mouseDown (const juce::MouseEvent&);
    void mouseDrag (const juce::MouseEvent&);
    void mouseUp (const juce::MouseEvent&);
    void mouseDoubleClick (const juce::MouseEvent&);
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&);
    bool keyPressed (const juce::KeyPress&);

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

    /** Turns draw mode on or off; off drops a stroke begun. */
    void setDrawMode (bool on);
    void leaveDrawMode();
    bool isDrawing() const noexcept { return drawMode; }
    /** The stroke drawn so far in draw mode. */
    const std::vector<juce::Point<float>>& drawnStroke() const noexcept { return drawStroke; }

    // What the paint shows of the pointer: the hovered node, the add marker, the pressed band (-1
    // for none) and the lasso from the press to its end.
    int hoveredBand() const noexcept { return hoverBand; }
    bool showsAddMarker() const noexcept { return addMarkerVisible; }
    juce::Point<float> addMarkerPosition() const noexcept { return addMarkerPos; }
    int pressedBand() const noexcept { return dragBand; }
    bool showsLasso() const noexcept { return lassoActive; }
    juce::Point<float> lassoStart() const noexcept { return pressPos; }
    juce::Point<float> lassoEndPosition() const noexcept { return lassoEnd; }

    /** Shows these marks as a pointer would leave them, without its events. */
    void showHover (int band) noexcept { hoverBand = band; }
    void showLasso (bool on, juce::Point<float> from = {}, juce::Point<float> to = {}) noexcept;
    void showAddMarker (bool on, juce::Point<float> position = {}) noexcept;
    void showStroke (std::vector<juce::Point<float>> points) { drawStroke = std::move (points); }

private:
    bool nearCurve (juce::Point<float> position, float& curveY) const;
    void addBandAt (int slot, double frequency, double gainDb);
    void beginNodeDrag (int reference);
    void dragNodes (juce::Point<float> position);
    void finishLasso (const juce::ModifierKeys&);
    void finishDrawing();
    void notifySelection();

    EqDisplay& display;
    VeskEQProcessor& processor;

    bool drawMode = false;
    std::vector<juce::Point<float>> drawStroke;

    int hoverBand = -1;
    bool addMarkerVisible = false;
    juce::Point<float> addMarkerPos;
    int dragBand = -1;
    bool lassoActive = false;
    juce::Point<float> pressPos, lassoEnd;
    bool timeDrag = false;
    bool dragStarted = false;

    std::array<BandSnapshot, numBands> pressBands {}; // the drag works on the snapshot of its press
    std::array<bool, numBands> dragSet {}; // bands moved by this press, with start values
    std::array<bool, numBands> gestureOpen {}; // bands whose change gestures this press began
    bool gesturesOnTime = false;
    bool dragFlagRaised = false;
    bool pressFinished = false; // the press did all it does (toggled a band, dropped it from the selection)
    std::array<double, numBands> dragStartFreq {}, dragStartGain {}, dragStartTime {}, dragStartQ {};

    JUCE_DECLARE_NON_COPYABLE (DisplayPointer)
};
} // namespace vesk
