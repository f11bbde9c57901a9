#pragma once

#include "editor/modulation/CurveMath.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
class VeskEQProcessor;

/** The plot of a curve editor of size (width, height): (12, 32) with a 12 px margin at the sides
    and 12 px at the bottom. */
juce::Rectangle<float> curvePlotArea (int width, int height);

/** Where a curve point is drawn in a plot: x to the right, y upwards. */
juce::Point<float> curvePointToPixel (juce::Rectangle<float> plot, const CurvePoint& point);

/** The curve position (x, y, each 0..1) under a pixel of a plot; with snap, x goes to the nearest
    1/16 and y to the nearest 1/8. */
juce::Point<float> curvePixelToValue (juce::Rectangle<float> plot, juce::Point<float> pixel, bool snap);

/** The floating editor of a Grand LFO's custom curve: points joined by segments, each bent by the
    curvature of its start point. Every edit samples the curve into the LFO's table, switches the
    LFO to Custom and stores the points as text in the LFO's record. Showing a curve writes
    nothing: the LFO changes only when the user edits. */
class CurveEditor : public juce::Component, private juce::Timer
{
public:
    explicit CurveEditor (VeskEQProcessor&);
    ~CurveEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    /** Repaints for the playhead, and shows the LFO anew when something else changed its curve. */
    void timerCallback() override;

    /** Chooses the LFO whose curve is edited and loads its points. */
    void setLfoIndex (int lfo);
    /** Shows what the LFO plays without writing anything to it: its own points while its wave is
        Custom, else the curve of its standard wave. */
    void showLfo (int lfo);
    /** Reads the selected LFO's points text into the working copy. */
    void loadPoints();
    /** Samples the curve into the LFO's table, switches it to Custom and stores the points, in one save. */
    void applyToProcessor();

    juce::Rectangle<float> plotArea() const { return curvePlotArea (getWidth(), getHeight()); }
    /** The first point drawn less than 11 px away, or -1. */
    int findPointAt (juce::Point<float> position) const;
    /** The segment (its start point) whose line passes within 14 px vertically, or -1. */
    int findSegmentAt (juce::Point<float> position) const;

    std::function<void()> onClose;
    VeskEQProcessor& processor;
    int lfoIndex = 0;
    CurvePoints points;
    bool snapToGrid = true;
    juce::TextButton closeButton { "x" }, snapButton { "SNAP" };

private:
    void forgetDrag();

    int draggedPoint = -1;
    int draggedSegment = -1;
    float curvatureAtPress = 0.0f;
    juce::Point<float> pressPosition;
    /** The LFO's points text and wave as last read or written here; anything else in the LFO's
        record was put there behind the editor (a preset, a state restore, the wave combo) and is
        shown on the next tick. */
    juce::String knownPointsText;
    int knownWave = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditor)
};
} // namespace vesk
