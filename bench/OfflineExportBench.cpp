// A host's export: the processor renders offline, so its control tick (modulation, targets and
// kernel designs) runs on the rendering thread every 33 ms of audio. 20 bands on the FIR engine,
// 10 s of stereo noise at 48 kHz in blocks of 512, with and without LFO 1 on band 1's gain (with
// it, a kernel is designed at every tick). Reports:
//   realtime_x        audio seconds exported per CPU second
//   design_share_pct  the share of the export's time that the LFO's kernel designs add, from the
//                     same export with the LFO's depth at 0 (one design at the start)
#include "BenchScenes.h"
#include "CpuClock.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace vesk;

constexpr double rate = 48000.0;
constexpr double exportSeconds = 10.0;
constexpr int block = 512;

using bench::threadCpuSeconds;

/** CPU seconds of one export. */
double exportOnce (bool lfoOnGain)
{
    VeskEQProcessor proc;
    proc.stopTimer();
    for (int b = 0; b < numBands; ++b)
    {
        bench::useBand (proc, b, BandShape::bell, VeskMode::time, bench::spreadFreq (b, numBands), b % 2 == 0 ? 4.0f : -4.0f,
                        0.0f);
        bench::setPlain (proc, bandParamId (b, "smoothVesk"), 0.0f);
    }
    proc.setLfoRate (0, 1.0f);
    proc.addAssignment (0, bandParamId (0, "gain"), lfoOnGain ? 0.2f : 0.0f);
    proc.setNonRealtime (true);
    proc.prepareToPlay (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (1);
    const double start = threadCpuSeconds();
    for (int done = 0; done < (int) (exportSeconds * rate); done += block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        proc.processBlock (buffer, midi);
    }
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
    return threadCpuSeconds() - start;
}

void BM_OfflineExport (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    double withLfo = 0.0, still = 0.0;
    for (auto _ : state)
    {
        still = exportOnce (false);
        withLfo = exportOnce (true);
        state.SetIterationTime (withLfo);
    }
    state.counters["realtime_x"] = exportSeconds / withLfo;
    state.counters["still_realtime_x"] = exportSeconds / still;
    state.counters["design_share_pct"] = 100.0 * (withLfo - still) / withLfo;
}
} // namespace

BENCHMARK (BM_OfflineExport)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
