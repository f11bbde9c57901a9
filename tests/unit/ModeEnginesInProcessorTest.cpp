// Bands in Freq Shift, Shep and FFT modes and of the Brownian and Runaway Res shapes, measured
// through the whole processor.
#include "support/ProcessorFixture.h"
#include "support/SignalMeasures.h"

#include <complex>

namespace vesk
{
using test::noise;
using test::ProcessorHarness;
using test::sine;

namespace
{
// Sample rate and block size used by each test in this file.
constexpr double rate = 48000.0;
constexpr int block = 256;

double dB (double a)
{
    // The floor of 1e-30 makes silence read -600 dB instead of negative infinity.
    return 20.0 * std::log10 (std::max (a, 1e-30));
}
} // namespace

TEST (ModeEnginesInProcessor, FreqShiftMovesTheBandToOneSideband)
{
    struct Case
    {
        float shiftHz;
        double wanted, image;
    };
    // A +100 Hz shift moves a 1 kHz tone to 1100 Hz, with its image at 900 Hz. A negative shift
    // swaps the two.
    for (const auto& c : { Case { 100.0f, 1100.0, 900.0 }, Case { -100.0f, 900.0, 1100.0 } })
    {
        ProcessorHarness h;
        // +6.02 dB: the shifted band is added at the input's own level.
        h.setBand (0, { { "used", 1 },
                        { "veskMode", VeskMode::freqShift },
                        { "time", c.shiftHz },
                        { "range", VeskRange::ms100 },
                        { "gain", 6.0206f } });
        h->prepareToPlay (rate, block);
        const auto out = h.play (sine (1000.0, rate, 72000, 0.25f), block);
        // Confirms the band really runs the frequency shifter before its output is judged.
        ASSERT_EQ (h->audioEngine().band (0).engineKind.load(), EngineKind::freqShift);
        const double wanted = dB (test::amplitudeOf (out, c.wanted, rate, 24000, 48000));
        const double image = dB (test::amplitudeOf (out, c.image, rate, 24000, 48000));
        // The wanted sideband must keep the input's 0.25 amplitude, about -12 dB, within 1 dB. The
        // image must sit at least 40 dB lower.
        EXPECT_NEAR (wanted, dB (0.25), 1.0) << c.shiftHz;
        EXPECT_LT (image, wanted - 40.0) << c.shiftHz;
    }
}

TEST (ModeEnginesInProcessor, ModeBandsAtZeroDbOrZeroAmountLeaveTheSignal)
{
    struct Case
    {
        const char* what;
        std::initializer_list<std::pair<const char*, float>> band;
    };
    const Case cases[] = {
        { "Freq Shift at 0 dB", { { "veskMode", VeskMode::freqShift }, { "time", 40 } } },
        { "Shep at 0 dB", { { "veskMode", VeskMode::shep }, { "time", 0.3f } } },
        { "FFT at amount 0 and unity gain", { { "veskMode", VeskMode::fft }, { "range", 1 } } },
    };
    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.setBand (0, { { "used", 1 } });
        h.setBand (0, c.band);
        h->prepareToPlay (rate, block);
        const auto in = noise (48000, 0.5f, 23);
        const auto out = h.play (in, block);
        // The output is compared with the input delayed by the reported latency. The first 12000
        // samples are skipped so the engines can settle.
        const int latency = h->getLatencySamples();
        float err = 0.0f;
        for (size_t i = 12000; i < in.size(); ++i)
            err = std::max (err, std::abs (out[i] - in[i - (size_t) latency]));
        EXPECT_LT (err, 1e-5f) << c.what;
    }
}

TEST (ModeEnginesInProcessor, NoiseAndResonatorBandsStayFiniteBoundedAndDieAway)
{
    // Two shapes, two Q values and two aux splits make eight runs.
    for (int shape : { (int) BandShape::brownian, (int) BandShape::runawayRes })
        for (float q : { 0.3f, 6.0f })
            for (float aux : { 0.0f, 1.0f })
            {
                ProcessorHarness h;
                h.setBand (0, { { "used", 1 },
                                { "shape", (float) shape },
                                { "q", q },
                                { "aux1", aux },
                                { "aux2", 1.0f - aux },
                                { "gain", 12 } });
                h->prepareToPlay (rate, block);
                auto in = noise (2 * 48000, 1.0f, 29);
                // Zero-padding to 4 s gives 2 s of noise followed by 2 s of silence for the tail
                // check.
                in.resize (4 * 48000, 0.0f);
                const auto out = h.play (in, block);
                float peak = 0.0f, tail = 0.0f;
                for (size_t i = 0; i < out.size(); ++i)
                {
                    ASSERT_TRUE (std::isfinite (out[i])) << shape;
                    peak = std::max (peak, std::abs (out[i]));
                    // The tail covers the final 0.1 s, just under 4800 samples at 48 kHz.
                    if (i > out.size() - 4800)
                        tail = std::max (tail, std::abs (out[i]));
                }
                // The 12 dB gain is about 3.98 times, so the peak must stay under 8 and the tail
                // must fall below 1e-3.
                EXPECT_LT (peak, 8.0f) << "shape " << shape << " q " << q << " aux " << aux;
                EXPECT_LT (tail, 1e-3f) << "shape " << shape << " q " << q << " aux " << aux;
            }
}
} // namespace vesk
