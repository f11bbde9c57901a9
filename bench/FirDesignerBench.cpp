#include "processor/ParameterLayout.h"
#include "processor/dsp/ConvolutionCrossfader.h"
#include "processor/dsp/FirDesigner.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

/** Twenty bands of every shape the FIR engine renders, spread over the spectrum, half of them
    moved in time. */
std::vector<vesk::ResponseBand> mixedBands()
{
    using namespace vesk;
    const int shapes[] = { BandShape::bell, BandShape::flatBell, BandShape::ripple,  BandShape::lowShelf, BandShape::highShelf,
                           BandShape::tilt, BandShape::lowCut,   BandShape::highCut, BandShape::notch,    BandShape::bell };
    std::vector<ResponseBand> bands (20);
    for (int i = 0; i < 20; ++i)
    {
        auto& b = bands[(size_t) i];
        b.enabled = true;
        b.shape = shapes[i % 10];
        b.freq = 40.0 * std::pow (400.0, i / 19.0);
        b.gain = (i % 2 == 0 ? 6.0 : -4.0);
        b.q = 0.7 + 0.2 * (i % 7);
        b.time = b.shape == BandShape::notch ? 0.0 : (i % 2 == 0 ? 3.0 : -2.0) * (i % 4 == 0 ? 1.0 : 0.0);
        b.rings = 1.0 + i % 5;
        b.slope = cutSlopeForAux ((i % 9) / 8.0);
        b.flatness = 0.7;
    }
    return bands;
}

/** One kernel design; range(0) is the kernel length, range(1) 1 for minimum phase. */
void BM_DesignKernel (benchmark::State& state)
{
    const auto bands = mixedBands();
    const int length = (int) state.range (0);
    const bool minimumPhase = state.range (1) != 0;
    const int size = vesk::FirDesigner::designSizeFor (length);
    // The first design of a size makes its FFT plans; that is not what the timer pays each tick.
    benchmark::DoNotOptimize (vesk::FirDesigner::designKernel (bands.data(), 20, rate, 10.0, 8.0, size, length, minimumPhase));
    for (auto _ : state)
        benchmark::DoNotOptimize (
            vesk::FirDesigner::designKernel (bands.data(), 20, rate, 10.0, 8.0, size, length, minimumPhase));
}
BENCHMARK (BM_DesignKernel)
    ->ArgsProduct ({ { 4096, 262144 }, { 0, 1 } })
    ->ArgNames ({ "K", "minPhase" })
    ->Unit (benchmark::kMillisecond);

/** Renders 10 s of stereo noise through the FIR path with a 20-band kernel; with range(0) = 1 a
    new kernel (one band's time moved) is designed and handed over every 100 ms, as while a band's
    time is automated. Reports the real-time factor. */
void BM_FirScene (benchmark::State& state)
{
    const bool automated = state.range (0) != 0;
    constexpr int block = 512;
    constexpr int seconds = 10;
    auto bands = mixedBands();
    const int length = vesk::FirDesigner::kernelLengthFor (0.0, 8.0, 10.0, rate);
    const int size = vesk::FirDesigner::designSizeFor (length);

    vesk::ConvolutionCrossfader crossfader;
    crossfader.prepare ({ rate, (juce::uint32) block, 2 });
    crossfader.submitKernel (vesk::FirDesigner::designKernel (bands.data(), 20, rate, 10.0, 8.0, size, length, false), rate,
                             2160);

    juce::AudioBuffer<float> noise (2, block);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            noise.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

    juce::AudioBuffer<float> buffer (2, block);
    const int blocks = (int) (seconds * rate) / block;
    const int blocksPerDesign = (int) (0.1 * rate) / block;
    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            if (automated && b % blocksPerDesign == 0)
            {
                state.PauseTiming();
                bands[0].time = 3.0 * std::sin (b * 0.01);
                crossfader.submitKernel (vesk::FirDesigner::designKernel (bands.data(), 20, rate, 10.0, 8.0, size, length, false),
                                         rate, 1056);
                state.ResumeTiming();
            }
            buffer.makeCopyOf (noise, true);
            crossfader.process (buffer);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double audioSeconds = (double) blocks * block / rate * (double) state.iterations();
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_FirScene)->Arg (0)->Arg (1)->ArgName ("automated")->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
