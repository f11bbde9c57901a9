/*
 * Tests the band filter that yields an in-phase and a quadrature output. At four sample rates,
 * sines are swept from 100 Hz to 20 kHz, and i must lead q by 90° within 1°, at equal level and at
 * the input amplitude. A separate test checks the band-pass output keeps the centre and cuts
 * far-off tones by over 30 dB.
 */
#include "processor/dsp/HilbertBand.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vesk
{
namespace
{
class HilbertBandQuadrature : public ::testing::TestWithParam<double>
{};

// Across the audible band the two outputs are the same band, a quarter period apart with q
// trailing, at equal level: that is what makes i + jq shift into one sideband only.
TEST_P (HilbertBandQuadrature, OutputsAreInQuadratureFrom100HzTo20kHz)
{
    const double rate = GetParam();
    // Settles for 0.4 s and measures the next 0.4 s at each rate, so windows hold the same span of
    // time.
    const size_t settle = (size_t) (0.4 * rate), span = (size_t) (0.4 * rate);
    double worstPhaseError = 0.0, worstAt = 0.0;
    // Steps of 12 % from 100 Hz, about 61 frequencies, each on a freshly prepared band.
    for (double f = 100.0; f <= 20000.0; f *= 1.12)
    {
        HilbertBand band;
        band.prepare (rate);
        band.setBand ((float) f, 2.0f);
        std::vector<float> i (settle + span), q (settle + span);
        for (size_t n = 0; n < i.size(); ++n)
        {
            const auto out = band.process (0, 0.5f * (float) std::sin (2.0 * M_PI * f * (double) n / rate));
            i[n] = out.i;
            q[n] = out.q;
        }
        const auto ti = test::toneAt (i, f, rate, settle, span);
        const auto tq = test::toneAt (q, f, rate, settle, span);
        // The phase of i relative to q in degrees. +90 means i leads, so q trails by a quarter
        // period.
        const double lead = std::arg (ti / tq) * 180.0 / M_PI;
        if (std::abs (lead - 90.0) > worstPhaseError)
        {
            worstPhaseError = std::abs (lead - 90.0);
            worstAt = f;
        }
        EXPECT_NEAR (lead, 90.0, 1.0) << "at " << f << " Hz";
        EXPECT_NEAR (test::dbOf (std::abs (ti)) - test::dbOf (std::abs (tq)), 0.0, 0.05) << "at " << f << " Hz";
        EXPECT_NEAR (std::abs (ti), 0.5, 0.5 * 0.03) << "at " << f << " Hz";
    }
    // Saves the worst phase error and its frequency in the test report, even when every check
    // passes.
    RecordProperty ("worstPhaseErrorDeg", std::to_string (worstPhaseError) + " at " + std::to_string (worstAt));
}

INSTANTIATE_TEST_SUITE_P (Rates, HilbertBandQuadrature, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const auto& info) { return std::to_string ((int) info.param); });

TEST (HilbertBand, BandPassLeavesTheCentreAndCutsFarAway)
{
    const double rate = 48000.0;
    HilbertBand band;
    band.prepare (rate);
    band.setBand (1000.0f, 4.0f);
    auto levelAt = [&] (double f)
    {
        // Each frequency starts from rest. Only the second half of the one-second run is measured.
        band.reset();
        std::vector<float> b ((size_t) rate);
        for (size_t n = 0; n < b.size(); ++n)
            b[n] = band.process (0, (float) std::sin (2.0 * M_PI * f * (double) n / rate)).b;
        return std::abs (test::toneAt (b, f, rate, b.size() / 2, b.size() / 2));
    };
    EXPECT_NEAR (levelAt (1000.0), 1.0, 0.01);
    EXPECT_LT (test::dbOf (levelAt (100.0)), -30.0);
    EXPECT_LT (test::dbOf (levelAt (10000.0)), -30.0);
}
} // namespace
} // namespace vesk
