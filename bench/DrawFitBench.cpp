#include "editor/eq/DrawFit.h"
#include "editor/eq/DrawStroke.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using Point = juce::Point<float>;

/** A wave with about twenty peaks and dips drawn from left to right across the display at its
    design size, with three loops of 40 px drawn on the way: more candidate bands than the fit may
    keep, so every solve runs at or near the full twenty. */
std::vector<Point> busyStroke (const juce::Rectangle<float>& plot, const vesk::DisplayRange& range)
{
    std::vector<Point> stroke;
    const auto waveAt = [&] (float x)
    {
        const double f = vesk::xToFrequency (x, plot);
        return Point (x, vesk::dbToY ((float) (6.0 * std::sin (6.0 * std::log2 (f))), plot, range));
    };
    const float loopsAt[] = { 250.0f, 550.0f, 850.0f };
    for (float x = plot.getX(); x <= plot.getRight(); x += 4.0f)
    {
        const auto p = waveAt (x);
        vesk::addDrawPoint (stroke, p, plot);
        for (const float at : loopsAt)
        {
            if (x < at || x >= at + 4.0f)
                continue;
            const Point centre = p + Point (20.0f, 0.0f);
            for (int i = 1; i <= 32; ++i)
            {
                const float angle = juce::MathConstants<float>::pi * (1.0f - (float) i / 16.0f);
                vesk::addDrawPoint (stroke, centre + Point (20.0f * std::cos (angle), 20.0f * std::sin (angle)), plot);
            }
        }
    }
    return stroke;
}

/** The whole fit a mouse release runs, from the stroke to the band settings to write. */
void BM_DrawFit (benchmark::State& state)
{
    const auto plot = vesk::plotAreaFor (1032, 522);
    const auto range = vesk::makeDisplayRange (12);
    const auto stroke = busyStroke (plot, range);

    const auto check = vesk::fitBandsToDrawing (stroke, plot, range);
    int timeMoved = 0;
    for (int i = 0; i < check.numBands; ++i)
        timeMoved += check.bands[(size_t) i].time != 0.0 ? 1 : 0;
    if (check.numBands != 20 || timeMoved == 0)
    {
        state.SkipWithError ("the scene no longer fits 20 bands with loops among them");
        return;
    }

    for (auto _ : state)
        benchmark::DoNotOptimize (vesk::fitBandsToDrawing (stroke, plot, range));
    state.counters["bands"] = check.numBands;
    state.counters["loopBands"] = timeMoved;
    state.counters["strokePoints"] = (double) stroke.size();
}
BENCHMARK (BM_DrawFit)->Unit (benchmark::kMillisecond);
} // namespace
