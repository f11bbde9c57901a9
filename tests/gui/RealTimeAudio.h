#pragma once

#include "processor/VeskEQProcessor.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

namespace vesk::test
{
/** Plays stereo noise through a processor from a thread of its own, one block per block period of
    real time, as an audio device would while the message thread does other work. */
class RealTimeAudio
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    /** Plays noise peaking at the level given; 0 plays silence. */
    explicit RealTimeAudio (VeskEQProcessor& p, float noiseLevel = 0.25f) : processor (p), level (noiseLevel)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }

    ~RealTimeAudio()
    {
        running.store (false);
        thread.join();
        processor.releaseResources();
    }

    std::uint64_t blocksPlayed() const noexcept { return blocks.load(); }

    /** CPU seconds the audio thread has used so far. */
    double cpuSeconds() const noexcept { return (double) cpuNanoseconds.load() * 1.0e-9; }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        std::uint32_t seed = 0x9e3779b9u;
        const auto period = std::chrono::nanoseconds ((long long) (1.0e9 * blockSize / sampleRate));
        auto due = std::chrono::steady_clock::now();
        while (running.load())
        {
            for (int c = 0; c < 2; ++c)
            {
                auto* samples = buffer.getWritePointer (c);
                for (int i = 0; i < blockSize; ++i)
                {
                    seed ^= seed << 13;
                    seed ^= seed >> 17;
                    seed ^= seed << 5;
                    samples[i] = level * ((float) (seed >> 8) / 8388608.0f - 1.0f);
                }
            }
            processor.processBlock (buffer, midi);
            blocks.fetch_add (1);
            timespec ts {};
            clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
            cpuNanoseconds.store ((std::int64_t) ts.tv_sec * 1000000000 + ts.tv_nsec);

            // A device that fell behind drops the lost time rather than bursting to catch up.
            due += period;
            const auto now = std::chrono::steady_clock::now();
            if (due < now)
                due = now;
            std::this_thread::sleep_until (due);
        }
    }

    VeskEQProcessor& processor;
    const float level;
    std::atomic<bool> running { true };
    std::atomic<std::uint64_t> blocks { 0 };
    std::atomic<std::int64_t> cpuNanoseconds { 0 };
    std::thread thread;
};
} // namespace vesk::test
