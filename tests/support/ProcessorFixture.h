#pragma once

#include "processor/VeskEQProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <memory>
#include <vector>

namespace vesk::test
{
/** A processor with its timer stopped and a clock the test moves by hand. */
struct ProcessorHarness
{
    // Read through the processor's clock by a host's threads in some tests.
    std::atomic<std::uint32_t> clockMs { 100000 };
    std::uint64_t samplesAtLastTick = 0;
    std::unique_ptr<VeskEQProcessor> proc;

    ProcessorHarness() : proc (std::make_unique<VeskEQProcessor> ([this] { return clockMs.load(); })) { proc->stopTimer(); }

    VeskEQProcessor& operator*() { return *proc; }
    VeskEQProcessor* operator->() { return proc.get(); }

    /** Sets a parameter by its plain value, as the editor and hosts do. */
    void set (const juce::String& id, float plainValue)
    {
        auto* p = proc->getParameterState().getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    /** A parameter's plain value. */
    float get (const juce::String& id) const
    {
        auto* p = proc->getParameterState().getParameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : std::nanf ("");
    }

    /** Sets several of one band's parameters by suffix and plain value. */
    void setBand (int band, std::initializer_list<std::pair<const char*, float>> settings)
    {
        for (const auto& [suffix, value] : settings)
            set (bandParamId (band, suffix), value);
    }

    /** One tick of the control timer, 33 ms after the last. Modulation advances by the audio
        processed in between; when the test played none, the tick counts 33 ms of it, as a live
        device would have played meanwhile. */
    void tick()
    {
        clockMs += 33;
        if (proc->getAudioSamplesProcessed() == samplesAtLastTick)
            proc->countAudioProcessed ((std::uint64_t) std::lround (0.033 * proc->getSampleRateHz()));
        proc->timerCallback();
        samplesAtLastTick = proc->getAudioSamplesProcessed();
    }

    /** Plays a signal (both channels alike) in blocks, ticking the timer every sixth block as
        real time roughly would, and returns channel 0. atBlock runs before each block with its
        first sample's index. With loaderTime, JUCE's background kernel loader gets a moment at
        each tick, as it would while real audio plays. */
    std::vector<float> play (const std::vector<float>& in, int blockSize, std::function<void (size_t)> atBlock = {},
                             bool loaderTime = false)
    {
        std::vector<float> out (in.size());
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (size_t start = 0; start < in.size(); start += (size_t) blockSize)
        {
            if (atBlock)
                atBlock (start);
            if ((start / (size_t) blockSize) % 6 == 0)
            {
                tick();
                if (loaderTime)
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
            const int n = (int) std::min ((size_t) blockSize, in.size() - start);
            buffer.setSize (2, n, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, in[start + (size_t) i]);
            proc->processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
                out[start + (size_t) i] = buffer.getSample (0, i);
        }
        return out;
    }

    /** Runs a whole mono or stereo signal through the processor in blocks of blockSize;
        every channel gets the same input. Returns the output channels. */
    std::vector<std::vector<float>> run (const std::vector<float>& input, int blockSize, int channels = 2)
    {
        std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> (input.size()));
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
        {
            const int n = (int) std::min ((size_t) blockSize, input.size() - start);
            buffer.setSize (channels, n, false, false, true);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, input[start + (size_t) i]);
            proc->processBlock (buffer, midi);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    out[(size_t) c][start + (size_t) i] = buffer.getSample (c, i);
        }
        return out;
    }
};

/** A plug-in state block as copyXmlToBinary lays it out, around any text. */
inline juce::MemoryBlock stateBlockFromText (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356); // "VC2!", little-endian
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out << xmlText;
    return out.getMemoryBlock();
}

inline std::vector<float> sine (double freq, double rate, int n, float amplitude)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * freq * i / rate);
    return x;
}

inline std::vector<float> noise (int n, float amplitude, juce::int64 seed = 1)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return x;
}

inline float peakOf (const std::vector<float>& x, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}
} // namespace vesk::test
