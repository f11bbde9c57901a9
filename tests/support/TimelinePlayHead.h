#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace vesk::test
{
/** A host's transport for the tests: stopped, or playing at the timeline sample the test (or the
    thread standing in for the host) sets before each block. Atomic, since a rendering thread may
    read it while another sets it. */
class TimelinePlayHead : public juce::AudioPlayHead
{
public:
    std::atomic<bool> playing { false };
    std::atomic<juce::int64> samplePosition { 0 };
    double rate = 48000.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        const auto position = samplePosition.load();
        PositionInfo info;
        info.setIsPlaying (playing.load());
        info.setTimeInSamples (position);
        info.setTimeInSeconds ((double) position / rate);
        info.setBpm (120.0);
        return info;
    }
};
} // namespace vesk::test
