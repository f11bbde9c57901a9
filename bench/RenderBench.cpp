/*
 * Benchmarks the default processor rendering ten seconds of stereo noise at 48 kHz, in blocks of
 * 64 and of 512 samples, timed in wall-clock time.
 */
#include "processor/VeskEQProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr double rate = 48000.0;
constexpr int seconds = 10;

/** Renders 10 s of stereo noise through a default processor in blocks of state.range(0) and
    reports the real-time factor (audio seconds per CPU second). */
void BM_DefaultState (benchmark::State& state)
{
    const int block = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    vesk::VeskEQProcessor proc;
    // Stops the processor's own timer, so the loop drives no processor work other than
    // processBlock.
    proc.stopTimer();
    proc.prepareToPlay (rate, block);

    juce::AudioBuffer<float> noise (2, block);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            noise.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // 480000 samples / block: 7500 blocks of 64, but 937 of 512 (937.5 truncated), which is
    // slightly under ten seconds.
    const int blocks = (int) (seconds * rate) / block;
    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            // Each block starts from the same noise rather than from the previous block's output.
            buffer.makeCopyOf (noise, true);
            proc.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Counts only the audio actually rendered (blocks * block), so the truncation above does not
    // inflate the factor.
    const double audioSeconds = (double) blocks * block / rate * (double) state.iterations();
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_DefaultState)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
