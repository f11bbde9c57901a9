// The FIR path's convolution: our partitioned convolver (prepared for the block size, as the
// crossfader prepares it) against JUCE's (non-uniform, head 512, as the crossfader used to run it)
// on the same kernel, stereo at 48 kHz, 5 s of noise in blocks of 64 and 512. Reports, per kernel length and block size:
//   ours_realtime_x / juce_realtime_x  audio seconds per CPU second of each
//   ours_vs_juce                       our CPU time as a share of JUCE's
//   ours_worst_block_pct               our slowest block as a share of its real-time budget
#include "CpuClock.h"
#include "processor/dsp/PartitionedConvolver.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
using namespace vesk;

constexpr double rate = 48000.0;
constexpr double measuredSeconds = 5.0;

using bench::threadCpuSeconds;

struct Timing
{
    double seconds = 0.0;
    double worstBlock = 0.0;
};

/** Plays noise through process(buffer) for the measured time, after a second of warm-up. */
template <typename Process>
Timing play (int block, Process&& process)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (1);
    Timing t;
    const int warmUp = (int) rate / block;
    const int blocks = (int) (measuredSeconds * rate) / block;
    for (int b = 0; b < warmUp + blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        const double start = threadCpuSeconds();
        process (buffer);
        const double spent = threadCpuSeconds() - start;
        if (b >= warmUp)
        {
            t.seconds += spent;
            t.worstBlock = std::max (t.worstBlock, spent);
        }
    }
    return t;
}

void BM_Convolver (benchmark::State& state)
{
    const int length = (int) state.range (0);
    const int block = (int) state.range (1);
    juce::AudioBuffer<float> kernel (1, length);
    juce::Random random (2);
    for (int i = 0; i < length; ++i)
        kernel.setSample (0, i, (random.nextFloat() - 0.5f) * std::exp (-4.0f * (float) i / (float) length));

    for (auto _ : state)
    {
        juce::dsp::Convolution juces (juce::dsp::Convolution::NonUniform { 512 });
        juces.prepare ({ rate, (juce::uint32) block, 2 });
        juces.loadImpulseResponse (juce::AudioBuffer<float> (kernel), rate, juce::dsp::Convolution::Stereo::no,
                                   juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
        const auto runJuce = [&] (juce::AudioBuffer<float>& buffer)
        {
            juce::dsp::AudioBlock<float> audio (buffer);
            juces.process (juce::dsp::ProcessContextReplacing<float> (audio));
        };
        juce::AudioBuffer<float> loading (2, block);
        for (int i = 0; i < 2000 && juces.getCurrentIRSize() != length; ++i)
        {
            runJuce (loading);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        // JUCE blends a newly loaded engine in over 50 ms; the warm-up covers that.
        const auto theirs = play (block, runJuce);

        PartitionedConvolver convolver;
        convolver.prepare (2, length, block);
        const PartitionedKernel partitioned (kernel.getReadPointer (0), length, rate, convolver.getTick());
        convolver.setKernel (&partitioned);
        const auto ours = play (block, [&] (juce::AudioBuffer<float>& buffer)
                                { convolver.process (buffer.getArrayOfWritePointers(), 2, block); });

        state.SetIterationTime (ours.seconds);
        state.counters["ours_realtime_x"] = measuredSeconds / ours.seconds;
        state.counters["juce_realtime_x"] = measuredSeconds / theirs.seconds;
        state.counters["ours_vs_juce"] = ours.seconds / theirs.seconds;
        state.counters["ours_worst_block_pct"] = 100.0 * ours.worstBlock / (block / rate);
    }
}
} // namespace

BENCHMARK (BM_Convolver)
    ->ArgsProduct ({ { 4096, 16384, 65536 }, { 64, 512 } })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
