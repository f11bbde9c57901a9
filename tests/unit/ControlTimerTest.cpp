/*
 * Tests for the control timer, which turns parameter and state-tree values into published engine
 * state. Each test builds a ProcessorHarness, sets parameters, runs one or more timer passes with
 * h.tick(), and then reads what was published: latency, the serial order, each band's engine kind
 * and targets, snapshots, the automatic smooth switch, and the envelope followers. Static helpers
 * such as parseSerialOrder, chooseEngineKind and the range functions are also checked directly,
 * without a timer pass.
 */
#include "processor/RangeFunctions.h"
#include "support/ProcessorFixture.h"

namespace vesk
{
using test::ProcessorHarness;

// Each case configures band 7 and zeroLat, runs one tick, and expects the same latency in
// milliseconds and in samples at 48 samples per ms. For example, an FFT frame of 1024 samples is
// 21.33 ms, which rounds back to 1024 samples.
TEST (ControlTimer, LatencyAt48k)
{
    struct Case
    {
        const char* what;
        // Parameter id and value pairs for setBand. The empty list in "nothing used" leaves band 7
        // at its defaults.
        std::initializer_list<std::pair<const char*, float>> band;
        bool zeroLat;
        double ms;
    };
    // Taken together, the cases show three things: 10 ms is the least latency while zero latency
    // is off, a band counts only when "used" is set, and a switched-off band still counts unless
    // zero latency is on.
    const Case cases[] = {
        { "nothing used", {}, false, 10.0 },
        { "5 ms range still gives 10", { { "used", 1 }, { "range", 0 } }, false, 10.0 },
        { "20 ms range", { { "used", 1 }, { "range", 2 } }, false, 20.0 },
        { "100 ms range", { { "used", 1 }, { "range", 3 } }, false, 100.0 },
        { "unused band does not count", { { "used", 0 }, { "range", 3 } }, false, 10.0 },
        { "switched-off band still counts", { { "used", 1 }, { "on", 0 }, { "range", 3 } }, false, 100.0 },
        { "Freq Shift band does not count", { { "used", 1 }, { "range", 3 }, { "veskMode", 1 } }, false, 10.0 },
        { "custom range", { { "used", 1 }, { "range", 4 }, { "rangeMs", 250 } }, false, 250.0 },
        { "zero latency", { { "used", 1 }, { "range", 3 } }, true, 0.0 },
        // An FFT band's own time range counts too: its frame (21.3 ms) beats the 10 ms range.
        { "FFT band, range 1", { { "used", 1 }, { "range", 1 }, { "veskMode", 3 } }, false, 1024.0 / 48.0 },
        { "FFT band, range 3", { { "used", 1 }, { "range", 3 }, { "veskMode", 3 } }, false, 100.0 },
        { "FFT band under zero latency", { { "used", 1 }, { "range", 3 }, { "veskMode", 3 } }, true, 4096.0 / 48.0 },
        { "switched-off FFT band", { { "used", 1 }, { "on", 0 }, { "range", 1 }, { "veskMode", 3 } }, true, 0.0 },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h->prepareToPlay (48000.0, 512);
        h.setBand (7, c.band);
        h.set ("zeroLat", c.zeroLat ? 1.0f : 0.0f);
        h.tick();
        EXPECT_NEAR (h->getLatencyMs(), c.ms, 1e-9) << c.what;
        EXPECT_EQ (h->getLatencySamples(), (int) std::lround (c.ms * 48.0)) << c.what;
        // FFT mode must be reported active exactly for the cases whose label starts with "FFT
        // band". "switched-off FFT band" therefore expects false.
        EXPECT_EQ (h->isFftModeActive(), juce::String (c.what).startsWith ("FFT band")) << c.what;
    }
}

TEST (ControlTimer, LatencyReportThreshold)
{
    ProcessorHarness h;
    h->prepareToPlay (48000.0, 512);
    h.setBand (0, { { "used", 1 }, { "range", 4 }, { "rangeMs", 100.0f } });
    h.tick();
    ASSERT_DOUBLE_EQ (h->getLatencyMs(), 100.0);
    h.set ("b0_rangeMs", 100.0f); // no change
    // This overwrites the reported latency directly. The next tick recomputes 100 ms and replaces
    // the reported value only when the two differ by more than a threshold, which lies between
    // 0.005 and 0.02 ms.
    h->bandControl().setLatencyMs (100.005);
    h.tick();
    EXPECT_DOUBLE_EQ (h->getLatencyMs(), 100.005) << "a 0.005 ms difference is not reported";
    h->bandControl().setLatencyMs (100.02);
    h.tick();
    EXPECT_DOUBLE_EQ (h->getLatencyMs(), 100.0) << "a 0.02 ms difference is";
}

TEST (ControlTimer, SerialOrderParsing)
{
    struct Case
    {
        const char* text;
        std::vector<int> head;
    };
    // Only the head of each order is checked. Spaces around entries are accepted, an empty string
    // gives 0, 1, 2, 3 and so on, and negative or overflowing numbers are skipped without stopping
    // the parse, as "7" still leads the last case. In the first case the trailing "1" does not
    // reach the head, because the rest is filled in ascending order after 3.
    const Case cases[] = {
        { "3,3,x,25,1", { 3, 0, 1, 2, 4, 5 } },
        { "", { 0, 1, 2, 3 } },
        { " 19, 18 ,17", { 19, 18, 17, 0, 1 } },
        { "-1,5,5,5,20", { 5, 0, 1, 2, 3, 4, 6 } },
        { "2,1,0", { 2, 1, 0, 3 } },
        { "4294967297,99999999999999999999,7", { 7, 0, 1, 2 } },
    };
    for (const auto& c : cases)
    {
        const auto order = parseSerialOrder (c.text);
        for (size_t i = 0; i < c.head.size(); ++i)
            EXPECT_EQ (order[i], c.head[i]) << c.text << " at " << i;
        auto sorted = order;
        std::sort (sorted.begin(), sorted.end());
        // Whatever the text, the result must sort to exactly 0..19, so every band appears once.
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ (sorted[(size_t) i], i) << c.text << ": not a permutation";
    }

    ProcessorHarness h;
    // The order also arrives through the state tree rather than as a parameter. One tick is enough
    // for the engine to publish it, with unlisted bands following in ascending order.
    h->getParameterState().state.setProperty ("serialOrder", "4,2", nullptr);
    h.tick();
    const auto order = h->audioEngine().getPublishedOrder();
    EXPECT_EQ (order[0], 4);
    EXPECT_EQ (order[1], 2);
    EXPECT_EQ (order[2], 0);
}

TEST (ControlTimer, EngineKindTable)
{
    struct Case
    {
        const char* what;
        int shape, mode;
        bool parallel, smooth, serial;
        float fb;
        EngineKind kind;
    };
    // The table fixes precedence. Brownian beats every mode, and runawayRes is chosen in time mode
    // with every flag off. Next come the freqShift, shep, fft and transient modes. In time mode a
    // notch is smooth even with parallel set, while parallel beats the smooth switch for a bell.
    // Smoothing, serial routing or feedback forces the smooth engine, with the feedback threshold
    // lying between 0.005 and 0.01.
    const Case cases[] = {
        { "Brownian beats every mode", BandShape::brownian, VeskMode::fft, true, true, true, 0.5f, EngineKind::brownian },
        { "Runaway Res", BandShape::runawayRes, VeskMode::time, false, false, false, 0, EngineKind::runawayRes },
        { "Freq Shift", BandShape::bell, VeskMode::freqShift, true, true, false, 0, EngineKind::freqShift },
        { "Shep", BandShape::tilt, VeskMode::shep, false, false, false, 0, EngineKind::shep },
        { "FFT", BandShape::notch, VeskMode::fft, false, false, false, 0, EngineKind::fft },
        { "Transient", BandShape::bell, VeskMode::transient, false, false, false, 0, EngineKind::transient },
        { "Notch is smooth", BandShape::notch, VeskMode::time, true, false, false, 0, EngineKind::smooth },
        { "parallel", BandShape::bell, VeskMode::time, true, true, false, 0, EngineKind::parallel },
        { "smooth switch", BandShape::lowShelf, VeskMode::time, false, true, false, 0, EngineKind::smooth },
        { "serial routing", BandShape::bell, VeskMode::time, false, false, true, 0, EngineKind::smooth },
        { "feedback", BandShape::highCut, VeskMode::time, false, false, false, 0.01f, EngineKind::smooth },
        { "tiny feedback stays FIR", BandShape::bell, VeskMode::time, false, false, false, 0.005f, EngineKind::fir },
        { "plain Bell is FIR", BandShape::bell, VeskMode::time, false, false, false, 0, EngineKind::fir },
    };
    for (const auto& c : cases)
        EXPECT_EQ (VeskEQProcessor::chooseEngineKind (c.shape, c.mode, c.parallel, c.smooth, c.serial, c.fb), c.kind) << c.what;

    // Through the timer: unused or switched-off bands are FIR (nothing), modes get their engines.
    ProcessorHarness h;
    h->prepareToPlay (48000.0, 512);
    h.setBand (1, { { "used", 1 }, { "veskMode", 2 } });
    h.setBand (2, { { "used", 1 }, { "on", 0 }, { "veskMode", 2 } });
    h.setBand (3, { { "veskMode", 2 } });
    h.setBand (4, { { "used", 1 } }); // smoothVesk defaults on
    h.tick();
    EXPECT_EQ (h->audioEngine().band (1).engineKind.load(), EngineKind::shep);
    EXPECT_EQ (h->audioEngine().band (2).engineKind.load(), EngineKind::fir);
    EXPECT_EQ (h->audioEngine().band (3).engineKind.load(), EngineKind::fir);
    EXPECT_EQ (h->audioEngine().band (4).engineKind.load(), EngineKind::smooth);
}

TEST (ControlTimer, RangePerModeFunctions)
{
    struct Case
    {
        int choice;
        double custom;
        double time, shift, shep;
        int fftOrder;
    };
    // Choices 0 to 3 are presets. Choice 4 uses the custom value, clamped per function, so 0.5
    // gives 1 ms, 1 Hz and 0.01, while 5000 gives 1000 ms, 2000 Hz and 5. FFT order follows the
    // custom value from 7 up to 14. The out-of-range choice 9 gives 5 ms and 5 Hz like choice 0
    // but 0.15 and order 11, so each function has its own fallback.
    const Case cases[] = {
        { 0, 0, 5, 5, 0.05, 9 },          { 1, 0, 10, 20, 0.15, 10 },   { 2, 0, 20, 100, 0.4, 11 },
        { 3, 0, 100, 200, 1.0, 12 },      { 4, 0.5, 1, 1, 0.01, 7 },    { 4, 5000, 1000, 2000, 5.0, 13 },
        { 4, 3000, 1000, 2000, 5.0, 12 }, { 4, 100, 100, 100, 1.0, 7 }, { 4, 20000, 1000, 2000, 5.0, 14 },
        { 9, 0, 5, 5, 0.15, 11 },
    };
    for (const auto& c : cases)
    {
        EXPECT_DOUBLE_EQ (timeMsForRange (c.choice, c.custom), c.time) << c.choice << "/" << c.custom;
        EXPECT_DOUBLE_EQ (shiftHzForRange (c.choice, c.custom), c.shift) << c.choice << "/" << c.custom;
        EXPECT_DOUBLE_EQ (shepRateForRange (c.choice, c.custom), c.shep) << c.choice << "/" << c.custom;
        EXPECT_EQ (fftOrderForRange (c.choice, c.custom), c.fftOrder) << c.choice << "/" << c.custom;
    }
}

TEST (ControlTimer, PublishesASmoothBellWithATimeMove)
{
    ProcessorHarness h;
    h->prepareToPlay (48000.0, 512);
    // Range 2 aligns the band to 20 ms of latency, so an 8 ms late move publishes a 28 ms delay. A
    // gain of 6 dB publishes 10^0.3 - 1, about 0.995.
    h.setBand (6, { { "used", 1 }, { "freq", 2000 }, { "gain", 6 }, { "q", 2 }, { "time", 8 }, { "range", 2 }, { "fb", 0.4f } });
    h.tick();
    auto& d = h->audioEngine().band (6);
    ASSERT_EQ (d.engineKind.load(), EngineKind::smooth);
    EXPECT_NEAR (d.targetFreq.load(), 2000.0f, 0.01f);
    EXPECT_NEAR (d.gainLinMinusOne.load(), std::pow (10.0f, 0.3f) - 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ (d.latencyAlignMs.load(), 20.0f);
    EXPECT_NEAR (d.delayMs.load(), 28.0f, 1e-4f);
    EXPECT_EQ (d.cutType.load(), 0);
    // Here q 2 publishes a sub-band Q of 6.
    EXPECT_FLOAT_EQ (d.tapQ.load(), 6.0f);
    EXPECT_FLOAT_EQ (d.wetLevel.load(), -1.0f);
    EXPECT_NEAR (d.feedback.load(), 0.4f, 1e-6f);
    for (int i = 0; i < 4; ++i)
    {
        // The four taps sit at dd = -0.75, -0.25, 0.25 and 0.75. Tap 0 then lies about 1756 Hz
        // from 2000 × 2^(-0.1875), and its delay is 20 + 8·e^(-0.28) ≈ 26.04 ms. The inner taps
        // get 27.75 ms, so the middle sub-bands are moved most.
        const float dd = 0.5f * (float) i - 0.75f;
        EXPECT_NEAR (d.tapFreq[(size_t) i].load(), std::exp2 (dd * 0.25f) * 2000.0f, 0.01f) << i;
        EXPECT_NEAR (d.tapMs[(size_t) i].load(), std::exp (-dd * dd / 2.0f) * 8.0f + 20.0f, 1e-4f) << i;
    }

    // Serial routing: no latency to align with, and a Time band only moves late.
    h.set ("b6_time", -8.0f);
    // The time was just set to -8 ms, an early move. Serial routing has no latency to borrow, so
    // the delay is published as 0, and feedback is zeroed along with it.
    h.set ("bandsSerial", 1.0f);
    h.tick();
    EXPECT_FLOAT_EQ (d.latencyAlignMs.load(), 0.0f);
    EXPECT_FLOAT_EQ (d.delayMs.load(), 0.0f);
    EXPECT_FLOAT_EQ (d.feedback.load(), 0.0f) << "no feedback without a late move";
}

TEST (ControlTimer, LateOnlyRuleAppliesToTimeModeOnly)
{
    ProcessorHarness h;
    h->prepareToPlay (48000.0, 512);
    // Under serial routing only the time-mode band has its negative amount clamped. The freqShift,
    // shep and transient bands keep their negative amounts as modeAmount.
    h.setBand (0, { { "used", 1 }, { "veskMode", 1 }, { "time", -50 }, { "range", 2 } }); // shift down 50 Hz
    h.setBand (1, { { "used", 1 }, { "veskMode", 2 }, { "time", -0.3f }, { "range", 2 } }); // reverse Shep sweep
    h.setBand (2, { { "used", 1 }, { "veskMode", 4 }, { "time", -0.5f } }); // transient softening
    h.setBand (3, { { "used", 1 }, { "time", -7 }, { "range", 1 } });
    h.set ("bandsSerial", 1.0f);
    h.tick();
    EXPECT_NEAR (h->audioEngine().band (0).modeAmount.load(), -50.0f, 1e-3f);
    EXPECT_NEAR (h->audioEngine().band (1).modeAmount.load(), -0.3f, 1e-3f);
    EXPECT_NEAR (h->audioEngine().band (2).modeAmount.load(), -0.5f, 1e-3f);
    EXPECT_FLOAT_EQ (h->audioEngine().band (3).delayMs.load(), 0.0f);

    // Snapshots keep the requested time beside the effective one and flag the clamp, so both can
    // be shown.
    std::array<BandSnapshot, numBands> snaps;
    h->getBandSnapshots (snaps);
    EXPECT_FLOAT_EQ (snaps[0].effectiveTime, -50.0f);
    EXPECT_FLOAT_EQ (snaps[3].requestedTime, -7.0f);
    EXPECT_FLOAT_EQ (snaps[3].effectiveTime, 0.0f);
    EXPECT_TRUE (snaps[3].earlyClamped);
}

TEST (ControlTimer, AutomationStreakSwitchesSmoothOnAndAHandOverrideBlocksIt)
{
    ProcessorHarness h;
    h.setBand (2, { { "used", 1 }, { "smoothVesk", 0 } });
    h.tick();
    auto* freq = h->getParameterState().getParameter ("b2_freq");

    // Host automation every 50 ms: a change seen on four ticks in a row switches smoothing on.
    int ticksWithChange = 0;
    // The loop stops as soon as smoothVesk reads on, so ticksWithChange counts the changed ticks
    // that were needed, expected to be exactly four.
    for (int i = 0; i < 8 && h->getBandParam (2, "smoothVesk") < 0.5f; ++i)
    {
        freq->setValueNotifyingHost (0.3f + 0.01f * (float) i);
        h.clockMs += 17; // 17 + 33 = 50 ms between changes
        h.tick();
        ++ticksWithChange;
    }
    EXPECT_EQ (ticksWithChange, 4);
    EXPECT_GT (h->getBandParam (2, "smoothVesk"), 0.5f);

    // The user turns it off during the streak: it stays off while automation goes on ...
    freq->setValueNotifyingHost (0.45f);
    h.clockMs += 17;
    h.tick();
    // The user switches it off mid-streak, right after a tick that saw a change. The ten changes
    // that follow must not turn it back on.
    h.set ("b2_smoothVesk", 0.0f);
    for (int i = 0; i < 10; ++i)
    {
        freq->setValueNotifyingHost (0.5f + 0.01f * (float) i);
        h.clockMs += 17;
        h.tick();
    }
    EXPECT_LT (h->getBandParam (2, "smoothVesk"), 0.5f);

    // ... and after 300 ms of rest a new streak may switch it on again.
    h.clockMs += 400;
    h.tick();
    for (int i = 0; i < 6; ++i)
    {
        freq->setValueNotifyingHost (0.2f + 0.01f * (float) i);
        h.clockMs += 17;
        h.tick();
    }
    EXPECT_GT (h->getBandParam (2, "smoothVesk"), 0.5f);
}

TEST (ControlTimer, RaisingLfoDepthSwitchesSmoothOnOnlyAfterTheSettleWindow)
{
    for (bool afterWindow : { false, true })
    {
        ProcessorHarness h;
        h.setBand (3, { { "used", 1 }, { "smoothVesk", 0 } });
        // Restarting the settle window makes the next LFO depth change fall inside it, unless the
        // clock is first advanced by 1100 ms.
        h->restartSettleWindow();
        h.tick();
        if (afterWindow)
            h.clockMs += 1100;
        h.set ("b3_lfoDepth", 0.5f);
        h.tick();
        EXPECT_EQ (h->getBandParam (3, "smoothVesk") > 0.5f, afterWindow);
    }
}

TEST (ControlTimer, EnvelopeFollowersTrackMainOrSidechain)
{
    ProcessorHarness h;
    // Two stereo inputs, main and sidechain, give processBlock a four-channel buffer. Channels 2
    // and 3 carry the sidechain.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (h->setBusesLayout (layout));
    h->prepareToPlay (48000.0, 512);
    for (int i = 0; i < numEnvFollowers; ++i)
        h->modulationModel().follower (i).active.store (true);
    h->modulationModel().follower (1).sidechain.store (true);
    h->modulationModel().follower (2).active.store (false);

    // Main at 0 dBFS, sidechain at -20 dBFS (DC).
    juce::AudioBuffer<float> buffer (4, 512);
    juce::MidiBuffer midi;
    // 100 blocks of 512 samples, about 1.07 s, let the followers settle on constant inputs.
    for (int b = 0; b < 100; ++b)
    {
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, 1.0f);
            buffer.setSample (1, i, 1.0f);
            buffer.setSample (2, i, 0.1f);
            buffer.setSample (3, i, 0.1f);
        }
        h->processBlock (buffer, midi);
    }
    EXPECT_NEAR (h->modulationModel().follower (0).level.load(), 1.0f, 1e-3f);
    // The sidechain at 0.1 linear (-20 dBFS) reads 0.5 while 0 dBFS reads 1.0, so level is not
    // linear amplitude. The inactive follower 2 stays at 0.
    EXPECT_NEAR (h->modulationModel().follower (1).level.load(), 0.5f, 1e-3f);
    EXPECT_EQ (h->modulationModel().follower (2).level.load(), 0.0f);

    // With the sidechain bus disabled, a sidechain follower measures the main input.
    layout.inputBuses.getReference (1) = juce::AudioChannelSet::disabled();
    // With the sidechain bus disabled and re-prepared, blocks carry two channels only. Follower 1
    // keeps its sidechain flag but now reads the main input.
    ASSERT_TRUE (h->setBusesLayout (layout));
    h->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> main (2, 512);
    for (int b = 0; b < 100; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                main.setSample (c, i, 1.0f);
        h->processBlock (main, midi);
    }
    EXPECT_NEAR (h->modulationModel().follower (1).level.load(), 1.0f, 1e-3f);
}
} // namespace vesk
