// A host may save and restore the state from a thread of its own while the message thread runs
// the timer and the editor reads modulation: the two must share nothing unguarded.
#include "support/ProcessorFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace vesk::test
{
TEST (PluginState, StateCallsFromAHostThreadRaceNothing)
{
    ProcessorHarness source;
    for (int i = 0; i < 40; ++i)
        source->addAssignment (i % 5, bandParamId (i % numBands, i < numBands ? "gain" : "q"), 0.01f * (float) i);
    juce::MemoryBlock block;
    source->getStateInformation (block);
    const auto empty = stateBlockFromText ("<PARAMS/>");

    ProcessorHarness h;
    std::atomic<bool> done { false };
    std::thread host (
        [&]
        {
        for (int i = 0; i <= 150; ++i) // ends on the block with assignments
        {
            const auto& b = i % 2 == 0 ? block : empty;
            h->setStateInformation (b.getData(), (int) b.getSize());
            juce::MemoryBlock saved;
            h->getStateInformation (saved);
        }
        done = true;
    });
    float sink = 0.0f;
    while (! done)
    {
        h.tick();
        for (int band = 0; band < numBands; ++band)
            sink += h->applyBandModulation (band, "gain", 0.0f);
        sink += h->getModSourceDisplayValue (5);
    }
    host.join();
    EXPECT_TRUE (std::isfinite (sink));
    EXPECT_EQ (h->getAssignments().size(), 40u);
}
} // namespace vesk::test
