// The audio thread must never call an allocator. The test binary's allocator hooks
// (support/AllocationGuard.cpp) count every call made on a thread while it is watched: the C
// allocator, operator new and delete, in our code and in every library we call.
#include "processor/dsp/PartitionedConvolver.h"
#include "support/AllocationGuard.h"
#include "support/EngineScene.h"
#include "support/ProcessorFixture.h"

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace vesk
{
namespace
{
/** Plays noise through processBlock, ticking the timer between blocks about as often as real time
    would (designs, kernel hand-overs and fades included). Returns the first allocating block's
    description, or an empty string; buffers are prepared outside the watched region. */
std::string allocationsWhileProcessing (test::ProcessorHarness& h, int numBlocks, int blockSize, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);
    const int blocksPerTick = std::max (1, 1584 / blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        const test::ScopedAllocationCounter allocations;
        h->processBlock (buffer, midi);
        if (allocations.count() > 0)
            return "block " + std::to_string (b) + ": " + allocations.describe();
        if (b % blocksPerTick == blocksPerTick - 1)
            h.tick();
    }
    return {};
}

template <typename Function>
Function* opaque (Function* f)
{
    // Through a volatile pointer the compiler cannot pair and drop an allocation and its release.
    Function* volatile p = f;
    return p;
}
} // namespace

// Each allocator, called directly: the guard sees every one of them.
TEST (RealtimeSafety, GuardSeesEveryAllocator)
{
    struct Case
    {
        const char* what;
        std::function<void()> call;
        int calls;
    };
    const Case cases[] = {
        { "malloc and free", [] { opaque (std::free) (opaque (std::malloc) (24)); }, 2 },
        { "calloc", [] { std::free (opaque (std::calloc) (3, 8)); }, 2 },
        { "realloc", [] { std::free (opaque (std::realloc) (nullptr, 40)); }, 2 },
        { "memalign", [] { std::free (opaque (memalign) (64, 100)); }, 2 },
        { "posix_memalign", [] { void* p = nullptr; if (opaque (posix_memalign) (&p, 64, 100) == 0) std::free (p); }, 2 },
        { "aligned_alloc", [] { std::free (opaque (std::aligned_alloc) (64, 128)); }, 2 },
        { "valloc", [] { std::free (opaque (valloc) (100)); }, 2 },
        { "new and delete", [] { int* volatile p = new int (3); delete p; }, 2 },
        { "array new", [] { char* volatile p = new char[77]; delete[] p; }, 2 },
        { "aligned new", [] { struct alignas (128) Wide { char c[128]; }; Wide* volatile p = new Wide; delete p; }, 2 },
        { "a vector growing", [] { std::vector<int> v; v.push_back (1); }, 2 },
    };
    for (const auto& c : cases)
    {
        const test::ScopedAllocationCounter allocations;
        c.call();
        EXPECT_EQ (allocations.count(), c.calls) << c.what;
    }
}

// What the audio thread used to do: JUCE's convolution runs FFTW's in-place real transforms, whose
// buffered solvers allocate a scratch buffer on every execution. The guard must see that call,
// deep inside FFTW, while our own convolver on the same kernel makes none.
TEST (RealtimeSafety, GuardCatchesFftwAllocatingInsideJucesConvolution)
{
    constexpr int block = 512;
    const juce::dsp::ProcessSpec spec { 48000.0, (juce::uint32) block, 2 };
    juce::Random random (5);
    juce::AudioBuffer<float> kernel (1, 4096);
    for (int i = 0; i < kernel.getNumSamples(); ++i)
        kernel.setSample (0, i, (random.nextFloat() - 0.5f) * 0.01f);
    juce::AudioBuffer<float> buffer (2, block);
    const auto fill = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
    };

    juce::dsp::Convolution juces (juce::dsp::Convolution::NonUniform { 512 });
    juces.prepare (spec);
    juces.loadImpulseResponse (juce::AudioBuffer<float> (kernel), 48000.0, juce::dsp::Convolution::Stereo::no,
                               juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    for (int i = 0; i < 400 && juces.getCurrentIRSize() != kernel.getNumSamples(); ++i)
    {
        fill();
        juce::dsp::AudioBlock<float> audio (buffer);
        juces.process (juce::dsp::ProcessContextReplacing<float> (audio));
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    ASSERT_EQ (juces.getCurrentIRSize(), kernel.getNumSamples());

    std::vector<test::AllocatorCall> seen;
    int calls = 0;
    for (int b = 0; b < 8; ++b)
    {
        fill();
        juce::dsp::AudioBlock<float> audio (buffer);
        const test::ScopedAllocationCounter allocations;
        juces.process (juce::dsp::ProcessContextReplacing<float> (audio));
        calls += allocations.count();
        for (auto& call : allocations.calls())
            seen.push_back (std::move (call));
    }
    EXPECT_GT (calls, 0);
    const bool insideFftw = std::any_of (seen.begin(), seen.end(),
                                         [] (const test::AllocatorCall& c) {
        return c.size > 0 && c.stackContains ("libfftw3f") && c.stackContains ("performRealOnly");
    });
    EXPECT_TRUE (insideFftw) << (seen.empty() ? std::string ("no call") : seen.front().describe());

    PartitionedConvolver ours;
    ours.prepare (2, kernel.getNumSamples(), block);
    const PartitionedKernel partitioned (kernel.getReadPointer (0), kernel.getNumSamples(), 48000.0, ours.getTick());
    ours.setKernel (&partitioned);
    for (int b = 0; b < 16; ++b)
    {
        fill();
        const test::ScopedAllocationCounter allocations;
        ours.process (buffer.getArrayOfWritePointers(), 2, block);
        ASSERT_EQ (allocations.count(), 0) << allocations.describe();
    }
}

TEST (RealtimeSafety, ProcessBlockAllocatesNothing)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> params;
        int blockSize;
    };
    const Case cases[] = {
        { "defaults", {}, 512 },
        { "defaults, small blocks", {}, 64 },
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
        h->setEditorOpen (true);
        h->prepareToPlay (48000.0, 512);
        h->audioEngine().publishRouting (true);
        // Long enough for the first design to be handed over and faded in.
        EXPECT_EQ (allocationsWhileProcessing (h, 20 * 48000 / (8 * c.blockSize), c.blockSize), "") << c.what;
    }

    // Bands on their engines, with the timer publishing targets between blocks.
    {
        test::ProcessorHarness h;
        const float settings[][4] = {
            // shape, mode, parallel, fb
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
            EXPECT_EQ (allocationsWhileProcessing (h, 8, round == 3 ? 1500 : 512), "") << "engines, round " << round;
        }
    }

    // Every engine kind at once, in both routings and at both ends of the usual block sizes,
    // through the first designs and their fades.
    for (const float serial : { 0.0f, 1.0f })
    {
        for (const int blockSize : { 64, 512 })
        {
            test::ProcessorHarness h;
            juce::Random r (11);
            test::putBandsOnEveryEngine (h, r);
            h.set ("bandsSerial", serial);
            h->prepareToPlay (48000.0, 512);
            EXPECT_EQ (allocationsWhileProcessing (h, 48000 / blockSize, blockSize), "")
                << "every engine kind, " << (serial > 0.5f ? "serial" : "parallel") << ", blocks of " << blockSize;
        }
    }

    // Leaving bypass in the middle of a stream.
    test::ProcessorHarness h;
    h->prepareToPlay (48000.0, 512);
    h.set ("bypassAll", 1.0f);
    allocationsWhileProcessing (h, 4, 512);
    h.set ("bypassAll", 0.0f);
    EXPECT_EQ (allocationsWhileProcessing (h, 4, 512), "") << "leaving bypass";
}
} // namespace vesk
