#include "editor/eq/EqDisplay.h"

#include "editor/look/SkinPalette.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
static_assert (EqDisplay::spectrumSize == VeskEQProcessor::analyserSize, "the spectrum transforms the whole ring");

constexpr float silentLevel = -100.0f;
constexpr float levelOffset = 36.0f; // a full-scale sine reads about +24
constexpr float fallPerStep = 1.2f;
constexpr int spectrumPoints = 320;

/** Where a spectrum level sits in the plot, 0 at the top and 1 at the bottom. The spectrum keeps its
    own scale whatever the display range: +51.4 at the top, −51.4 at the bottom. */
float spectrumHeightAt (float db) noexcept
{
    return std::clamp ((18.0f - 0.35f * db) / 36.0f, 0.0f, 1.0f);
}

/** The Hann window over the transform, computed once for every display. */
const std::array<float, EqDisplay::spectrumSize>& hannWindow()
{
    static const auto window = []
    {
        std::array<float, EqDisplay::spectrumSize> w {};
        for (int i = 0; i < EqDisplay::spectrumSize; ++i)
            w[(size_t) i] =
                (float) (0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * i / (EqDisplay::spectrumSize - 1))));
        return w;
    }();
    return window;
}
} // namespace

void EqDisplay::updateSpectrum()
{
    // The ring is read while the audio thread writes it: a torn read only shows for one frame.
    processor.copyDisplayBuffer (fftBuffer.data());
    std::fill (fftBuffer.begin() + spectrumSize, fftBuffer.end(), 0.0f);
    const auto& window = hannWindow();
    for (size_t i = 0; i < (size_t) spectrumSize; ++i)
        fftBuffer[i] *= window[i];

    spectrumFft.performFrequencyOnlyForwardTransform (fftBuffer.data(), false);

    for (size_t i = 0; i < (size_t) spectrumBins; ++i)
    {
        const float m = fftBuffer[i] / (float) spectrumSize;
        const float level = (m > 0.0f ? std::max (20.0f * std::log10 (m), silentLevel) : silentLevel) + levelOffset;
        spectrumDb[i] = std::max (spectrumDb[i] - fallPerStep, level);
    }
}

float EqDisplay::getSpectrumDbAt (double frequency, double sampleRate) const noexcept
{
    const double rate = sampleRate > 1000.0 ? sampleRate : 48000.0;
    const double b = std::max (frequency, 0.0) * spectrumSize / rate;
    const double whole = std::floor (b);
    // Past the last pair of bins the fraction still comes from the unclamped position.
    const auto k = (size_t) std::clamp (whole, 1.0, (double) (spectrumBins - 2));
    const float t = (float) (b - whole);
    return (1.0f - t) * spectrumDb[k] + t * spectrumDb[k + 1];
}

double EqDisplay::spectrumSampleRate() const noexcept
{
    const double rate = processor.getSampleRateHz();
    return rate > 1000.0 ? rate : 48000.0;
}

EqDisplay::SpectrumProfile EqDisplay::spectrumProfile() const
{
    const auto& p = plotArea;
    const double rate = spectrumSampleRate();
    SpectrumProfile profile;
    profile.fill ({ p.getBottom(), p.getBottom() });
    const float stripWidth = p.getWidth() / (float) spectrumStrips;
    juce::Point<float> previous;
    for (int i = 0; i <= spectrumPoints; ++i)
    {
        const double f = axisFrequency ((double) i / spectrumPoints);
        const juce::Point<float> point (p.getX() + (float) i * p.getWidth() / spectrumPoints,
                                        p.getY() + spectrumHeightAt (getSpectrumDbAt (f, rate)) * p.getHeight());
        if (i > 0 && stripWidth > 0.0f)
        {
            // The segment from the previous point lies in every strip its x span touches.
            const int first = std::clamp ((int) ((previous.x - p.getX()) / stripWidth), 0, spectrumStrips - 1);
            const int last = std::clamp ((int) ((point.x - p.getX()) / stripWidth), 0, spectrumStrips - 1);
            for (int k = first; k <= last; ++k)
            {
                auto& strip = profile[(size_t) k];
                strip = strip.getUnionWith (juce::Range<float>::between (previous.y, point.y));
            }
        }
        previous = point;
    }
    return profile;
}

juce::Rectangle<int> EqDisplay::spectrumChange (const SpectrumProfile& from, const SpectrumProfile& to) const
{
    // Below both outlines the fill is the same before and after: only the band the outline swept
    // through changes, and a pixel around it for the anti-aliased edge. One rectangle around all of
    // it: a repaint split into many costs more in its per-rectangle work than the pixels it saves.
    const auto& p = plotArea;
    const float stripWidth = p.getWidth() / (float) spectrumStrips;
    juce::Rectangle<float> change;
    for (size_t k = 0; k < (size_t) spectrumStrips; ++k)
    {
        if (from[k] == to[k])
            continue;
        const auto span = from[k].getUnionWith (to[k]);
        const juce::Rectangle<float> strip (p.getX() + (float) k * stripWidth, span.getStart(), stripWidth, span.getLength());
        change = change.isEmpty() ? strip : change.getUnion (strip);
    }
    if (change.isEmpty())
        return {};
    return change.getSmallestIntegerContainer().expanded (2).getIntersection (p.getSmallestIntegerContainer().expanded (1));
}

void EqDisplay::paintSpectrum (juce::Graphics& g) const
{
    const auto& p = plotArea;
    const double rate = spectrumSampleRate();
    juce::Path area;
    area.preallocateSpace (3 * (spectrumPoints + 4));
    area.startNewSubPath (p.getX(), p.getBottom());
    for (int i = 0; i <= spectrumPoints; ++i)
    {
        const double f = axisFrequency ((double) i / spectrumPoints);
        const float v = spectrumHeightAt (getSpectrumDbAt (f, rate));
        area.lineTo (p.getX() + (float) i * p.getWidth() / spectrumPoints, p.getY() + v * p.getHeight());
    }
    area.lineTo (p.getRight(), p.getBottom());
    area.closeSubPath();
    g.setColour (SkinPalette::spectrumFill.withAlpha (0.6f));
    g.fillPath (area);
}
} // namespace vesk
