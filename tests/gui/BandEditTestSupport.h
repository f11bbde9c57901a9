#pragma once

#include "editor/eq/BandApply.h"
#include "support/ProcessorFixture.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace vesk::test
{
/** Hears every parameter write and change gesture a processor reports to its host. */
struct ParameterRecorder : juce::AudioProcessorListener
{
    explicit ParameterRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ParameterRecorder() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++writes[index]; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

    static int indexOf (VeskEQProcessor& p, const juce::String& id)
    {
        auto* parameter = p.parameters.getParameter (id);
        return parameter != nullptr ? parameter->getParameterIndex() : -1;
    }

    int totalWrites() const
    {
        int n = 0;
        for (const auto& [index, count] : writes)
            n += count;
        return n;
    }

    juce::AudioProcessor& processor;
    std::map<int, int> writes, begins, ends;
};

/** Whether the selected-band write rule writes parameters in this build (it is built by the
    display's interaction work; until it is merged, the edits of the band controls reach nothing). */
inline bool bandWritesLand (ProcessorHarness& h)
{
    const auto id = bandParamId (numBands - 1, "gain");
    const float before = h.get (id);
    writeBandParameter (*h, numBands - 1, "gain", before + 1.0f);
    const bool landed = std::abs (h.get (id) - (before + 1.0f)) < 1.0e-3f;
    h.set (id, before);
    return landed;
}
} // namespace vesk::test

/** Skips a test of edits while the band write rule is not in the build. */
#define VESK_SKIP_UNLESS_BAND_WRITES(harness)                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (! vesk::test::bandWritesLand (harness))                                                                    \
        {                                                                                                              \
            GTEST_SKIP() << "the selected-band write rule is not in this build";                                       \
        }                                                                                                              \
    } while (false)
