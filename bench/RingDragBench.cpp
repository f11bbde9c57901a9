// One mouse event of a ring depth drag over n selected bands: the depths written one by one (a
// save of the modulation tree each) against all of them with one save.
#include "processor/VeskEQProcessor.h"

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

namespace
{
using vesk::VeskEQProcessor;

struct DragRig
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::uint32_t clockMs = 100000;
    VeskEQProcessor proc { [this] { return clockMs; } };
    std::vector<std::pair<int, float>> depths;

    explicit DragRig (int bands)
    {
        proc.stopTimer();
        for (int b = 0; b < bands; ++b)
        {
            proc.addAssignment (0, vesk::bandParamId (b, "gain"), 0.2f);
            depths.emplace_back (b, 0.2f);
        }
    }

    void nextEvent (float step)
    {
        for (auto& d : depths)
            d.second = d.second > 0.9f ? -0.9f : d.second + step;
    }
};

void BM_RingDragOneSavePerDepth (benchmark::State& state)
{
    DragRig rig ((int) state.range (0));
    for (auto _ : state)
    {
        rig.nextEvent (0.005f);
        for (const auto& [index, depth] : rig.depths)
            rig.proc.setAssignmentDepth (index, depth);
    }
}

void BM_RingDragOneSave (benchmark::State& state)
{
    DragRig rig ((int) state.range (0));
    for (auto _ : state)
    {
        rig.nextEvent (0.005f);
        rig.proc.setAssignmentDepths (rig.depths);
    }
}
} // namespace

BENCHMARK (BM_RingDragOneSavePerDepth)->Arg (3)->Arg (20)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RingDragOneSave)->Arg (3)->Arg (20)->Unit (benchmark::kMicrosecond);
