// One mouse-drag step of the curve editor, as it reaches the processor: the curve sampled into the
// LFO's table and its points written as text, then the modulation tree saved. A drag sends such a
// step for every mouse event, on the message thread that also paints.
#include "editor/modulation/CurveMath.h"
#include "processor/VeskEQProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace vesk;

/** A processor holding `assignments` modulation assignments, which every save writes out again. */
std::unique_ptr<VeskEQProcessor> processorWith (int assignments)
{
    auto p = std::make_unique<VeskEQProcessor>();
    p->stopTimer();
    for (int i = 0; i < assignments; ++i)
        p->addAssignment (i % numGrandLfos, bandParamId (i % numBands, i < numBands ? "freq" : "gain"), 0.5f);
    return p;
}

/** state.range(0): assignments; state.range(1): 1 for the single save, 0 for table, wave and
    points each saved on their own. */
void BM_CurveEditStep (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto processor = processorWith ((int) state.range (0));
    const bool oneSave = state.range (1) != 0;
    auto points = presetShapePoints (LfoWave::sine);
    int step = 0;
    for (auto _ : state)
    {
        points[4].y = 0.25f + 0.5f * (float) (step++ % 100) / 100.0f; // the dragged point moves
        const auto table = sampleCurveTable (points);
        const auto text = formatCurvePoints (points);
        if (oneSave)
        {
            processor->setLfoCurve (0, table, text);
        }
        else
        {
            processor->setLfoTable (0, table);
            processor->setLfoWave (0, LfoWave::custom);
            processor->setLfoPoints (0, text);
        }
    }
}
BENCHMARK (BM_CurveEditStep)->ArgsProduct ({ { 0, 40 }, { 0, 1 } })->Unit (benchmark::kMicrosecond);
} // namespace
