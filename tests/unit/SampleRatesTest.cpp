// Any rate a host may run at, any block size it may prepare: the processor is prepared, plays,
// is prepared again at another rate without being released, and plays again, with bands on
// every engine kind. Output stays finite and the latency is re-reported for each rate.
#include "support/EngineScene.h"

#include <cmath>
#include <thread>

namespace vesk
{
namespace
{
using test::ProcessorHarness;

constexpr double rates[] = { 1234.5678, 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 };
constexpr int blockSizes[] = { 1, 17, 64, 2027, 16384 };
constexpr int fftFrame = 2048; // the FFT band's frame at its "+/- 20 ms" range choice
constexpr double timeRangeMs = 100; // every other band's range

/** One band of every engine kind, each with a time range of 100 ms. */
void putOneBandOnEachEngine (ProcessorHarness& h)
{
    struct Band
    {
        int shape, mode;
        bool parallel, smooth;
        float gain, time, freq;
    };
    const Band bands[] = {
        { BandShape::bell, VeskMode::time, false, false, 6.0f, 40.0f, 1000.0f }, // FIR
        { BandShape::notch, VeskMode::time, false, true, 0.0f, 0.0f, 300.0f }, // smooth
        { BandShape::lowShelf, VeskMode::time, false, true, 4.0f, -30.0f, 200.0f }, // smooth, moved
        { BandShape::bell, VeskMode::time, true, false, 5.0f, 20.0f, 2500.0f }, // parallel
        { BandShape::bell, VeskMode::transient, false, false, 6.0f, 50.0f, 700.0f }, // transient
        { BandShape::bell, VeskMode::fft, false, false, 6.0f, 50.0f, 3000.0f }, // FFT
        { BandShape::bell, VeskMode::freqShift, false, false, 6.0f, 50.0f, 900.0f }, // Freq Shift
        { BandShape::bell, VeskMode::shep, false, false, 6.0f, 50.0f, 1500.0f }, // Shep
        { BandShape::brownian, VeskMode::time, false, false, 6.0f, 0.0f, 5000.0f }, // Brownian
        { BandShape::runawayRes, VeskMode::time, false, false, 6.0f, 0.0f, 12000.0f }, // Runaway Res
    };
    for (int b = 0; b < (int) std::size (bands); ++b)
    {
        const auto& s = bands[b];
        h.set (bandParamId (b, "used"), 1.0f);
        h.set (bandParamId (b, "shape"), (float) s.shape);
        h.set (bandParamId (b, "veskMode"), (float) s.mode);
        h.set (bandParamId (b, "parallel"), s.parallel ? 1.0f : 0.0f);
        h.set (bandParamId (b, "smoothVesk"), s.smooth ? 1.0f : 0.0f);
        h.set (bandParamId (b, "gain"), s.gain);
        h.set (bandParamId (b, "time"), s.time);
        h.set (bandParamId (b, "freq"), s.freq);
        h.set (bandParamId (b, "range"), s.mode == VeskMode::fft ? (float) VeskRange::ms20 : (float) VeskRange::ms100);
    }
}

/** Latency the bands above ask for at a rate: the FFT frame or the time range, whichever is longer. */
int expectedLatencySamples (double rate)
{
    const double ms = std::max (fftFrame / rate * 1000.0, timeRangeMs);
    return (int) std::lround (ms * rate / 1000.0);
}

/** Plays a short stretch of noise in blocks of `block`, ticking the timer as the audio's time
    passes (and at least once), and returns the first non-finite or runaway sample found, as text. */
juce::String play (ProcessorHarness& h, double rate, int block)
{
    const int total = std::max (3 * block, 4096);
    const int samplesPerTick = std::max (1, (int) (rate * 0.033));
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (9);
    int sinceTick = samplesPerTick;
    for (int done = 0; done < total; done += block)
    {
        if (sinceTick >= samplesPerTick)
        {
            sinceTick %= samplesPerTick;
            h.tick();
            // JUCE's loader thread builds the kernel the timer hands over.
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        test::fillNoise (buffer, block, random, 0.25f);
        h->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                if (const float y = buffer.getSample (c, i); ! std::isfinite (y) || std::abs (y) > 1.0e4f)
                    return "sample " + juce::String (done + i) + " is " + juce::String (y);
        sinceTick += block;
    }
    return {};
}
} // namespace

class SampleRates : public ::testing::TestWithParam<int>
{};

TEST_P (SampleRates, PrepareAgainAtEveryRateWithoutRelease)
{
    const int block = GetParam();
    ProcessorHarness h;
    putOneBandOnEachEngine (h);

    // Up through every rate, then back down to the lowest in one step.
    std::vector<double> sequence (std::begin (rates), std::end (rates));
    sequence.push_back (rates[0]);
    for (const double rate : sequence)
    {
        SCOPED_TRACE ("rate " + std::to_string (rate) + ", block " + std::to_string (block));
        h->prepareToPlay (rate, block);
        EXPECT_EQ (play (h, rate, block), juce::String());
        EXPECT_EQ (h->getLatencySamples(), expectedLatencySamples (rate));
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks, SampleRates, ::testing::ValuesIn (blockSizes),
                          [] (const auto& info) { return "Block" + std::to_string (info.param); });
} // namespace vesk
