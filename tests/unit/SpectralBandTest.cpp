#include "processor/dsp/SpectralBand.h"
#include "support/ProcessorFixture.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace vesk
{
namespace
{
constexpr double rate = 48000.0;

struct Run
{
    std::vector<float> out[2];
};

/** Runs two input channels through a freshly prepared band with fixed targets. */
Run runBand (SpectralBand& band, const std::vector<float>& left, const std::vector<float>& right)
{
    Run r { { std::vector<float> (left.size()), std::vector<float> (left.size()) } };
    for (size_t n = 0; n < left.size(); ++n)
    {
        r.out[0][n] = band.processSample (left[n], 0);
        r.out[1][n] = band.processSample (right[n], 1);
    }
    return r;
}

std::vector<float> tones (const std::vector<double>& freqs, float amplitude, size_t length)
{
    std::vector<float> x (length, 0.0f);
    for (const double f : freqs)
    {
        const auto s = test::sine (f, rate, (int) length, amplitude);
        for (size_t n = 0; n < length; ++n)
            x[n] += s[n];
    }
    return x;
}

/** RMS of out[n] - scale x x[n - delay] from `from` on, relative to the RMS of x. */
double delayedResidualDb (const std::vector<float>& out, const std::vector<float>& x, int delay, float scale, size_t from)
{
    double err = 0.0, ref = 0.0;
    for (size_t n = from; n < out.size(); ++n)
    {
        const double e = out[n] - scale * x[n - (size_t) delay];
        err += e * e;
        ref += (double) x[n] * x[n];
    }
    return 10.0 * std::log10 (err / ref);
}

struct TransparentCase
{
    int order;
    float amount;
    float freq, q;

    friend std::ostream& operator<< (std::ostream& os, const TransparentCase& c)
    {
        return os << "order " << c.order << " amount " << c.amount << " at " << c.freq << " Hz Q " << c.q;
    }
};

class SpectralBandTransparent : public ::testing::TestWithParam<TransparentCase>
{};

// At unity gain and an amount too small to act, the resynthesised band equals the input band,
// so the engine adds nothing.
TEST_P (SpectralBandTransparent, UnityGainAndNoAmountAddsNothing)
{
    const auto c = GetParam();
    SpectralBand band;
    band.prepare (rate, 2);
    band.setTargets (c.freq, c.q, c.amount, 1.0f, c.order);
    const size_t length = (size_t) (6 << c.order) + 1000;
    const auto r = runBand (band, test::noise ((int) length, 1.0f, 11), test::noise ((int) length, 1.0f, 12));
    for (const auto& ch : r.out)
        EXPECT_LT (test::peakOf (ch), 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (Cases, SpectralBandTransparent,
                          ::testing::Values (TransparentCase { 7, 0.0f, 1000.0f, 1.0f },
                                             TransparentCase { 11, 0.0f, 300.0f, 6.0f },
                                             TransparentCase { 14, 0.0f, 12000.0f, 0.3f },
                                             TransparentCase { 11, 0.01f, 1000.0f, 1.0f },
                                             TransparentCase { 11, -0.01f, 1000.0f, 1.0f }));

struct DelayCase
{
    int orderRequest, expectedOrder, stagger;

    friend std::ostream& operator<< (std::ostream& os, const DelayCase& c)
    {
        return os << "order request " << c.orderRequest << " stagger " << c.stagger;
    }
};

class SpectralBandDelay : public ::testing::TestWithParam<DelayCase>
{};

// Amount 1 keeps every bin of note, so the engine outputs (gain - 1) x the band, late by exactly
// one frame of 2^order samples; a sample early or late would leave a residual near 0 dB. The
// frame stagger moves when frames are computed, never the latency.
TEST_P (SpectralBandDelay, AmountOnePassesTheBandExactlyOneFrameLate)
{
    const auto c = GetParam();
    const int n = 1 << c.expectedOrder;
    SpectralBand band;
    band.prepare (rate, c.stagger);
    // Half-width 8 kHz around 8 kHz: the band is every bin from 1 up to 16 kHz.
    band.setTargets (8000.0f, 0.3f, 1.0f, 2.0f, c.orderRequest);
    const size_t length = (size_t) (6 * n) + 4800;
    const auto left = tones ({ 2500.0, 6000.0, 9100.0 }, 0.3f, length);
    const auto right = tones ({ 3100.0, 11000.0 }, 0.4f, length);
    const auto r = runBand (band, left, right);

    EXPECT_EQ (band.getOrder(), c.expectedOrder);
    EXPECT_EQ (band.getLatencySamples(), n);
    EXPECT_LT (delayedResidualDb (r.out[0], left, n, 1.0f, (size_t) (2 * n)), -40.0);
    EXPECT_LT (delayedResidualDb (r.out[1], right, n, 1.0f, (size_t) (2 * n)), -40.0);
    EXPECT_GT (delayedResidualDb (r.out[0], left, n + 1, 1.0f, (size_t) (2 * n)), -20.0);
}

INSTANTIATE_TEST_SUITE_P (Orders, SpectralBandDelay,
                          ::testing::Values (DelayCase { 7, 7, 0 }, DelayCase { 8, 8, 3 }, DelayCase { 9, 9, 0 },
                                             DelayCase { 10, 10, 1 }, DelayCase { 11, 11, 0 }, DelayCase { 12, 12, 7 },
                                             DelayCase { 13, 13, 0 }, DelayCase { 14, 14, 19 }, DelayCase { 3, 7, 0 },
                                             DelayCase { 20, 14, 5 }));

struct OrderSequence
{
    std::vector<int> orders;

    friend std::ostream& operator<< (std::ostream& os, const OrderSequence& c)
    {
        for (const int o : c.orders)
            os << o << " ";
        return os;
    }
};

class SpectralBandOrderChange : public ::testing::TestWithParam<OrderSequence>
{};

// A new order clears the band, and from then on the latency is the new frame length. Going down
// and up again must not bring back anything the larger frames left in the rings.
TEST_P (SpectralBandOrderChange, RestartsCleanAtTheNewLatency)
{
    const auto& orders = GetParam().orders;
    const size_t stretch = 40000;
    SpectralBand band;
    band.prepare (rate, 4);
    const auto x = tones ({ 2500.0, 6000.0 }, 0.4f, stretch * orders.size());
    std::vector<float> out (x.size());
    for (size_t n = 0; n < x.size(); ++n)
    {
        if (n % stretch == 0)
            band.setTargets (8000.0f, 0.3f, 1.0f, 2.0f, orders[n / stretch]);
        out[n] = band.processSample (x[n], 0);
    }
    const int last = 1 << orders.back();
    const size_t change = stretch * (orders.size() - 1);
    EXPECT_EQ (band.getLatencySamples(), last);
    // The first new frames hold almost only the silence the rings were cleared to.
    EXPECT_LT (test::peakOf (std::vector<float> (out.begin() + (long) change, out.begin() + (long) change + last - last / 4)),
               0.01f);
    // Once the first full set of overlapping new frames is in, the output is exact.
    EXPECT_LT (delayedResidualDb (out, x, last, 1.0f, change + (size_t) (last + last / 4)), -40.0);
}

INSTANTIATE_TEST_SUITE_P (Sequences, SpectralBandOrderChange,
                          ::testing::Values (OrderSequence { { 9, 12 } }, OrderSequence { { 14, 9 } },
                                             OrderSequence { { 14, 9, 12 } }, OrderSequence { { 12, 7, 13 } }));

// A small positive amount keeps only the strongest bins: a loud tone survives, weak partials
// around it in the band are mostly removed. The band's output is what it adds to the delayed dry
// signal.
TEST (SpectralBand, SmallPositiveAmountKeepsTheStrongestBins)
{
    const int order = 11, n = 1 << order;
    const size_t length = 48000;
    const auto tone = test::sine (1500.0, rate, (int) length, 0.5f);
    std::vector<float> hiss (length, 0.0f);
    juce::Random random (5);
    for (int p = 0; p < 60; ++p)
    {
        double f = 300.0 + 2400.0 * random.nextDouble();
        f = std::abs (f - 1500.0) < 150.0 ? f + 300.0 : f;
        const double phase = 2.0 * M_PI * random.nextDouble();
        for (size_t i = 0; i < length; ++i)
            hiss[i] += 0.01f * (float) std::sin (2.0 * M_PI * f * (double) i / rate + phase);
    }
    std::vector<float> x (length);
    for (size_t i = 0; i < length; ++i)
        x[i] = tone[i] + hiss[i];

    SpectralBand band;
    band.prepare (rate, 0);
    band.setTargets (1500.0f, 1.0f, 0.02f, 1.0f, order);
    std::vector<float> processed (length, 0.0f);
    for (size_t i = 0; i < length; ++i)
        processed[i] = band.processSample (x[i], 0) + (i >= (size_t) n ? x[i - (size_t) n] : 0.0f);

    const size_t from = (size_t) (3 * n), span = length - from;
    const auto kept = test::toneAt (processed, 1500.0, rate, from, span);
    EXPECT_NEAR (test::dbOf (std::abs (kept)), test::dbOf (0.5), 0.5);

    // What is left besides the tone, against the hiss that went in.
    std::vector<float> rest (length, 0.0f);
    for (size_t i = from; i < length; ++i)
    {
        const double phase = 2.0 * M_PI * 1500.0 * (double) (i - from) / rate;
        rest[i] = processed[i] - (float) (kept.real() * std::cos (phase) - kept.imag() * std::sin (phase));
    }
    EXPECT_LT (test::rmsOf (rest, from, span), 0.5 * test::rmsOf (hiss, from, span));
}

// Whatever the amount, order and gain, full-scale noise gives finite output within +-4.
TEST (SpectralBand, StaysFiniteAndBoundedForEveryAmount)
{
    for (const int order : { 7, 10, 14 })
        for (const float amount : { -1.0f, -0.5f, -0.02f, 0.3f, 1.0f })
        {
            SpectralBand band;
            band.prepare (rate, 1);
            band.setTargets (2000.0f, 0.5f, amount, 8.0f, order);
            const size_t length = (size_t) (5 << order);
            const auto r = runBand (band, test::noise ((int) length, 1.0f, 3), test::noise ((int) length, 1.0f, 4));
            for (const auto& ch : r.out)
            {
                bool finite = true;
                for (const float v : ch)
                    finite = finite && std::isfinite (v);
                EXPECT_TRUE (finite) << "order " << order << " amount " << amount;
                EXPECT_LE (test::peakOf (ch), 4.0f);
                EXPECT_GT (test::peakOf (ch), 0.01f);
            }
        }
}
} // namespace
} // namespace vesk
