/*
 * Maps frequency and decibels to plot pixels and back, places band nodes moved sideways by their
 * vesk time, and builds the summed and per-band curve polylines. The x axis is logarithmic from 20
 * Hz to 20 kHz, and the dB range is symmetric. SummedCurveColumns caches each band's per-point dB
 * and shape response. update must run before buildPoints, and it recomputes a column only when
 * that band's response fields change.
 */
#include "editor/eq/DisplayGeometry.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
constexpr double lowestHz = 20.0;
// The axis is 20 × 1000^t: t = 0 gives 20 Hz, t = 1 gives 20 kHz, and t = 0.5 gives about 632 Hz.
constexpr double decades = 1000.0; // 20 Hz .. 20 kHz
constexpr float nodeInset = 10.0f;
constexpr float liftPerShift = 0.12f; // a time-moved node or curve rises by this much of its shift

/** The frequencies of a curve of `size` points, evenly along the log axis. */
template <size_t size>
std::array<double, size> axisFrequencies() noexcept
{
    // Point 0 sits at 20 Hz and the last point at 20 kHz, evenly spaced in t.
    std::array<double, size> f {};
    for (size_t i = 0; i < size; ++i)
        f[i] = axisFrequency ((double) i / (double) (size - 1));
    return f;
}
} // namespace

double axisFrequency (double t) noexcept
{
    return lowestHz * std::pow (decades, t);
}

DisplayRange makeDisplayRange (int n) noexcept
{
    // The range is clamped first: n = 12 gives ±18 dB, and n = 40 is treated as 30, giving ±45 dB.
    const int clamped = std::clamp (n, 6, 30);
    return { clamped, -1.5f * (float) clamped, 1.5f * (float) clamped };
}

juce::Rectangle<float> plotAreaFor (int width, int height) noexcept
{
    // The margins are 39 px left and right, 21 px on top and 42 px below; the plot never gets a
    // negative size.
    const int w = std::max (width - 78, 0);
    const int h = std::max (std::max (height - 42, 0) - 21, 0);
    return { 39.0f, 21.0f, (float) w, (float) h };
}

float frequencyToX (double frequency, const juce::Rectangle<float>& plot) noexcept
{
    // Unlike xToFrequency this does not clamp, so frequencies beyond 20 Hz to 20 kHz land outside
    // the plot.
    return plot.getX() + (float) ((double) plot.getWidth() * std::log (frequency / lowestHz) / std::log (decades));
}

double xToFrequency (float x, const juce::Rectangle<float>& plot) noexcept
{
    // A zero-width plot maps every x to 20 Hz.
    const double t = plot.getWidth() > 0.0f ? std::clamp ((double) (x - plot.getX()) / plot.getWidth(), 0.0, 1.0) : 0.0;
    return axisFrequency (t);
}

float dbToY (float db, const juce::Rectangle<float>& plot, const DisplayRange& range) noexcept
{
    // topDb sits at the plot's top edge and bottomDb at its bottom; with ±18 dB, 0 dB falls at
    // mid-height.
    return plot.getY() + plot.getHeight() * (range.topDb - db) / (range.topDb - range.bottomDb);
}

float yToDb (float y, const juce::Rectangle<float>& plot, const DisplayRange& range) noexcept
{
    return range.topDb - (y - plot.getY()) / plot.getHeight() * (range.topDb - range.bottomDb);
}

float veskShiftPixels (float time, float range) noexcept
{
    // A range of zero or less counts as 5. Reach grows with the log of r/5: r = 50 gives 1.28, so
    // time = r moves 1.28 × 105 ≈ 134 px, and r = 5 moves 105 px.
    const float r = range <= 0.0f ? 5.0f : range;
    const float reach = 1.0f + 0.28f * std::log10 (std::max (r / 5.0f, 1.0f));
    return reach * std::clamp (time / r, -1.0f, 1.0f) * 105.0f;
}

juce::Point<float> getNodePosition (const BandSnapshot& band, const juce::Rectangle<float>& plot,
                                    const DisplayRange& range) noexcept
{
    // The node moves right by the shift and rises by 0.12 of its size, whichever way it moves.
    const float s = veskShiftPixels (band.time, band.rangeValue);
    const float x = frequencyToX (band.freq, plot) + s;
    const float y = dbToY (band.gain, plot, range) - liftPerShift * std::abs (s);
    // std::clamp needs lo <= hi; a plot narrower than the inset pins the node to its left/top inset.
    return { std::max (plot.getX() + nodeInset, std::min (x, plot.getRight() - nodeInset)),
             std::max (plot.getY() + nodeInset, std::min (y, plot.getBottom() - nodeInset)) };
}

float curveShiftPixels (float time, float range) noexcept
{
    // A time under 0.05 in size leaves the curve unbent, although the node still moves.
    return std::abs (time) >= 0.05f ? veskShiftPixels (time, range) : 0.0f;
}

float curveBendTaper (int i, int last) noexcept
{
    // The bend rises from 0 at either end to full strength 6% of the points in: with last = 200 it
    // is full from i = 12, which keeps the curve's ends in place.
    return std::clamp ((float) std::min (i, last - i) / (0.06f * (float) last), 0.0f, 1.0f);
}

juce::Point<float> bendCurvePoint (juce::Point<float> point, double shape, float shiftPixels) noexcept
{
    // The shape response is capped at 1 in size: b = 0 leaves the point alone, and b = 0.5 gets
    // about a third of the shift and an eighth of the lift.
    const double b = std::min (std::abs (shape), 1.0);
    return { point.x + (float) std::pow (b, 1.6) * shiftPixels,
             point.y - liftPerShift * std::abs (shiftPixels) * (float) (b * b * b) };
}

bool sameResponse (const ResponseBand& a, const ResponseBand& b) noexcept
{
    // Time is not compared, so a time change alone keeps a cached column; the bend comes from
    // shiftPixels in buildPoints.
    return a.enabled == b.enabled && a.freq == b.freq && a.gain == b.gain && a.q == b.q && a.shape == b.shape
           && a.rings == b.rings && a.slope == b.slope && a.flatness == b.flatness;
}

void SummedCurveColumns::update (const ResponseBand* bands, int count)
{
    static const auto frequencies = axisFrequencies<summedCurveSize>();
    // Resizing keeps the columns already there, while those past count are dropped.
    columns.resize ((size_t) std::max (count, 0));
    for (int b = 0; b < count; ++b)
    {
        auto& column = columns[(size_t) b];
        if (column.valid && sameResponse (column.band, bands[b]))
            continue;
        column.band = bands[b];
        column.valid = true;
        // A disabled band keeps its old values, and buildPoints skips it. Enabling it again
        // changes enabled, so sameResponse fails and the column is recomputed.
        if (! bands[b].enabled)
            continue;
        for (size_t i = 0; i < frequencies.size(); ++i)
        {
            column.db[i] = totalResponseDb (frequencies[i], &bands[b], 1);
            column.shape[i] = shapeResponse (frequencies[i], bands[b]);
        }
    }
}

bool SummedCurveColumns::buildPoints (const float* shiftPixels, const juce::Rectangle<float>& plot, const DisplayRange& range,
                                      std::array<juce::Point<float>, summedCurveSize>& points) const noexcept
{
    constexpr int last = summedCurveSize - 1;
    bool bent = false;
    for (int i = 0; i <= last; ++i)
    {
        double db = 0.0;
        // The dB values of the enabled columns are summed at each point; then each bending band
        // moves that summed point in turn.
        for (const auto& column : columns)
            if (column.band.enabled)
                db += column.db[(size_t) i];
        // The points sit evenly along the log-frequency axis, so their x needs no logarithm.
        auto p = juce::Point<float> (plot.getX() + (float) i * plot.getWidth() / (float) last, dbToY ((float) db, plot, range));
        const float taper = curveBendTaper (i, last);
        for (size_t b = 0; b < columns.size(); ++b)
        {
            // shiftPixels is indexed per column and needs one entry for each of the count bands
            // passed to update.
            if (! columns[b].band.enabled || shiftPixels[b] == 0.0f)
                continue;
            p = bendCurvePoint (p, columns[b].shape[(size_t) i], shiftPixels[b] * taper);
            bent = true;
        }
        points[(size_t) i] = p;
    }
    return bent;
}

bool buildResponsePoints (const ResponseBand* bands, const float* shiftPixels, int count, const juce::Rectangle<float>& plot,
                          const DisplayRange& range, std::array<juce::Point<float>, summedCurveSize>& points)
{
    // The columns are fresh on every call, so nothing is cached between calls and every enabled
    // band is computed.
    SummedCurveColumns columns;
    columns.update (bands, count);
    return columns.buildPoints (shiftPixels, plot, range, points);
}

void buildBandCurvePoints (const ResponseBand& band, float shiftPixels, bool clampToPlot, const juce::Rectangle<float>& plot,
                           const DisplayRange& range, std::array<juce::Point<float>, bandCurveSize>& points) noexcept
{
    static const auto frequencies = axisFrequencies<bandCurveSize>();
    constexpr int last = bandCurveSize - 1;
    for (int k = 0; k <= last; ++k)
    {
        const double f = frequencies[(size_t) k];
        float y = dbToY ((float) totalResponseDb (f, &band, 1), plot, range);
        // The point is clamped to the plot's height before it is bent, so the bend can still lift
        // it above the top.
        if (clampToPlot)
            y = std::max (plot.getY(), std::min (y, plot.getBottom()));
        auto p = juce::Point<float> (plot.getX() + (float) k * plot.getWidth() / (float) last, y);
        if (shiftPixels != 0.0f)
            p = bendCurvePoint (p, shapeResponse (f, band), shiftPixels * curveBendTaper (k, last));
        points[(size_t) k] = p;
    }
}

float snapToPhysicalPixel (float coordinate, float physicalScale) noexcept
{
    // Scales below 0.5 count as 0.5. Example: 10.3 at scale 2 gives floor (20.6) / 2 = 10.0.
    const float s = std::max (physicalScale, 0.5f);
    return std::floor (coordinate * s) / s;
}
} // namespace vesk
