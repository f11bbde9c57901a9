/*
 * Each test builds its own harness, sets parameters, prepares and runs a known signal, then
 * compares every output sample with an expectation built from the input. In most tests the
 * expectation is the input delayed by the reported latency, with any gains applied after they have
 * settled. Parameters are set before prepareToPlay, and tests whose settings change the latency
 * call tick so the change takes effect before the latency is checked. The cases cover block sizes,
 * bypass, the master stage, the analyser ring and its count, a sidechain layout, transport
 * capture, denormals and the longest latency.
 */
#include "support/ProcessorFixture.h"

#include <cmath>

namespace vesk
{
using test::noise;
using test::peakOf;
using test::ProcessorHarness;
using test::sine;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
// Tests assert that the processor reports this value before they compare samples, so a wrong
// latency stops a test early instead of failing every sample.
constexpr int latency = 480; // 10 ms at 48 kHz

/** Largest |out[i] - expected(i)| over the signal. */
template <typename Fn>
float maxError (const std::vector<float>& out, Fn expected, size_t from = 0)
{
    // The error starts at zero, so if `from` is at or past the end the result is 0 and the check
    // passes without comparing anything.
    float err = 0.0f;
    for (size_t i = from; i < out.size(); ++i)
        err = std::max (err, std::abs (out[i] - expected (i)));
    return err;
}

float delayed (const std::vector<float>& x, size_t i, int d)
{
    // Samples before the delay has elapsed are expected to be silent: with d = 480, i = 100
    // expects 0 and i = 500 expects x[20].
    return i >= (size_t) d ? x[i - (size_t) d] : 0.0f;
}
} // namespace

TEST (AudioPath, DefaultsDelayTheInputByTheReportedLatencyFromTheFirstSample)
{
    // Only block size 1 divides the 12000 samples evenly; 17, 64 and 512 each leave a short final
    // block. The comparison is exact equality, so the default path must copy samples without
    // touching their values.
    for (int blockSize : { 1, 17, 64, 512 })
    {
        ProcessorHarness h;
        h->prepareToPlay (rate, blockSize);
        ASSERT_EQ (h->getLatencySamples(), latency);
        const auto in = noise (12000, 0.8f);
        const auto out = h.run (in, blockSize);
        for (const auto& channel : out)
            EXPECT_EQ (maxError (channel, [&] (size_t i) { return delayed (in, i, latency); }), 0.0f) << blockSize;
    }
}

TEST (AudioPath, SteadyPathsStayExactOverManyLapsOfTheDryRing)
{
    // Gains that hold still and a path that only delays are worked a block at a time; over
    // several laps of the dry ring, at any block size, they must still give what sample by sample
    // gives, and the analyser must show the last samples played.
    struct Case
    {
        const char* what;
        int prepared, hostBlock;
        std::vector<std::pair<const char*, float>> params;
        // 4800 samples is 100 ms at 48 kHz; comparison starts there for cases with gains, and at 0
        // for cases that must be exact from the first sample.
        size_t settled; // past the gain ramps
        float tolerance;
    };
    const Case cases[] = {
        { "single samples", 1, 1, {}, 0, 0.0f },
        { "odd blocks", 17, 17, {}, 0, 0.0f },
        { "odd blocks shorter than prepared", 512, 333, {}, 0, 0.0f },
        { "host blocks longer than prepared", 64, 5000, {}, 0, 0.0f },
        { "bypassed, odd blocks", 17, 17, { { "bypassAll", 1.0f } }, 0, 0.0f },
        { "bypassed, long host blocks", 64, 5000, { { "bypassAll", 1.0f } }, 0, 0.0f },
        { "input and output gain held", 37, 37, { { "inGain", 4.0f }, { "outGain", -6.0f } }, 4800, 1e-6f },
        { "polarity", 100, 100, { { "polarity", 1.0f } }, 4800, 0.0f },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        for (const auto& [id, v] : c.params)
            h.set (id, v);
        // The analyser is fed only while an editor is open, and the display check at the end of
        // each case depends on it.
        h->setEditorOpen (true);
        h->prepareToPlay (rate, c.prepared);
        ASSERT_EQ (h->getLatencySamples(), latency);

        // Expected gains are read back from the parameters rather than from the case. Bypass
        // forces the output gain to 1 and ignores polarity, but input gain is still applied. For
        // example, outGain -6 gives 10^(-6/20) ≈ 0.501, and polarity turns that into -0.501.
        const bool bypassed = h.get ("bypassAll") > 0.5f;
        const float inGain = std::pow (10.0f, h.get ("inGain") / 20.0f);
        float outGain = bypassed ? 1.0f : std::pow (10.0f, h.get ("outGain") / 20.0f);
        if (! bypassed && h.get ("polarity") > 0.5f)
            outGain = -outGain;

        const auto in = noise (100000, 0.7f, 13);
        const auto out = h.run (in, c.hostBlock);
        for (const auto& channel : out)
            EXPECT_LE (maxError (
                           channel, [&] (size_t i) { return outGain * (inGain * delayed (in, i, latency)); }, c.settled),
                       c.tolerance)
                << c.what;

        std::vector<float> shown ((size_t) VeskEQProcessor::analyserSize);
        h->copyDisplayBuffer (shown.data());
        // The display holds the newest samples at its end, so shown[size - 1] must equal the last
        // sample of channel 0, and so on back through the whole ring.
        for (size_t k = 1; k <= shown.size(); ++k)
            ASSERT_EQ (shown[shown.size() - k], out[0][in.size() - k]) << c.what << ", " << k;
    }
}

TEST (AudioPath, HostBlocksLongerThanPreparedAreProcessedWhole)
{
    ProcessorHarness h;
    h->prepareToPlay (rate, 64);
    const auto in = noise (30000, 0.5f, 3);
    const auto out = h.run (in, 5000);
    // The host block of 5000 is far longer than the 64 prepared for, yet both channels must still
    // be an exact delay.
    EXPECT_EQ (maxError (out[0], [&] (size_t i) { return delayed (in, i, latency); }), 0.0f);
    EXPECT_EQ (maxError (out[1], [&] (size_t i) { return delayed (in, i, latency); }), 0.0f);
}

TEST (AudioPath, MasterStage)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, float>> params;
        float inAmp;
        // The function receives the input already delayed by the latency and scaled by the input
        // gain, so each case describes only the master stage.
        float (*expected) (float alignedInput); // after the gain ramps have settled
    };
    // In the mix 50 % case polarity makes the wet signal -x, so half wet plus half dry cancels to
    // silence. At mix 0 the output gain and polarity must leave no trace.
    const Case cases[] = {
        { "-6 dB output", { { "outGain", -6.0f } }, 0.5f, [] (float x) { return x * std::pow (10.0f, -6.0f / 20.0f); } },
        { "+6 dB input", { { "inGain", 6.0f } }, 0.5f, [] (float x) { return x; } },
        { "polarity", { { "polarity", 1.0f } }, 0.5f, [] (float x) { return -x; } },
        { "hard clip at +12 dB",
          { { "outGain", 12.0f }, { "clipOn", 1.0f }, { "clipMode", 1.0f } },
          1.0f,
          [] (float x) { return std::clamp (x * std::pow (10.0f, 12.0f / 20.0f), -1.0f, 1.0f); } },
        { "soft clip",
          { { "outGain", 6.0f }, { "clipOn", 1.0f } },
          1.0f,
          [] (float x) { return std::tanh (x * std::pow (10.0f, 6.0f / 20.0f)); } },
        { "mix 0 skips the master gains",
          { { "mix", 0.0f }, { "outGain", -6.0f }, { "polarity", 1.0f } },
          0.5f,
          [] (float x) { return x; } },
        { "mix 50 %", { { "mix", 50.0f }, { "polarity", 1.0f } }, 0.5f, [] (float x) { return 0.5f * x - 0.5f * x; } },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        for (const auto& [id, v] : c.params)
            h.set (id, v);
        h->prepareToPlay (rate, block);
        const auto in = sine (997.0, rate, 24000, c.inAmp);
        const auto out = h.run (in, block);
        // Input gain acts before the dry ring, so the aligned dry already carries it.
        const float inGain = c.params.front().first == juce::String ("inGain") ? std::pow (10.0f, 6.0f / 20.0f) : 1.0f;
        // 4800 samples is 100 ms at 48 kHz, more than three times the ramp length.
        const size_t settled = 4800; // well past the 30 ms ramps
        EXPECT_LT (maxError (
                       out[0], [&] (size_t i) { return c.expected (inGain * delayed (in, i, latency)); }, settled),
                   1e-5f)
            << c.what;
    }
}

TEST (AudioPath, OutputGainPeakAfterRamp)
{
    ProcessorHarness h;
    h.set ("outGain", -6.0f);
    h->prepareToPlay (rate, block);
    const auto out = h.run (sine (1000.0, rate, 24000, 0.5f), block);
    // 0.5 × 10^(-6/20) = 0.5 × 0.5012 ≈ 0.2506, measured from sample 4800 so that the ramp is
    // excluded.
    EXPECT_NEAR (peakOf (out[0], 4800), 0.2506f, 1e-4f);
}

TEST (AudioPath, ZeroLatencyPassesTheInputThroughUnchanged)
{
    ProcessorHarness h;
    h.set ("zeroLat", 1.0f);
    // The tick comes before prepareToPlay so the prepared latency already reflects zeroLat. With
    // latency 0 the output must match the input sample for sample, with no shift.
    h.tick();
    h->prepareToPlay (rate, block);
    EXPECT_EQ (h->getLatencySamples(), 0);
    const auto in = noise (8000, 0.7f, 5);
    const auto out = h.run (in, block);
    EXPECT_EQ (maxError (out[0], [&] (size_t i) { return in[i]; }), 0.0f);
}

TEST (AudioPath, BypassIsAlignedAndStillFeedsTheAnalyser)
{
    ProcessorHarness h;
    h.set ("bypassAll", 1.0f);
    h.set ("outGain", -12.0f); // the master stage must not act while bypassed
    h->setEditorOpen (true);
    h->prepareToPlay (rate, block);
    const auto in = noise (10000, 0.6f, 9);
    const auto out = h.run (in, block);
    EXPECT_EQ (maxError (out[1], [&] (size_t i) { return delayed (in, i, latency); }), 0.0f);

    // After 10000 samples the count is 10000. The newest sample read back at pos - 1 must equal
    // out[0][9999], and the next 99 going back must match as well.
    const int pos = h->audioEngine().getAnalyserWritePos();
    EXPECT_EQ (pos, 10000); // a running count of samples; the ring slot is its low bits
    for (int k = 1; k <= 100; ++k)
        ASSERT_EQ (h->audioEngine().getAnalyserSample (pos - k), out[0][10000 - (size_t) k]);
}

TEST (AudioPath, AnalyserIsOnlyFedWhileAnEditorIsOpen)
{
    ProcessorHarness h;
    h->prepareToPlay (rate, block);
    h.run (noise (2048, 0.5f), block);
    // While the editor is closed, the 2048 samples played leave the count at 0. The 1000 samples
    // played after opening count from there.
    EXPECT_EQ (h->audioEngine().getAnalyserWritePos(), 0);
    h->setEditorOpen (true);
    h.run (noise (1000, 0.5f), block);
    EXPECT_EQ (h->audioEngine().getAnalyserWritePos(), 1000);
}

TEST (AudioPath, AnalyserCountMovesWithEveryBlockAndWrapsOnARingBoundary)
{
    // Blocks as long as the ring (or a multiple) must still move the published position, or a
    // reader waiting for it to change sees the audio as stopped.
    struct Case
    {
        int startCount, blockSize, samples, expectedCount;
    };
    const int wrap = VeskEQProcessor::analyserCountWrap;
    // The count wraps modulo analyserCountWrap: starting 100 below the wrap and adding 1000 ends
    // at 900, and starting 4096 below and adding 8192 ends at 4096. The first two cases use blocks
    // of 4096 and 8192 samples.
    const Case cases[] = {
        { 0, 4096, 4096, 4096 },
        { 0, 8192, 16384, 16384 },
        { wrap - 100, 512, 1000, 900 },
        { wrap - 4096, 4096, 8192, 4096 },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h->prepareToPlay (rate, c.blockSize);
        h->setEditorOpen (true);
        h->audioEngine().setAnalyserWritePos (c.startCount);
        const auto in = noise (c.samples, 0.5f, 3);
        const auto out = h.run (in, c.blockSize);
        EXPECT_EQ (h->audioEngine().getAnalyserWritePos(), c.expectedCount) << c.startCount << " + " << c.samples;
        // The newest samples sit just below the published count, across the wrap too.
        std::vector<float> shown ((size_t) VeskEQProcessor::analyserSize);
        h->copyDisplayBuffer (shown.data());
        // Only as many samples as were played, or as many as the ring holds if fewer, can be
        // checked against the output.
        const size_t n = std::min ((size_t) c.samples, shown.size());
        for (size_t k = 1; k <= n; ++k)
            ASSERT_EQ (shown[shown.size() - k], out[0][(size_t) c.samples - k]) << c.startCount << ", " << k;
    }
}

TEST (AudioPath, MonoMainBusWithSidechainLeavesTheSidechainAlone)
{
    ProcessorHarness h;
    // The layout has a mono main input, a stereo sidechain and a mono output. The buffer therefore
    // has three channels: channel 0 is the main input and channels 1 and 2 are the sidechain.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (h->setBusesLayout (layout));
    h.set ("outGain", -6.0f);
    h->prepareToPlay (rate, block);

    const auto in = noise (6000, 0.5f, 11);
    const auto side = noise (6000, 0.5f, 12);
    juce::AudioBuffer<float> buffer (3, block);
    juce::MidiBuffer midi;
    std::vector<float> main (in.size()), side0 (in.size());
    for (size_t start = 0; start < in.size(); start += block)
    {
        // The final block is short: 6000 = 11 × 512 + 368, so n is 368 there.
        const int n = (int) std::min<size_t> (block, in.size() - start);
        buffer.setSize (3, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, in[start + (size_t) i]);
            buffer.setSample (1, i, side[start + (size_t) i]);
            buffer.setSample (2, i, side[start + (size_t) i]);
        }
        h->processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
        {
            main[start + (size_t) i] = buffer.getSample (0, i);
            side0[start + (size_t) i] = buffer.getSample (1, i);
        }
    }
    // The sidechain channel read back after processing must be bit-identical to what went in.
    EXPECT_EQ (maxError (side0, [&] (size_t i) { return side[i]; }), 0.0f) << "sidechain must not be processed";
    const float g = std::pow (10.0f, -6.0f / 20.0f);
    EXPECT_LT (maxError (
                   main, [&] (size_t i) { return g * delayed (in, i, latency); }, 4800),
               1e-6f);
}

namespace
{
struct FixedPlayHead : juce::AudioPlayHead
{
    // An empty Optional stands for a host that gives no position.
    juce::Optional<PositionInfo> info;
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};
} // namespace

TEST (AudioPath, CapturesTransportForTheTimer)
{
    ProcessorHarness h;
    h->prepareToPlay (rate, block);
    FixedPlayHead head;
    h->setPlayHead (&head);

    struct Case
    {
        bool playing;
        double seconds;
        double bpm;
        double expectedBpm;
    };
    // The cases show tempo read as given at 140, raised from 5 to 20, and lowered from 5000 to
    // 999. Playing state and time are taken as they are.
    for (const auto& c :
         { Case { true, 12.5, 140.0, 140.0 }, Case { false, 3.0, 5.0, 20.0 }, Case { true, 0.25, 5000.0, 999.0 } })
    {
        juce::AudioPlayHead::PositionInfo info;
        info.setIsPlaying (c.playing);
        info.setTimeInSeconds (c.seconds);
        info.setBpm (c.bpm);
        head.info = info;
        h.run (std::vector<float> (block, 0.0f), block);
        EXPECT_EQ (h->isHostPlaying(), c.playing);
        EXPECT_DOUBLE_EQ (h->getHostTimeSeconds(), c.seconds);
        EXPECT_DOUBLE_EQ (h->getHostBpm(), c.expectedBpm);
    }

    head.info = {}; // a play head with no position changes nothing
    h.run (std::vector<float> (block, 0.0f), block);
    // The empty position leaves the playing state from the last case, which was true.
    EXPECT_TRUE (h->isHostPlaying());

    h->setPlayHead (nullptr);
    // With no play head at all, the processor reports that the host is not playing.
    h.run (std::vector<float> (block, 0.0f), block);
    EXPECT_FALSE (h->isHostPlaying());
}

TEST (AudioPath, OutputStaysFiniteAndFreeOfDenormalsAcrossGlobalSettings)
{
    ProcessorHarness h;
    h.set ("agc", 1.0f);
    h.set ("outGain", 12.0f);
    h.set ("inGain", 12.0f);
    h.set ("mix", 37.0f);
    h->prepareToPlay (rate, 256);
    auto in = noise (20000, 1.0f, 21);
    for (size_t i = 8000; i < 12000; ++i)
        in[i] = 1e-39f; // denormal input
    for (size_t i = 12000; i < in.size(); ++i)
        in[i] = 0.0f;
    const auto out = h.run (in, 256);
    for (const auto& ch : out)
        for (float v : ch)
        {
            ASSERT_TRUE (std::isfinite (v));
            ASSERT_TRUE (v == 0.0f || std::abs (v) >= std::numeric_limits<float>::min());
        }
}
} // namespace vesk

namespace vesk
{
TEST (AudioPath, LongestLatencyStaysAlignedAtLowRates)
{
    // An FFT band at order 14 at 8 kHz asks for 2.048 s, more than the time ranges ever need.
    ProcessorHarness h;
    h.set ("b0_used", 1.0f);
    h.set ("b0_veskMode", (float) VeskMode::fft);
    h.set ("b0_range", (float) VeskRange::custom);
    h.set ("b0_rangeHz", 16384.0f);
    h.set ("b1_used", 1.0f); // a smooth Bell at 0 dB: aligned with the same latency
    h->prepareToPlay (8000.0, 64);
    h.tick();
    // Order 14 means 16384 samples, which is 2.048 s at 8 kHz. Band 1 is a flat Bell, so the whole
    // output must be the input delayed by that much.
    ASSERT_EQ (h->getLatencySamples(), 16384);

    const auto in = noise (40000, 0.5f, 31);
    const auto out = h.run (in, 64);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR (out[0][i], delayed (in, i, 16384), 1e-6f) << i;
}

TEST (AudioPath, LeavingBypassDoesNotReplayAudioHeldFromBefore)
{
    ProcessorHarness h;
    h.set ("b0_used", 1.0f);
    h.set ("b0_gain", 12.0f);
    h.set ("b0_time", 60.0f);
    h.set ("b0_range", (float) VeskRange::ms100);
    h.set ("b0_fb", 0.6f);
    h->prepareToPlay (rate, block);
    h.tick();
    // This confirms the band runs on the smooth engine, whose delay lines and feedback are what
    // the test fills.
    ASSERT_EQ (h->audioEngine().band (0).engineKind.load(), EngineKind::smooth);

    h.run (noise (48000, 0.9f, 41), block); // the band's delay lines and feedback fill up
    h.set ("bypassAll", 1.0f);
    h.run (std::vector<float> (24000, 0.0f), block);
    h.set ("bypassAll", 0.0f);
    const auto out = h.run (std::vector<float> (24000, 0.0f), block);
    // After 24000 bypassed samples of silence, only silence may come out: nothing held in the band
    // from before bypass may be played again.
    EXPECT_EQ (peakOf (out[0]), 0.0f) << "silence in, silence out once bypass is off";
}
} // namespace vesk
