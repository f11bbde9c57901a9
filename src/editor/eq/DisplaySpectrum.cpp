#include "editor/eq/DisplaySpectrum.h"

#include "editor/eq/DisplayGeometry.h"
#include "editor/eq/ShownChanges.h"
#include "editor/look/SkinPalette.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
static_assert (DisplaySpectrum::size == VeskEQProcessor::analyserSize, "the spectrum transforms the whole ring");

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
const std::array<float, DisplaySpectrum::size>& hannWindow()
{
    static const auto window = []
    {
        std::array<float, DisplaySpectrum::size> w {};
        for (int i = 0; i < DisplaySpectrum::size; ++i)
            w[(size_t) i] =
                (float) (0.5 * (1.0 - std::cos (2.0 * juce::MathConstants<double>::pi * i / (DisplaySpectrum::size - 1))));
        return w;
    }();
    return window;
}
} // namespace

DisplaySpectrum::DisplaySpectrum (VeskEQProcessor& p) : processor (p)
{
    levels.fill (silentLevel);
}

bool DisplaySpectrum::stepHold() noexcept
{
    // A ring that moves with silence in it (audio running, nothing playing) keeps nothing alive: the
    // held spectrum falls to the floor and stays there.
    if (analyserHeardSignal (processor, lastRingPos))
        holdTicks = holdLength;
    const bool falling = holdTicks > 0;
    if (falling)
        --holdTicks;
    return falling;
}

void DisplaySpectrum::markPainted (juce::Rectangle<float> plot)
{
    painted = profile (plot);
}

juce::Rectangle<int> DisplaySpectrum::takeChange (juce::Rectangle<float> plot)
{
    const auto now = profile (plot);
    const auto area = change (painted, now, plot);
    painted = now;
    return area;
}

void DisplaySpectrum::update()
{
    // The ring is read while the audio thread writes it: a torn read only shows for one frame.
    processor.copyDisplayBuffer (fftBuffer.data());
    std::fill (fftBuffer.begin() + size, fftBuffer.end(), 0.0f);
    const auto& window = hannWindow();
    for (size_t i = 0; i < (size_t) size; ++i)
        fftBuffer[i] *= window[i];

    fft.performFrequencyOnlyForwardTransform (fftBuffer.data(), false);

    for (size_t i = 0; i < (size_t) bins; ++i)
    {
        const float m = fftBuffer[i] / (float) size;
        const float level = (m > 0.0f ? std::max (20.0f * std::log10 (m), silentLevel) : silentLevel) + levelOffset;
        levels[i] = std::max (levels[i] - fallPerStep, level);
    }
}

float DisplaySpectrum::levelAt (double frequency, double sampleRate) const noexcept
{
    const double rate = sampleRate > 1000.0 ? sampleRate : 48000.0;
    const double b = std::max (frequency, 0.0) * size / rate;
    const double whole = std::floor (b);
    // Past the last pair of bins the fraction still comes from the unclamped position.
    const auto k = (size_t) std::clamp (whole, 1.0, (double) (bins - 2));
    const float t = (float) (b - whole);
    return (1.0f - t) * levels[k] + t * levels[k + 1];
}

double DisplaySpectrum::sampleRate() const noexcept
{
    const double rate = processor.getSampleRateHz();
    return rate > 1000.0 ? rate : 48000.0;
}

DisplaySpectrum::Profile DisplaySpectrum::profile (juce::Rectangle<float> plot) const
{
    const auto& p = plot;
    const double rate = sampleRate();
    Profile outline;
    outline.fill ({ p.getBottom(), p.getBottom() });
    const float stripWidth = p.getWidth() / (float) strips;
    juce::Point<float> previous;
    for (int i = 0; i <= spectrumPoints; ++i)
    {
        const double f = axisFrequency ((double) i / spectrumPoints);
        const juce::Point<float> point (p.getX() + (float) i * p.getWidth() / spectrumPoints,
                                        p.getY() + spectrumHeightAt (levelAt (f, rate)) * p.getHeight());
        if (i > 0 && stripWidth > 0.0f)
        {
            // The segment from the previous point lies in every strip its x span touches.
            const int first = std::clamp ((int) ((previous.x - p.getX()) / stripWidth), 0, strips - 1);
            const int last = std::clamp ((int) ((point.x - p.getX()) / stripWidth), 0, strips - 1);
            for (int k = first; k <= last; ++k)
            {
                auto& strip = outline[(size_t) k];
                strip = strip.getUnionWith (juce::Range<float>::between (previous.y, point.y));
            }
        }
        previous = point;
    }
    return outline;
}

juce::Rectangle<int> DisplaySpectrum::change (const Profile& from, const Profile& to, juce::Rectangle<float> plot)
{
    // Below both outlines the fill is the same before and after: only the band the outline swept
    // through changes, and a pixel around it for the anti-aliased edge. One rectangle around all of
    // it: a repaint split into many costs more in its per-rectangle work than the pixels it saves.
    const auto& p = plot;
    const float stripWidth = p.getWidth() / (float) strips;
    juce::Rectangle<float> change;
    for (size_t k = 0; k < (size_t) strips; ++k)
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

void DisplaySpectrum::paint (juce::Graphics& g, juce::Rectangle<float> plot) const
{
    const auto& p = plot;
    const double rate = sampleRate();
    juce::Path area;
    area.preallocateSpace (3 * (spectrumPoints + 4));
    area.startNewSubPath (p.getX(), p.getBottom());
    for (int i = 0; i <= spectrumPoints; ++i)
    {
        const double f = axisFrequency ((double) i / spectrumPoints);
        const float v = spectrumHeightAt (levelAt (f, rate));
        area.lineTo (p.getX() + (float) i * p.getWidth() / spectrumPoints, p.getY() + v * p.getHeight());
    }
    area.lineTo (p.getRight(), p.getBottom());
    area.closeSubPath();
    g.setColour (SkinPalette::spectrumFill.withAlpha (0.6f));
    g.fillPath (area);
}
} // namespace vesk
