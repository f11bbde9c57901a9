// Smooth Bells at rest run together in the bank, at each vector width this processor has:
// 16 Bells (+-3 dB, Q 1, 20 Hz to 16 kHz), stereo 48 kHz, in blocks of 64 and 512.
//   realtime_x  audio seconds per CPU second for the Bells alone (no processor around them)
//   banked      how many of the Bells the bank ran
#include "processor/dsp/FracDelayLine.h"
#include "processor/dsp/SharedBandInput.h"
#include "processor/dsp/WideLanes.h"
#include "processor/dsp/SmoothBellBank.h"
#include "processor/dsp/SmoothEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int bells = 16;
constexpr float latencyMs = 20.0f;

struct Bell
{
    vesk::SmoothEngine engine;
    vesk::FracDelayLine lineB, lineC;
    vesk::SmoothEngine::Targets targets;
};

void BM_SmoothBellBank (benchmark::State& state)
{
    const int block = (int) state.range (0), lanes = (int) state.range (1);
    vesk::wide::limitLanesForTesting (lanes);
    vesk::SharedBandInput shared;
    shared.allocate (vesk::SmoothEngine::tapLineLength (rate, 0));
    std::vector<std::unique_ptr<Bell>> band;
    for (int b = 0; b < bells; ++b)
    {
        auto bell = std::make_unique<Bell>();
        bell->engine.prepare (rate);
        bell->lineB.prepare (rate, 8 + (int) (2.2 * rate));
        bell->lineC.prepare (rate, 8 + (int) (1.2 * rate));
        bell->lineC.setTargetDelay ((float) (latencyMs / 1000.0 * rate));
        bell->targets.freq = 20.0f * std::pow (800.0f, (float) b / (bells - 1));
        bell->targets.gainLinMinusOne = std::pow (10.0f, (b % 2 == 0 ? 3.0f : -3.0f) / 20.0f) - 1.0f;
        bell->targets.setBellTaps (0.0f, latencyMs, false);
        band.push_back (std::move (bell));
    }

    vesk::SmoothBellBank bank;
    juce::AudioBuffer<float> dry (2, block), buffer (2, block);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            dry.setSample (c, i, random.nextFloat() - 0.5f);

    const auto run = [&] (bool entering)
    {
        buffer.makeCopyOf (dry, true);
        bank.begin (&shared);
        for (auto& b : band)
        {
            b->engine.beginBlock (b->targets, entering, 1.0f, b->lineB, b->lineC);
            if (! bank.join (b->engine, b->lineC))
                b->engine.process (dry.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), 2, block, b->lineB, b->lineC);
        }
        const int joined = bank.size();
        bank.process (dry.getArrayOfReadPointers(), buffer.getArrayOfWritePointers(), 2, block);
        return joined;
    };
    run (true);
    for (int i = 0; i < (int) rate / block; ++i)
        run (false); // the histories fill and the gains settle: the Bells join

    juce::ScopedNoDenormals noDenormals;
    int joined = 0;
    for (auto _ : state)
    {
        joined = run (false);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["banked"] = joined;
    state.counters["realtime_x"] = benchmark::Counter ((double) block / rate, benchmark::Counter::kIsIterationInvariantRate);
    vesk::wide::limitLanesForTesting (16);
}
BENCHMARK (BM_SmoothBellBank)->ArgsProduct ({ { 64, 512 }, { 8, 16 } });
} // namespace
