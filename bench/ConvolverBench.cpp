// The FIR path's convolution: our partitioned convolver (prepared for the block size, as the
// crossfader prepares it) against JUCE's (non-uniform, head 512, as the crossfader used to run it)
// on the same kernel, stereo at 48 kHz, 5 s of noise in blocks of 64 and 512. Reports, per kernel length and block size:
//   ours_realtime_x / juce_realtime_x  audio seconds per CPU second of each
//   ours_vs_juce                       our CPU time as a share of JUCE's
//   ours_worst_block_pct               our slowest block as a share of its real-time budget
// And the real transform the convolver runs (forward and inverse, one size at a time) against
// FFTW's own real transforms planned the same way (estimated, never buffered):
//   ours_ns / fftw_real_ns             one forward and one inverse transform of each
//   ours_vs_fftw_real                  ours as a share of FFTW's
#include "CpuClock.h"
#include "processor/dsp/FftwPlanner.h"
#include "processor/dsp/PartitionedConvolver.h"
#include "processor/dsp/RealFft.h"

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

namespace
{
void BM_RealTransform (benchmark::State& state)
{
    const int n = (int) state.range (0);
    const auto& ours = vesk::FftwPlanner::real (n);
    const auto& fftwReal = vesk::FftwPlanner::interleaved (n);
    vesk::FftwBuffer signal ((size_t) n), spectrum ((size_t) (n + 2)), scratch ((size_t) n), out ((size_t) n);
    juce::Random random (3);
    for (int i = 0; i < n; ++i)
        signal.get()[i] = random.nextFloat() - 0.5f;
    auto* bins = reinterpret_cast<fftwf_complex*> (spectrum.get());

    // Enough pairs for about 0.2 s of each.
    const int pairs = std::max (10, (int) (4.0e7 / (n * std::log2 ((double) n))));
    const auto time = [&] (auto&& pair)
    {
        const double start = threadCpuSeconds();
        for (int i = 0; i < pairs; ++i)
            pair();
        return (threadCpuSeconds() - start) / pairs;
    };
    for (auto _ : state)
    {
        const double theirs = time (
            [&]
            {
            fftwf_execute_dft_r2c (fftwReal.forward, signal.get(), bins);
            fftwf_execute_dft_c2r (fftwReal.inverse, bins, out.get());
        });
        const double mine = time (
            [&]
            {
            ours.forward (signal.get(), spectrum.get(), scratch.get());
            ours.inverse (spectrum.get(), scratch.get(), out.get());
        });
        benchmark::DoNotOptimize (out.get());
        state.SetIterationTime (mine);
        state.counters["ours_ns"] = 1.0e9 * mine;
        state.counters["fftw_real_ns"] = 1.0e9 * theirs;
        state.counters["ours_vs_fftw_real"] = mine / theirs;
    }
}
} // namespace

BENCHMARK (BM_RealTransform)
    ->RangeMultiplier (8)
    ->Range (128, 65536)
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
