#pragma once

#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace vesk
{
class VeskEQProcessor;

/** The EQ display's live spectrum: the analyser ring, windowed and transformed, held per bin and
    falling while the analyser has heard a signal lately, and the part of the plot its picture
    changed since it was last painted. */
class DisplaySpectrum
{
public:
    static constexpr int order = 12;
    static constexpr int size = 1 << order;
    static constexpr int bins = size / 2 + 1;
    /** Ticks the spectrum keeps falling after the analyser last heard a signal. */
    static constexpr int holdLength = 90;

    explicit DisplaySpectrum (VeskEQProcessor&);

    /** One analysis step: the analyser ring, windowed and transformed, held per bin with a fall of
        1.2 dB per step. */
    void update();
    /** The held level at a frequency, interpolated between bins; a rate of 1000 Hz or less maps
        bins as 48 kHz would. */
    float levelAt (double frequency, double sampleRate) const noexcept;
    /** Sets one bin's held level, as an analysis would leave it. */
    void setBinLevel (int bin, float db) noexcept { levels[(size_t) bin] = db; }

    /** One frame tick: true while the spectrum still falls (the analyser heard a signal within the
        last holdLength ticks), so it wants analysing and painting. */
    bool stepHold() noexcept;

    /** Notes the spectrum as painted whole over the plot. */
    void markPainted (juce::Rectangle<float> plot);
    /** Where its picture changed over the plot since it was last painted, and notes it painted. */
    juce::Rectangle<int> takeChange (juce::Rectangle<float> plot);

    void paint (juce::Graphics&, juce::Rectangle<float> plot) const;

private:
    static constexpr int strips = 48;
    /** The span of heights the spectrum's outline takes in each of the plot's vertical strips. */
    using Profile = std::array<juce::Range<float>, strips>;
    Profile profile (juce::Rectangle<float> plot) const;
    /** Where the spectrum's picture differs between two outlines: around the bands between them. */
    static juce::Rectangle<int> change (const Profile& from, const Profile& to, juce::Rectangle<float> plot);
    double sampleRate() const noexcept;

    VeskEQProcessor& processor;
    int lastRingPos = -1;
    int holdTicks = 0; // a fresh spectrum is silent: nothing to hold
    juce::dsp::FFT fft { order };
    /** Time samples in, magnitudes out: twice the transform size, as the magnitude transform needs. */
    alignas (32) std::array<float, 2 * size> fftBuffer {};
    /** Held level per bin, −100 until the first analysis. */
    alignas (32) std::array<float, bins> levels;
    Profile painted {}; // the outline as last repainted

    JUCE_DECLARE_NON_COPYABLE (DisplaySpectrum)
};
} // namespace vesk
