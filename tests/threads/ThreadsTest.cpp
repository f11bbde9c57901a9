// The three threads a host runs the processor on, all at once: the timer with editor-like edits
// on the message thread (this one), processing on an audio thread, and state restores from a
// third thread, as some hosts call them. Nothing may crash, the audio must stay finite, and
// when the storm is over the last restore must stand whole.
#include "support/EngineScene.h"

#include <atomic>
#include <thread>

namespace vesk
{
namespace
{
using test::ProcessorHarness;

constexpr double rate = 48000.0;
constexpr int preparedBlock = 512;
constexpr auto stormLength = std::chrono::milliseconds (3000);

/** A state with bands on every engine kind (frequencies well above the bottom of the range),
    assignments and source settings; `variant` makes two of them differ everywhere. */
juce::MemoryBlock makeState (int variant)
{
    ProcessorHarness h;
    juce::Random r (100 + variant);
    test::putBandsOnEveryEngine (h, r);
    for (int b = 0; b < numBands; ++b)
        h.set (bandParamId (b, "freq"), 100.0f + 150.0f * (float) b + 40.0f * (float) variant);
    h.set ("outGain", variant == 0 ? -2.0f : 3.0f);
    h.set ("bandsSerial", (float) variant);
    h->setSerialOrder (variant == 0 ? "2,1,0" : "5,4,3");
    h->addAssignment (variant, bandParamId (3 + variant, "gain"), 0.5f);
    h->addAssignment (9 + variant, "mix", -0.2f);
    h->addAssignment (2, bandParamId (7, "time"), 0.3f);
    h->setLfoRate (variant, 2.0f + (float) variant);
    h->setEnvAttack (variant, 0.05f);
    juce::MemoryBlock block;
    h->getStateInformation (block);
    return block;
}

/** What must match after the storm: every parameter, the assignments and the serial order. */
struct Outcome
{
    std::vector<float> values;
    std::vector<juce::String> assignments;
    juce::String serialOrder;

    explicit Outcome (VeskEQProcessor& p) : values (test::allPlainValues (p)), serialOrder (p.getSerialOrder())
    {
        for (const auto& a : p.getAssignments())
            assignments.push_back (juce::String (a.source) + a.target + juce::String (a.depth) + juce::String (a.auxSource));
    }
    bool operator== (const Outcome& o) const
    {
        return values == o.values && assignments == o.assignments && serialOrder == o.serialOrder;
    }
};
} // namespace

TEST (Threads, TimerAudioAndStateRestoresTogether)
{
    const juce::MemoryBlock states[] = { makeState (0), makeState (1) };
    juce::MemoryBlock garbage (3000);
    juce::Random (5).fillBitsRandomly (garbage.getData(), garbage.getSize());

    ProcessorHarness h;
    h->prepareToPlay (rate, preparedBlock);
    h->setStateInformation (states[0].getData(), (int) states[0].getSize());

    std::atomic<bool> stopAudio { false }, stopRestores { false };
    std::atomic<int> blocks { 0 }, restores { 0 }, badSamples { 0 };

    std::thread audio (
        [&]
        {
        juce::AudioBuffer<float> buffer (2, 2 * preparedBlock);
        juce::MidiBuffer midi;
        juce::Random r (1);
        while (! stopAudio.load())
        {
            const int n = 1 + r.nextInt (2 * preparedBlock);
            buffer.setSize (2, n, false, false, true);
            test::fillNoise (buffer, n, r, 0.3f);
            h->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        badSamples.fetch_add (1);
            blocks.fetch_add (1);
        }
    });

    std::thread restorer (
        [&]
        {
        int k = 0;
        while (! stopRestores.load())
        {
            const auto& block = k % 5 == 4 ? garbage : states[k % 2];
            h->setStateInformation (block.getData(), (int) block.getSize());
            restores.fetch_add (1);
            ++k;
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }
        // The last word: a whole state, which must stand as it is.
        h->setStateInformation (states[0].getData(), (int) states[0].getSize());
    });

    // The message thread: the timer, edits as the editor makes them, and saves as a host makes them.
    juce::Random r (2);
    const auto targets = test::modulationTargetIds();
    int saves = 0, unparsable = 0;
    // The storm runs its length and then until every thread has done enough rounds to mean something:
    // a loaded machine (sanitizers, builds beside it) slows the threads, not the clock.
    const auto start = std::chrono::steady_clock::now();
    const auto enoughRounds = [&] { return blocks.load() > 100 && restores.load() > 100; };
    while (std::chrono::steady_clock::now() < start + stormLength
           || (! enoughRounds() && std::chrono::steady_clock::now() < start + 20 * stormLength))
    {
        h.tick();
        const int band = r.nextInt (numBands);
        h.set (bandParamId (band, "gain"), -12.0f + 24.0f * r.nextFloat());
        h.set (bandParamId (band, "time"), -20.0f + 40.0f * r.nextFloat());
        if (r.nextBool())
            h->addAssignment (r.nextInt (numModSources), bandParamId (band, r.nextBool() ? "q" : "aux1"), r.nextFloat() - 0.5f);
        else
            h->removeAssignment (r.nextInt (4));
        h->setLfoRate (r.nextInt (numGrandLfos), 0.1f + 5.0f * r.nextFloat());
        if (r.nextInt (4) == 0)
        {
            juce::MemoryBlock saved;
            h->getStateInformation (saved);
            ++saves;
            unparsable += juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize()) == nullptr;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    stopRestores.store (true);
    restorer.join();
    stopAudio.store (true);
    audio.join();

    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_EQ (unparsable, 0) << "of " << saves << " saves";
    EXPECT_GT (blocks.load(), 100);
    EXPECT_GT (restores.load(), 100);

    // The storm left no trace: the processor holds exactly what the last restore gave it.
    ProcessorHarness reference;
    reference->setStateInformation (states[0].getData(), (int) states[0].getSize());
    EXPECT_TRUE (Outcome (*h) == Outcome (*reference));
    EXPECT_EQ (test::firstParameterOutOfRange (*h), juce::String());

    // And the timer and audio go on from it.
    h.tick();
    const auto out = h.run (test::noise (48000, 0.3f), preparedBlock);
    for (const auto& channel : out)
        for (const float y : channel)
            ASSERT_TRUE (std::isfinite (y));
}
} // namespace vesk

namespace vesk
{
// A host may activate the processor on its own thread (an export often does) while the timer runs
// on the message thread. Here the host's thread prepares at changing rates and block sizes, plays
// a few blocks and releases, over and over, while the timer designs and hands over a new kernel
// whenever the last one has faded in: prepare and the kernel hand-over touch the same slots.
TEST (Threads, PrepareAndReleaseFromAnotherThreadWhileTheTimerDesignsKernels)
{
    ProcessorHarness h;
    for (int b = 0; b < 6; ++b)
        h.setBand (b, { { "used", 1.0f },
                        { "smoothVesk", 0.0f },
                        { "freq", 200.0f * (float) (b + 1) },
                        { "gain", b % 2 == 0 ? 4.0f : -4.0f } });
    h->prepareToPlay (rate, preparedBlock);

    const int cycles = juce::SystemStats::getEnvironmentVariable ("VESK_PREPARE_CYCLES", "1000").getIntValue();
    std::atomic<int> done { 0 }, badSamples { 0 };
    std::thread host (
        [&]
        {
        constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
        constexpr int blockSizes[] = { 512, 173, 1024, 64 };
        juce::AudioBuffer<float> buffer (2, 1024);
        juce::MidiBuffer midi;
        juce::Random r (3);
        for (int i = 0; i < cycles; ++i)
        {
            const int block = blockSizes[i % 4];
            h->releaseResources();
            h->prepareToPlay (rates[i % 3], block);
            // Long enough, most of the time, for a kernel on its way to fade in, so that the
            // timer designs and hands over the next one while this thread goes on.
            for (int played = 0; played < 6000; played += block)
            {
                buffer.setSize (2, block, false, false, true);
                test::fillNoise (buffer, block, r, 0.3f);
                h->processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < block; ++n)
                        if (! std::isfinite (buffer.getSample (c, n)))
                            badSamples.fetch_add (1);
            }
            done.fetch_add (1);
        }
    });

    // The message thread: a tick after every gain change, so each tick asks for a new design.
    for (int t = 0; done.load() < cycles; ++t)
    {
        h.set (bandParamId (t % 6, "gain"), (float) (t % 13) - 6.0f);
        h.tick();
    }
    host.join();
    EXPECT_EQ (badSamples.load(), 0);

    // Then it plays on as usual: with the bands put away, the output is the input delayed by
    // exactly the latency the processor reports.
    for (int b = 0; b < 6; ++b)
        h.set (bandParamId (b, "used"), 0.0f);
    h->prepareToPlay (rate, preparedBlock);
    const auto in = test::noise (2 * (int) rate, 0.3f);
    const auto out = h.play (in, preparedBlock);
    const int latency = h->getLatencySamples();
    ASSERT_EQ (latency, 480);
    float err = 0.0f;
    for (size_t i = (size_t) rate; i < in.size(); ++i)
        err = std::max (err, std::abs (out[i] - in[i - (size_t) latency]));
    EXPECT_LT (err, 1e-6f);
}
} // namespace vesk
