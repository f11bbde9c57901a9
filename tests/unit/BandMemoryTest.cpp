// Band memory follows what runs: the timer puts it in place before a band's engine is published,
// and takes it back only once the audio thread can no longer be using it.
#include "support/AllocationGuard.h"
#include "support/ProcessorFixture.h"

namespace vesk
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

/** One block of an impulse (at its first sample when `impulse`) or silence; returns channel 0
    and the allocations processBlock made. */
std::pair<std::vector<float>, int> playBlock (VeskEQProcessor& p, bool impulse)
{
    juce::AudioBuffer<float> buffer (2, block);
    buffer.clear();
    if (impulse)
        for (int c = 0; c < 2; ++c)
            buffer.setSample (c, 0, 1.0f);
    juce::MidiBuffer midi;
    const test::ScopedAllocationCounter allocations;
    p.processBlock (buffer, midi);
    const int count = allocations.count();
    return { std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + block), count };
}
} // namespace

TEST (BandMemory, DefaultStateHoldsNoEngineMemory)
{
    test::ProcessorHarness h;
    h->prepareToPlay (rate, block);
    for (int i = 0; i < 3; ++i)
    {
        h.tick();
        playBlock (*h, false);
    }
    for (int b = 0; b < numBands; ++b)
        EXPECT_EQ (h->audioEngine().band (b).heldParts(), 0u) << "band " << b;
}

// Host automation switches a band on between two ticks: until the timer has its memory in place
// the band is not rendered (the output stays the aligned dry signal), and nothing is allocated on
// the audio thread; within two ticks its engine runs.
TEST (BandMemory, BandSwitchedOnBetweenTicksWaitsForItsMemory)
{
    struct Case
    {
        const char* what;
        int shape;
        int mode;
        EngineKind kind;
    };
    const Case cases[] = {
        { "smooth bell", BandShape::bell, VeskMode::time, EngineKind::smooth },
        { "smooth low shelf", BandShape::lowShelf, VeskMode::time, EngineKind::smooth },
        { "FFT band", BandShape::bell, VeskMode::fft, EngineKind::fft },
        { "Shep band", BandShape::bell, VeskMode::shep, EngineKind::shep },
    };
    for (const auto& c : cases)
    {
        test::ProcessorHarness h;
        h.setBand (0, { { "shape", (float) c.shape }, { "veskMode", (float) c.mode }, { "gain", 6.0f }, { "time", 4.0f } });
        h->prepareToPlay (rate, block);
        h.tick();
        const int latency = h->getLatencySamples();

        h.set (bandParamId (0, "used"), 1.0f); // between ticks
        std::vector<float> out;
        int allocations = 0;
        for (int i = 0; i * block < latency + block; ++i)
        {
            auto [y, count] = playBlock (*h, i == 0);
            out.insert (out.end(), y.begin(), y.end());
            allocations += count;
        }
        EXPECT_EQ (allocations, 0) << c.what;
        EXPECT_EQ (h->audioEngine().band (0).engineKind.load(), EngineKind::fir) << c.what << ": ran before the timer saw it";
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ (out[i], i == (size_t) latency ? 1.0f : 0.0f) << c.what << " sample " << i;

        for (int tick = 0; tick < 2 && h->audioEngine().band (0).engineKind.load() != c.kind; ++tick)
        {
            h.tick();
            allocations += playBlock (*h, false).second;
        }
        EXPECT_EQ (h->audioEngine().band (0).engineKind.load(), c.kind) << c.what << ": not running after two ticks";
        EXPECT_NE (h->audioEngine().band (0).heldParts(), 0u) << c.what;
        for (int i = 0; i < 20; ++i)
        {
            auto [y, count] = playBlock (*h, i == 0);
            allocations += count;
            for (float v : y)
                ASSERT_TRUE (std::isfinite (v)) << c.what;
        }
        EXPECT_EQ (allocations, 0) << c.what;
    }
}

// Memory a band stops using is freed by the timer, but never while the audio thread is inside a
// block that began before the band stopped.
TEST (BandMemory, FreedOnlyAfterTheAudioThreadLetGo)
{
    test::ProcessorHarness h;
    h.setBand (0, { { "used", 1.0f }, { "time", 4.0f } });
    h->prepareToPlay (rate, block);
    h.tick();
    playBlock (*h, false);
    ASSERT_EQ (h->audioEngine().band (0).engineKind.load(), EngineKind::smooth);
    ASSERT_NE (h->audioEngine().band (0).heldParts(), 0u);

    h.set (bandParamId (0, "used"), 0.0f);
    h->audioEngine().beginBlock(); // a block is running on the audio thread
    for (int i = 0; i < 3; ++i)
        h.tick();
    EXPECT_EQ (h->audioEngine().band (0).engineKind.load(), EngineKind::fir);
    EXPECT_NE (h->audioEngine().band (0).heldParts(), 0u) << "freed under a running block";

    h->audioEngine().endBlock(); // that block ended
    h.tick();
    EXPECT_EQ (h->audioEngine().band (0).heldParts(), 0u);

    // Switched on again, and re-prepared at another rate: held again, playing cleanly.
    h.set (bandParamId (0, "used"), 1.0f);
    h.tick();
    EXPECT_NE (h->audioEngine().band (0).heldParts(), 0u);
    h->prepareToPlay (192000.0, block);
    EXPECT_NE (h->audioEngine().band (0).heldParts(), 0u);
    for (int i = 0; i < 50; ++i)
    {
        const auto [y, count] = playBlock (*h, i % 10 == 0);
        EXPECT_EQ (count, 0);
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 4.0f);
    }
}
} // namespace vesk
