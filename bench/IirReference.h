#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace vesk::bench
{
/** The cost yardstick for band engines: 16 JUCE peak filters per channel in series, spread over
    the spectrum, as a conventional 16-band EQ would run them. */
struct IirReference
{
    static constexpr int channels = 2;
    static constexpr int filters = 16;

    juce::dsp::IIR::Filter<float> chain[channels][filters];

    explicit IirReference (double rate)
    {
        for (auto& filtersOfChannel : chain)
            for (int i = 0; i < filters; ++i)
                filtersOfChannel[i].coefficients = juce::dsp::IIR::Coefficients<float>::makePeakFilter (
                    rate, 40.0f * std::pow (400.0f, (float) i / (filters - 1)), 1.0f, i % 2 == 0 ? 1.4f : 0.7f);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        for (int c = 0; c < channels; ++c)
        {
            auto channel = block.getSingleChannelBlock ((size_t) c);
            juce::dsp::ProcessContextReplacing<float> context (channel);
            for (auto& f : chain[c])
                f.process (context);
        }
    }
};
} // namespace vesk::bench
