/*
 * Counts, per parameter index, the value writes and the begun and ended change gestures a
 * processor reports to its listeners. It registers on construction and unregisters on destruction,
 * so it must not outlive the processor.
 */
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

    // Gives the host index of the parameter with the given ID, or -1 when the processor's state
    // has no such parameter.
    static int indexOf (VeskEQProcessor& p, const juce::String& id)
    {
        auto* parameter = p.getParameterState().getParameter (id);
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
    // Keyed by parameter index; an index appears only after its first report.
    std::map<int, int> writes, begins, ends;
};

} // namespace vesk::test
