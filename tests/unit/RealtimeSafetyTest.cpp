// The audio thread must never allocate. The test binary's allocation functions
// (support/AllocationGuard.cpp) count every allocation made on a thread while it is watched.
#include "support/AllocationGuard.h"
#include "support/ProcessorFixture.h"

namespace vesk
{
namespace
{
/** Counts allocations made by processBlock alone; buffers are prepared outside the armed region. */
int allocationsWhileProcessing (VeskEQProcessor& proc, int numBlocks, int blockSize, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    int count = 0;
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        const test::ScopedAllocationCounter allocations;
        proc.processBlock (buffer, midi);
        count += allocations.count();
    }
    return count;
}
} // namespace

TEST (RealtimeSafety, GuardSeesAllocations)
{
    int seen = 0;
    {
        const test::ScopedAllocationCounter allocations;
        int* volatile p = new int (3); // volatile: the allocation cannot be elided
        seen = allocations.count();
        delete p;
    }
    EXPECT_EQ (seen, 1);
}

TEST (RealtimeSafety, ProcessBlockAllocatesNothing)
{
    struct Case { const char* what; std::vector<std::pair<const char*, float>> params; int blockSize; };
    const Case cases[] = {
        { "defaults", {}, 512 },
        { "block four times the prepared size", {}, 2048 },
        { "odd block longer than prepared", {}, 777 },
        { "master stage busy", { { "agc", 1.0f }, { "mix", 40.0f }, { "clipOn", 1.0f }, { "outGain", 3.0f } }, 512 },
        { "bypass", { { "bypassAll", 1.0f } }, 512 },
        { "serial routing", { { "bandsSerial", 1.0f } }, 512 },
    };
    for (const auto& c : cases)
    {
        test::ProcessorHarness h;
        for (const auto& [id, v] : c.params)
            h.set (id, v);
        h->editorOpen.store (true);
        h->prepareToPlay (48000.0, 512);
        h->serialRouting.store (true);
        EXPECT_EQ (allocationsWhileProcessing (*h, 40, c.blockSize), 0) << c.what;
    }

    // Bands on their engines, with the timer publishing targets between blocks.
    {
        test::ProcessorHarness h;
        const float settings[][4] = { // shape, mode, parallel, fb
            { BandShape::bell, VeskMode::time, 0, 0.3f },   { BandShape::lowShelf, VeskMode::time, 0, 0 },
            { BandShape::tilt, VeskMode::time, 0, 0.5f },   { BandShape::lowCut, VeskMode::time, 0, 0 },
            { BandShape::notch, VeskMode::time, 0, 0 },     { BandShape::bell, VeskMode::time, 1, 0 },
            { BandShape::bell, VeskMode::transient, 0, 0 }, { BandShape::ripple, VeskMode::time, 0, 0.9f },
        };
        for (int b = 0; b < 8; ++b)
        {
            h.set (bandParamId (b, "used"), 1.0f);
            h.set (bandParamId (b, "shape"), settings[b][0]);
            h.set (bandParamId (b, "veskMode"), settings[b][1]);
            h.set (bandParamId (b, "parallel"), settings[b][2]);
            h.set (bandParamId (b, "fb"), settings[b][3]);
            h.set (bandParamId (b, "gain"), 6.0f);
            h.set (bandParamId (b, "time"), b % 2 == 0 ? 7.0f : -7.0f);
        }
        h->prepareToPlay (48000.0, 512);
        for (int round = 0; round < 6; ++round)
        {
            h.set ("bandsSerial", round % 2 == 0 ? 0.0f : 1.0f);
            h.tick();
            EXPECT_EQ (allocationsWhileProcessing (*h, 8, round == 3 ? 1500 : 512), 0) << "engines, round " << round;
        }
    }

    // Leaving bypass in the middle of a stream.
    test::ProcessorHarness h;
    h->prepareToPlay (48000.0, 512);
    h.set ("bypassAll", 1.0f);
    allocationsWhileProcessing (*h, 4, 512);
    h.set ("bypassAll", 0.0f);
    EXPECT_EQ (allocationsWhileProcessing (*h, 4, 512), 0) << "leaving bypass";
}
} // namespace vesk
