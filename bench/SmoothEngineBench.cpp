#include "IirReference.h"
#include "processor/dsp/FracDelayLine.h"
#include "processor/dsp/MovedBellBank.h"
#include "processor/dsp/SmoothBellBank.h"
#include "processor/dsp/SmoothEngine.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int channels = 2;
constexpr int smoothBands = 20;
constexpr float latencyMs = 20.0f;

struct Band
{
    vesk::SmoothEngine engine;
    vesk::FracDelayLine lineB, lineC;
    vesk::SmoothEngine::Targets targets;
    float delayMs = 0.0f;
    bool entering = true;
};

/** 20 default Bells (0 dB, Q 1) spread over the spectrum, times alternately +10 and -10 ms,
    feedback 0.3, in parallel routing: every band reads the dry copy and adds to the buffer. With
    banks, the bells that can run together do, as the processor runs them. */
struct SmoothScene
{
    std::vector<std::unique_ptr<Band>> bands;
    bool banks = false;
    vesk::SmoothBellBank resting; // as the processor keeps them, from block to block
    vesk::MovedBellBank moved;

    SmoothScene()
    {
        for (int i = 0; i < smoothBands; ++i)
        {
            auto b = std::make_unique<Band>();
            b->engine.prepare (rate);
            b->lineB.prepare (rate, 8 + (int) (2.2 * rate));
            b->lineC.prepare (rate, 8 + (int) (1.2 * rate));
            const float timeMs = i % 2 == 0 ? 10.0f : -10.0f;
            b->targets.freq = 40.0f * std::pow (400.0f, (float) i / (smoothBands - 1));
            b->targets.feedback = 0.3f;
            b->targets.setBellTaps (timeMs, latencyMs, false);
            b->delayMs = latencyMs + timeMs;
            bands.push_back (std::move (b));
        }
    }

    void process (const juce::AudioBuffer<float>& dry, juce::AudioBuffer<float>& buffer)
    {
        const int n = buffer.getNumSamples();
        for (auto& b : bands)
        {
            b->lineB.setTargetDelay ((float) (b->delayMs / 1000.0 * rate));
            b->lineC.setTargetDelay ((float) (latencyMs / 1000.0 * rate));
            b->engine.beginBlock (b->targets, b->entering, 1.0f, b->lineB, b->lineC);
            b->entering = false;
            if (! (banks && (resting.join (b->engine, b->lineC) || moved.join (b->engine, b->lineB, b->lineC))))
                b->engine.process (dry.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), channels, n, b->lineB,
                                   b->lineC);
        }
        resting.process (dry.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), channels, n);
        moved.process (dry.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), channels, n);
    }
};

/** Renders one second of stereo noise through the smooth scene and through the IIR reference in
    the same run, and reports both real-time factors and the cost ratio smooth / reference. */
void BM_SmoothBellsVsIirReference (benchmark::State& state)
{
    const int block = (int) state.range (0);
    juce::ScopedNoDenormals noDenormals;
    SmoothScene scene;
    scene.banks = state.range (1) != 0;
    vesk::bench::IirReference reference (rate);

    juce::AudioBuffer<float> noise (channels, block), buffer (channels, block);
    juce::Random random (3);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < block; ++i)
            noise.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

    using Clock = std::chrono::steady_clock;
    const int blocks = (int) rate / block;
    double smoothSeconds = 0.0, referenceSeconds = 0.0;
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            buffer.makeCopyOf (noise, true);
            scene.process (noise, buffer);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        auto t1 = Clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            buffer.makeCopyOf (noise, true);
            reference.process (buffer);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        auto t2 = Clock::now();
        smoothSeconds += std::chrono::duration<double> (t1 - t0).count();
        referenceSeconds += std::chrono::duration<double> (t2 - t1).count();
        state.SetIterationTime (std::chrono::duration<double> (t1 - t0).count());
    }
    const double audioSeconds = (double) blocks * block / rate * (double) state.iterations();
    state.counters["smooth_realtime_x"] = audioSeconds / smoothSeconds;
    state.counters["iir_realtime_x"] = audioSeconds / referenceSeconds;
    state.counters["smooth_over_iir"] = smoothSeconds / referenceSeconds;
}
// Second argument: 0 every bell processes itself, 1 the bells that can run in banks do.
BENCHMARK (BM_SmoothBellsVsIirReference)
    ->ArgsProduct ({ { 64, 512 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime();
} // namespace
