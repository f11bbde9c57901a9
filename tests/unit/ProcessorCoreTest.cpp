/*
 * Checks the processor's fixed properties: which bus layouts it accepts, its state right after
 * construction, and the latency it reports for each sample rate and setting. Each test builds its
 * own ProcessorHarness and reads the processor through it.
 */
#include "support/ProcessorFixture.h"

namespace vesk
{
using test::ProcessorHarness;
using Set = juce::AudioChannelSet;

TEST (ProcessorCore, BusLayouts)
{
    ProcessorHarness h;
    struct Case
    {
        const char* what;
        Set in, out;
        bool hasSide;
        Set side;
        bool accepted;
    };
    // Main input and output must match and be mono or stereo; an optional sidechain may be
    // disabled, mono or stereo, whatever the main width.
    const Case cases[] = {
        { "mono in and out", Set::mono(), Set::mono(), false, {}, true },
        { "stereo in and out", Set::stereo(), Set::stereo(), false, {}, true },
        { "mono in, stereo out", Set::mono(), Set::stereo(), false, {}, false },
        { "stereo in, mono out", Set::stereo(), Set::mono(), false, {}, false },
        { "5.1 main", Set::create5point1(), Set::create5point1(), false, {}, false },
        { "stereo, sidechain disabled", Set::stereo(), Set::stereo(), true, Set::disabled(), true },
        { "stereo, mono sidechain", Set::stereo(), Set::stereo(), true, Set::mono(), true },
        { "stereo, stereo sidechain", Set::stereo(), Set::stereo(), true, Set::stereo(), true },
        { "stereo, three-channel sidechain", Set::stereo(), Set::stereo(), true, Set::createLCR(), false },
        { "mono, stereo sidechain", Set::mono(), Set::mono(), true, Set::stereo(), true },
        { "disabled main", Set::disabled(), Set::disabled(), false, {}, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        if (c.hasSide)
            layout.inputBuses.add (c.side);
        EXPECT_EQ (h->isBusesLayoutSupported (layout), c.accepted) << c.what;
    }
}

TEST (ProcessorCore, StateRightAfterConstruction)
{
    ProcessorHarness h;
    EXPECT_EQ (h->getName(), "Vesk EQ");
    // 10 ms of latency right after construction.
    EXPECT_DOUBLE_EQ (h->getLatencyMs(), 10.0);
    EXPECT_TRUE (h->bandControl().isRebuildRequested());
    const auto order = h->audioEngine().getPublishedOrder();
    // The published band order starts as the identity, checked for its first 20 entries.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (order[(size_t) i], i);
    // 4096 samples counted at 48 kHz, about 85.3 ms; the value is unchanged after preparing at 96
    // kHz.
    EXPECT_DOUBLE_EQ (h->getTailLengthSeconds(), 4096.0 / 48000.0);
    h->prepareToPlay (96000.0, 256);
    EXPECT_DOUBLE_EQ (h->getTailLengthSeconds(), 4096.0 / 48000.0) << "tail is counted at a fixed 48 kHz";
    EXPECT_FALSE (h->acceptsMidi());
    EXPECT_FALSE (h->producesMidi());
    EXPECT_TRUE (h->hasEditor());
    EXPECT_EQ (h->getNumPrograms(), 1);
    EXPECT_EQ (h->getBypassParameter(), h->getParameterState().getParameter ("bypassAll"));
    EXPECT_EQ (h->getMainBusNumInputChannels(), 2);
    EXPECT_EQ (h->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_FALSE (h->getBus (true, 1)->isEnabled());
}

TEST (ProcessorCore, ReportsLatencyForTheRateAndFollowsZeroLatency)
{
    ProcessorHarness h;
    struct Case
    {
        double rate;
        int samples;
    };
    // Latency is 10 ms at the prepared rate, rounded to whole samples: 22050 × 0.01 = 220.5 gives
    // 221.
    for (const auto& c : { Case { 48000.0, 480 }, Case { 44100.0, 441 }, Case { 22050.0, 221 }, Case { 96000.0, 960 } })
    {
        h->prepareToPlay (c.rate, 512);
        EXPECT_EQ (h->getLatencySamples(), c.samples) << c.rate;
    }

    h->prepareToPlay (48000.0, 512);
    h.set ("zeroLat", 1.0f);
    // The tick applies zeroLat, which drops the latency to 0.
    h.tick();
    EXPECT_DOUBLE_EQ (h->getLatencyMs(), 0.0);
    EXPECT_EQ (h->getLatencySamples(), 0);

    h.set ("zeroLat", 0.0f);
    h.set ("b2_used", 1.0f);
    h.set ("b2_range", 3.0f); // +/- 100 ms
    h.tick();
    // With this band in use, latency rises to 100 ms, which is 4800 samples at 48 kHz.
    EXPECT_DOUBLE_EQ (h->getLatencyMs(), 100.0);
    EXPECT_EQ (h->getLatencySamples(), 4800);
}
} // namespace vesk
