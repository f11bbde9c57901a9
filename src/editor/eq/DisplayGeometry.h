#pragma once

#include "processor/BandSnapshot.h"
#include "processor/dsp/ResponseModel.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace vesk
{
/** The EQ display's gain span: the range N the user picks (6..30 dB) and the dB shown at the
    plot's bottom and top edges, which leave half of N as headroom on either side. */
struct DisplayRange
{
    int rangeDb = 12;
    float bottomDb = -18.0f;
    float topDb = 18.0f;
};

/** The display range for a stored or chosen N; values outside 6..30 are clamped. */
DisplayRange makeDisplayRange (int n) noexcept;

/** The plot inside a display of the given size: a margin of 39 px left and right for the dB
    labels, 21 px on top, 63 px below for the frequency labels. Never negative. */
juce::Rectangle<float> plotAreaFor (int width, int height) noexcept;

/** The frequency at a fraction t (0..1) along the axis. */
double axisFrequency (double t) noexcept;

/** The frequency axis spans 20 Hz to 20 kHz, logarithmically. */
float frequencyToX (double frequency, const juce::Rectangle<float>& plot) noexcept;

/** Inverse of frequencyToX, held to 20 Hz .. 20 kHz; an empty plot reads 20 Hz. */
double xToFrequency (float x, const juce::Rectangle<float>& plot) noexcept;

/** Gain to y and back; neither clamps to the plot. */
float dbToY (float db, const juce::Rectangle<float>& plot, const DisplayRange& range) noexcept;
float yToDb (float y, const juce::Rectangle<float>& plot, const DisplayRange& range) noexcept;

/** How far a band's time move shows sideways, in pixels: a full move at range 5 is 105 px, larger
    ranges reach a little further so that they still look larger. Negative times shift left. */
float veskShiftPixels (float time, float range) noexcept;

/** Where a band's node is drawn, from its raw frequency, gain and time (not the modulated ones):
    shifted by its time move, lifted a little by the shift, and kept 10 px inside the plot so a node
    is never cut by the edge. */
juce::Point<float> getNodePosition (const BandSnapshot& band, const juce::Rectangle<float>& plot,
                                    const DisplayRange& range) noexcept;

/** The shift a curve is bent by for one band's time: none below 0.05 so that a band at rest leaves
    the curve untouched. */
float curveShiftPixels (float time, float range) noexcept;

/** How much of the bend a curve point at index i of 0..last takes: nothing at the ends, all of it
    from 6 % of the way in, so the curve stays anchored at 20 Hz and 20 kHz. */
float curveBendTaper (int i, int last) noexcept;

/** A curve point moved by one band's bend: right by b^1.6 times the shift and up by 0.12 |shift| b³,
    with b the band's shape magnitude there (held to 1), so the band's body moves and its skirts do not. */
juce::Point<float> bendCurvePoint (juce::Point<float> point, double shape, float shiftPixels) noexcept;

inline constexpr int summedCurveSize = 513;
inline constexpr int bandCurveSize = 257;

/** Whether two bands draw the same response (their time is not part of it). */
bool sameResponse (const ResponseBand& a, const ResponseBand& b) noexcept;

/** Each band's response and shape at the summed curve's 513 frequencies, kept between frames and
    worked out again only for the bands whose terms changed: while one band of many moves, the summed
    curve costs one band's evaluation. */
class SummedCurveColumns
{
public:
    /** Brings the columns up to date with `count` bands. */
    void update (const ResponseBand* bands, int count);

    /** The summed response as 513 points from 20 Hz to 20 kHz, not clamped; every band with a
        non-zero shift in `shiftPixels` (one per band of the last update, see curveShiftPixels) bends
        it. Returns whether any band did. */
    bool buildPoints (const float* shiftPixels, const juce::Rectangle<float>& plot, const DisplayRange& range,
                      std::array<juce::Point<float>, summedCurveSize>& points) const noexcept;

private:
    struct Column
    {
        ResponseBand band;
        bool valid = false;
        std::array<double, summedCurveSize> db {}, shape {};
    };
    std::vector<Column> columns;
};

/** The summed response of `count` bands, as SummedCurveColumns::buildPoints draws it. */
bool buildResponsePoints (const ResponseBand* bands, const float* shiftPixels, int count, const juce::Rectangle<float>& plot,
                          const DisplayRange& range, std::array<juce::Point<float>, summedCurveSize>& points);

/** One band's own response as 257 points, optionally clamped into the plot vertically and bent by
    the band's shift (0 for none). */
void buildBandCurvePoints (const ResponseBand& band, float shiftPixels, bool clampToPlot, const juce::Rectangle<float>& plot,
                           const DisplayRange& range, std::array<juce::Point<float>, bandCurveSize>& points) noexcept;

/** Frequencies of the vertical grid lines. */
inline constexpr std::array<double, 8> gridFrequencies { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 };

/** A coordinate snapped down onto the physical pixel grid of a context with the given scale (at
    least 0.5), so that one-pixel grid lines stay crisp at every window size. */
float snapToPhysicalPixel (float coordinate, float physicalScale) noexcept;
} // namespace vesk
