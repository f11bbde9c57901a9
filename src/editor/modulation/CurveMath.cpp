#include "editor/modulation/CurveMath.h"
#include "processor/ParameterLayout.h"

#include <cmath>

namespace vesk
{
namespace
{
constexpr float minSegmentWidth = 0.00001f; // narrower segments are vertical edges
constexpr float minPointGap = 0.01f; // an inner point never sits on a neighbour
constexpr float curvaturePerPixel = 0.012f;

/** A number field of a points text; NaN reads 0, like any other text that is not a number. */
float readField (const juce::String& field, float lo, float hi)
{
    const double value = field.getDoubleValue();
    return std::isnan (value) ? 0.0f : (float) juce::jlimit ((double) lo, (double) hi, value);
}

/** value with a fixed number of decimals, its magnitude rounded half up and a "-" before anything
    with a sign bit, as juce::String writes it. The stream formatting behind juce::String rounds exact
    halves (such as 1/32 at four decimals) to even on some platforms and up on others; the same curve
    must give the same text wherever it is saved. */
juce::String fixedDecimals (float value, int decimals)
{
    const double magnitude = std::abs ((double) value);
    if (! (magnitude < 1.0e9))
        return juce::String (value, decimals);

    // A float times a power of ten up to 10^4 is exact in a double, so halves are seen as halves.
    juce::int64 scale = 1;
    for (int d = 0; d < decimals; ++d)
        scale *= 10;
    const auto units = (juce::int64) std::floor (magnitude * (double) scale + 0.5);
    const auto fraction = juce::String (units % scale).paddedLeft ('0', decimals);
    return (std::signbit (value) ? "-" : "") + juce::String (units / scale) + "." + fraction;
}
} // namespace

CurvePoints defaultCurvePoints()
{
    return { { 0.0f, 0.5f, 0.0f }, { 0.25f, 1.0f, 0.0f }, { 0.75f, 0.0f, 0.0f }, { 1.0f, 0.5f, 0.0f } };
}

juce::String formatCurvePoints (const CurvePoints& points)
{
    juce::StringArray items;
    for (const auto& p : points)
        items.add (fixedDecimals (p.x, 4) + "," + fixedDecimals (p.y, 4) + "," + fixedDecimals (p.curve, 3));
    return items.joinIntoString (";");
}

CurvePoints parseCurvePoints (const juce::String& text)
{
    CurvePoints points;
    juce::StringArray items;
    items.addTokens (text, ";", "");
    for (const auto& item : items)
    {
        juce::StringArray fields;
        fields.addTokens (item, ",", "");
        if (fields.size() < 2)
            continue;
        points.push_back ({ readField (fields[0], 0.0f, 1.0f), readField (fields[1], 0.0f, 1.0f),
                            fields.size() > 2 ? readField (fields[2], -1.0f, 1.0f) : 0.0f });
    }
    return points.size() < 2 ? defaultCurvePoints() : points;
}

float curveSegmentValue (const CurvePoint& a, const CurvePoint& b, float x)
{
    if (b.x <= a.x + minSegmentWidth)
        return b.y;
    const float t = juce::jlimit (0.0f, 1.0f, (x - a.x) / (b.x - a.x));
    return a.y + (b.y - a.y) * std::pow (t, std::exp2 (3.0f * a.curve));
}

float curveValueAt (const CurvePoints& points, float x)
{
    if (points.empty())
        return 0.5f; // no curve: the centre line
    if (x > points.back().x)
        return points.back().y;
    for (size_t i = 0; i + 1 < points.size(); ++i)
        if (points[i].x <= x && x <= points[i + 1].x)
            return curveSegmentValue (points[i], points[i + 1], x);
    return points.front().y;
}

std::array<float, customWaveSize> sampleCurveTable (const CurvePoints& points)
{
    std::array<float, customWaveSize> table {};
    for (int i = 0; i < customWaveSize; ++i)
        table[(size_t) i] = juce::jlimit (0.0f, 1.0f, curveValueAt (points, (float) i / (float) (customWaveSize - 1)));
    return table;
}

float draggedPointX (const CurvePoints& points, int index, float pointerX)
{
    const int last = (int) points.size() - 1;
    if (index < 0 || index > last)
        return juce::jlimit (0.0f, 1.0f, pointerX);
    if (index == 0)
        return 0.0f;
    if (index == last)
        return 1.0f;

    const float lowest = points[(size_t) index - 1].x + minPointGap;
    const float x = pointerX < lowest ? lowest : std::min (pointerX, points[(size_t) index + 1].x - minPointGap);
    // A loaded text may hold neighbours closer than the gaps allow; the point still stays on the cycle.
    return juce::jlimit (0.0f, 1.0f, x);
}

float draggedCurvature (float curvatureAtPress, float pressY, float pointerY)
{
    return juce::jlimit (-1.0f, 1.0f, curvatureAtPress + (pressY - pointerY) * curvaturePerPixel);
}

CurvePoints presetShapePoints (int wave)
{
    // The square's edge is given a hair of width so the curve editor can still grab both corners.
    if (wave == LfoWave::square)
        return { { 0.0f, 1.0f, 0.0f }, { 0.495f, 1.0f, 0.0f }, { 0.505f, 0.0f, 0.0f }, { 1.0f, 0.0f, 0.0f } };

    constexpr int segments = 8;
    CurvePoints points;
    for (int k = 0; k <= segments; ++k)
    {
        const double x = (double) k / segments;
        double y = 0.0;
        switch (wave)
        {
            case LfoWave::triangle: y = 0.5 + 0.5 * (1.0 - 4.0 * std::abs (x - 0.5)); break;
            case LfoWave::sawUp: y = x; break;
            case LfoWave::sawDown: y = 1.0 - x; break;
            default: y = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * x); break;
        }
        points.push_back ({ (float) x, (float) y, 0.0f });
    }
    return points;
}
} // namespace vesk
