// One frame of the EQ display while audio plays: the timer's tick (snapshot, checksum, spectrum
// analysis) and the paint of the whole display at design size. The band layer (curves, nodes) is
// kept as an image and only blitted while the bands stay, so with the bands unchanged a frame should
// cost little more than one with no band at all.
#include "BenchScenes.h"
#include "editor/eq/EqDisplay.h"
#include "processor/ParameterLayout.h"
#include "processor/VeskEQProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using vesk::bench::feedAnalyser;
using vesk::bench::setPlain;

enum class Bands
{
    none,
    unchanged, // 20 bands, five moved in time, three selected
    oneMoving, // the same with one band's gain moving every frame, as while it is dragged
    elevenMoving // the same with eleven gains moving every frame, as while they are modulated
};

void useTwentyBands (vesk::VeskEQProcessor& p)
{
    for (int b = 0; b < vesk::numBands; ++b)
    {
        setPlain (p, vesk::bandParamId (b, "used"), 1.0f);
        setPlain (p, vesk::bandParamId (b, "freq"), (float) (30.0 * std::pow (500.0, b / 19.0)));
        setPlain (p, vesk::bandParamId (b, "gain"), (b % 2 == 0 ? 1.0f : -1.0f) * (3.0f + (float) (b % 4) * 2.0f));
        setPlain (p, vesk::bandParamId (b, "q"), 0.7f + 0.2f * (float) (b % 5));
        if (b % 4 == 0) // five bands moved in time, early and late
            setPlain (p, vesk::bandParamId (b, "time"), b % 8 == 0 ? 6.0f : -4.0f);
    }
}

void BM_EqDisplayFrame (benchmark::State& state, Bands bands)
{
    juce::ScopedJuceInitialiser_GUI juce;
    vesk::VeskEQProcessor processor;
    processor.stopTimer();
    processor.prepareToPlay (48000.0, 512);
    if (bands != Bands::none)
        useTwentyBands (processor);
    processor.timerCallback();

    vesk::EqDisplay display (processor);
    display.stopTimer();
    display.setBounds (0, 0, 1032, 522);
    display.setVisible (true);
    if (bands != Bands::none)
        for (int b : { 1, 4, 9 })
            display.getSelection().selected[(size_t) b] = true;
    display.getSelection().primary = bands != Bands::none ? 4 : -1;

    juce::Image image (juce::Image::ARGB, 1032, 522, true);
    juce::Random random (7);
    int frame = 0;
    // The processor's own control tick, which brings the moved gains into the band snapshots, is
    // not the display's cost: it runs outside the timing.
    const int moving = bands == Bands::oneMoving ? 1 : bands == Bands::elevenMoving ? 11 : 0;
    const auto moveBands = [&]
    {
        for (int b = 0; b < moving; ++b)
            setPlain (processor, vesk::bandParamId (b, "gain"), 6.0f * (float) std::sin (0.1 * (frame + 3 * b)));
        processor.timerCallback();
    };
    const auto oneFrame = [&]
    {
        feedAnalyser (processor, random, frame);
        display.timerCallback();
        juce::Graphics g (image);
        display.paintEntireComponent (g, false);
        ++frame;
    };
    for (int i = 0; i < 30; ++i) // node radii settle, curves are cached
        oneFrame();

    for (auto _ : state)
    {
        if (moving > 0)
        {
            state.PauseTiming();
            moveBands();
            state.ResumeTiming();
        }
        oneFrame();
    }
    state.counters["frames"] = frame;
}

BENCHMARK_CAPTURE (BM_EqDisplayFrame, noBands, Bands::none)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_EqDisplayFrame, twentyBandsUnchanged, Bands::unchanged)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_EqDisplayFrame, twentyBandsOneMoving, Bands::oneMoving)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_EqDisplayFrame, twentyBandsElevenMoving, Bands::elevenMoving)->Unit (benchmark::kMicrosecond);
} // namespace
