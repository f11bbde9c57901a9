/*
 * Tests the FIR designer by building kernels from band inputs and measuring them directly. Each
 * kernel's level and group delay at one frequency come from summing its taps against a complex
 * exponential. Those values are compared with expected gains, delays and kernel lengths, or with
 * the curve that totalResponseDb draws for the same bands. Helpers build enabled time-mode bands
 * and 48 kHz settings. A parameterised suite runs a table of designs, and standalone tests cover
 * the empty design, skipping unchanged rebuilds, glides toward moving targets, crossfade lengths,
 * which bands the FIR path takes, and the accuracy of the designer's own math functions.
 */
#include "processor/ParameterLayout.h"
#include "processor/dsp/DesignMath.h"
#include "processor/dsp/FirDesigner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

namespace vesk
{
namespace
{
// Every design and measurement here runs at 48 kHz, so a 10 ms latency is 480 samples: the delay
// that probes expect wherever a kernel is flat.
constexpr double rate = 48000.0;
// Marks a probe whose delay is not checked. The test finds it with std::isnan, because NaN never
// compares equal, not even to itself.
constexpr double none = std::numeric_limits<double>::quiet_NaN();

// Builds a band that is used, switched on and in time mode, so by default it meets every
// membership rule tested below. timeMs defaults to no move and rangeMs to 10 ms.
FirBandInput slot (int shape, double freq, double gain, double q, double timeMs = 0.0, double rangeMs = 10.0)
{
    FirBandInput s;
    s.used = true;
    s.on = true;
    s.shape = shape;
    s.veskMode = VeskMode::time;
    s.freq = freq;
    s.gain = gain;
    s.q = q;
    s.timeMs = timeMs;
    s.rangeMs = rangeMs;
    return s;
}

// The latency is in ms. For example, settings (10) at 48 kHz puts a flat design's impulse at
// sample 480. maxRangeMs bounds time moves; LongTimeMoveLengthensKernel raises it to 100 so that a
// 100 ms move fits.
FirDesignSettings settings (double latencyMs, bool linearPhase = true, double maxRangeMs = 10.0)
{
    FirDesignSettings s;
    s.sampleRate = rate;
    s.latencyMs = latencyMs;
    s.maxVeskRangeMs = maxRangeMs;
    s.linearPhase = linearPhase;
    return s;
}

/** Frequency response of a kernel at one frequency, and its group delay in samples
    (Re(Σ n·h[n]·z^-n / Σ h[n]·z^-n), exact for a FIR). */
struct Measured
{
    double dB;
    double delaySamples;
};

// Computes H = Σ h[n]·e^(-jwn) and Σ n·h[n]·e^(-jwn) in one pass over channel 0, and takes the
// delay as the real part of their ratio. For a unit impulse at 480, the second sum is exactly 480
// times the first, giving 0 dB and a delay of 480 samples.
Measured measure (const juce::AudioBuffer<float>& kernel, double frequency)
{
    const float* h = kernel.getReadPointer (0);
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    std::complex<double> sum, weighted;
    for (int n = 0; n < kernel.getNumSamples(); ++n)
    {
        // A unit phasor at -w·n. The sums are kept in double so they stay accurate over kernels of
        // up to 32768 taps.
        const auto term = (double) h[n] * std::polar (1.0, -w * n);
        sum += term;
        weighted += (double) n * term;
    }
    return { 20.0 * std::log10 (std::abs (sum)), (weighted / sum).real() };
}

// One check of a kernel: the level must lie within dbTolerance of expectedDb. Unless expectedDelay
// is none, the group delay must also lie within delayTolerance samples.
struct Probe
{
    double frequency;
    double expectedDb;
    double dbTolerance;
    double expectedDelay; // samples; none to skip
    double delayTolerance;
};

// One table row: the bands and settings passed to rebuild, the kernel length the designer must
// choose, and the probes measured on the result.
struct DesignCase
{
    const char* name;
    std::vector<FirBandInput> bands;
    FirDesignSettings settings;
    int expectedKernelLength;
    std::vector<Probe> probes;
};

// Half an octave above the 1 kHz, +6 dB, Q 1 bell, where the table expects the bell to have fallen
// to 3.64 dB.
const double halfOctaveAbove1k = 1000.0 * std::sqrt (2.0);

/** The bands as the response model draws them (at their targets). */
std::vector<ResponseBand> responseModelOf (const std::vector<FirBandInput>& bands)
{
    std::vector<ResponseBand> model;
    for (const auto& b : bands)
    {
        ResponseBand r;
        r.enabled = true;
        r.shape = b.shape;
        r.freq = b.freq;
        r.gain = b.gain;
        r.q = b.q;
        setShapeTerms (r, b.aux1, b.aux2, b.aux2Raw);
        model.push_back (r);
    }
    return model;
}

// Where the probe delays come from: at 10 ms latency, flat regions sit at 480 samples. A +5 ms
// move at 1 kHz adds 240 to give 720, and a -5 ms move takes 240 away to give 240. A 100 ms move
// at 100 ms latency gives 4800 + 4800 = 9600. Zero-latency and minimum-phase rows leave the delay
// near the band unchecked, although the minimum-phase row still expects 480 at 10 kHz within one
// sample.
std::vector<DesignCase> designCases()
{
    return {
        { "BellLinearPhase",
          { slot (BandShape::bell, 1000, 6, 1) },
          settings (10),
          4096,
          { { 1000, 6.0, 0.01, 480, 0.5 },
            { halfOctaveAbove1k, 3.64, 0.01, 480, 0.5 },
            { 100, 0.0, 0.01, 480, 0.5 },
            { 10000, 0.0, 0.01, 480, 0.5 } } },
        // The core promise: the band's content arrives exactly its time move later.
        { "TimeMoveBecomesGroupDelay",
          { slot (BandShape::bell, 1000, 0, 1, 5.0) },
          settings (10),
          4096,
          { { 1000, 0.0, 0.05, 720, 0.5 }, { 100, 0.0, 0.05, 480, 0.5 }, { 10000, 0.0, 0.05, 480, 0.5 } } },
        { "LongTimeMoveLengthensKernel",
          { slot (BandShape::bell, 1000, 0, 1, 100.0, 100.0) },
          settings (100, true, 100),
          16384,
          { { 1000, 0.0, 0.05, 9600, 0.5 }, { 100, 0.0, 0.05, 4800, 0.5 } } },
        { "EarlyMoveUsesTheLatency",
          { slot (BandShape::bell, 1000, 0, 1, -5.0) },
          settings (10),
          4096,
          { { 1000, 0.0, 0.05, 240, 0.5 }, { 10000, 0.0, 0.05, 480, 0.5 } } },
        // Zero latency leaves no room for a linear-phase kernel's leading half.
        { "ZeroLatencyBell",
          { slot (BandShape::bell, 1000, 6, 1) },
          settings (0),
          4096,
          { { 1000, 6.0, 0.05, none, 0 }, { halfOctaveAbove1k, 3.64, 0.05, none, 0 } } },
        { "MinimumPhaseBell",
          { slot (BandShape::bell, 1000, 6, 1) },
          settings (10, false),
          4096,
          { { 1000, 6.0, 0.05, none, 0 }, { halfOctaveAbove1k, 3.64, 0.05, none, 0 }, { 10000, 0.0, 0.05, 480, 1.0 } } },
        // A narrow low bell rings for about 440 ms: the kernel must be long enough to hold it.
        { "NarrowLowBell",
          { slot (BandShape::bell, 30, 12, 6) },
          settings (10),
          32768,
          { { 30, 12.0, 0.1, none, 0 }, { 1000, 0.0, 0.05, none, 0 } } },
        { "CutAndShelfTogether",
          { []
            {
        // A 100 Hz cut with Q √0.5 is expected 3.01 dB down at its corner. aux2Raw is set on this
        // copy before it joins the band list.
        auto s = slot (BandShape::lowCut, 100, 0, std::sqrt (0.5));
        s.aux2Raw = 1.0 / 8.0;
        return s;
           }(),
            slot (BandShape::highShelf, 5000, -6, 1) },
          settings (10),
          4096,
          { { 100, -3.01, 0.05, none, 0 },
            { 1000, 0.0, 0.05, none, 0 },
            { 5000, -3.0, 0.05, none, 0 },
            { 18000, -6.0, 0.05, none, 0 } } },
        };
}

// gtest calls this to print a failing parameter by its case name rather than as raw bytes.
void PrintTo (const DesignCase& c, std::ostream* os)
{
    *os << c.name;
}

class FirDesignCase : public ::testing::TestWithParam<DesignCase>
{};

// On a fresh designer, each design must report a change, choose the expected length and hold
// exactly that many samples, and then pass every probe.
TEST_P (FirDesignCase, KernelMeasuresAsDesigned)
{
    const auto& c = GetParam();
    FirDesigner designer;
    const auto design = designer.rebuild (c.bands, c.settings);
    // A design reported as unchanged carries no kernel (see UnchangedDesignIsNotDesignedAgain), so
    // the probes below would have nothing to measure.
    ASSERT_TRUE (design.changed);
    EXPECT_EQ (design.kernelLength, c.expectedKernelLength);
    ASSERT_EQ (design.kernel.getNumSamples(), design.kernelLength);

    for (const auto& p : c.probes)
    {
        const auto m = measure (design.kernel, p.frequency);
        EXPECT_NEAR (m.dB, p.expectedDb, p.dbTolerance) << p.frequency << " Hz";
        if (! std::isnan (p.expectedDelay))
            EXPECT_NEAR (m.delaySamples, p.expectedDelay, p.delayTolerance) << p.frequency << " Hz";
    }
}

// Names each instance after its case, so that a failure reads, for example,
// Designs/FirDesignCase.BellLinearPhase/….
INSTANTIATE_TEST_SUITE_P (Designs, FirDesignCase, ::testing::ValuesIn (designCases()),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace

// With no bands, the 4096-tap kernel is a pure delay: a single 1.0 at tap 480 (10 ms at 48 kHz),
// with every other tap below 1e-6.
TEST (FirDesigner, NoBandsGiveAUnitImpulseAtTheLatency)
{
    FirDesigner designer;
    const auto design = designer.rebuild ({}, settings (10));
    ASSERT_TRUE (design.changed);
    EXPECT_TRUE (design.empty);
    ASSERT_EQ (design.kernel.getNumSamples(), 4096);

    const float* h = design.kernel.getReadPointer (0);
    EXPECT_NEAR (h[480], 1.0f, 1e-6f);
    double elsewhere = 0.0;
    for (int n = 0; n < 4096; ++n)
        if (n != 480)
            elsewhere = std::max (elsewhere, (double) std::abs (h[n]));
    EXPECT_LT (elsewhere, 1e-6);
}

// Checks 24 points per octave from 50 Hz to 20 kHz. A time move may change only phase, so no point
// may stray more than 0.05 dB from 0 dB.
TEST (FirDesigner, TimeMoveLeavesMagnitudeFlat)
{
    FirDesigner designer;
    const std::vector<FirBandInput> bands { slot (BandShape::bell, 1000, 0, 1, 5.0) };
    const auto design = designer.rebuild (bands, settings (10));
    double worst = 0.0;
    for (double f = 50.0; f <= 20000.0; f *= std::pow (2.0, 1.0 / 24.0))
        worst = std::max (worst, std::abs (measure (design.kernel, f).dB));
    EXPECT_LT (worst, 0.05);
}

// Same bands and same settings give changed false, empty false and a zero-length kernel. Each of
// smoothFlagsChanged, a gain edit and a phase-mode switch forces a new design.
TEST (FirDesigner, UnchangedDesignIsNotDesignedAgain)
{
    FirDesigner designer;
    std::vector<FirBandInput> bands { slot (BandShape::bell, 1000, 6, 1) };
    EXPECT_TRUE (designer.rebuild (bands, settings (10)).changed);

    const auto again = designer.rebuild (bands, settings (10));
    EXPECT_FALSE (again.changed);
    EXPECT_FALSE (again.empty);
    EXPECT_EQ (again.kernel.getNumSamples(), 0);

    auto smoothChanged = settings (10);
    smoothChanged.smoothFlagsChanged = true;
    EXPECT_TRUE (designer.rebuild (bands, smoothChanged).changed);

    bands[0].gain = 5.0;
    EXPECT_TRUE (designer.rebuild (bands, settings (10)).changed);
    EXPECT_TRUE (designer.rebuild (bands, settings (10, false)).changed);

    // Removing the only band gives one changed, empty design; repeating that empty input is then
    // reported as unchanged.
    bands[0].used = false;
    const auto emptied = designer.rebuild (bands, settings (10, false));
    EXPECT_TRUE (emptied.changed);
    EXPECT_TRUE (emptied.empty);
    EXPECT_FALSE (designer.rebuild (bands, settings (10, false)).changed);
}

// Pairs of band sets that differ although a weighted sum of their values (gain × 7.7 +
// frequency × 1.0013 + Q × 17.3 + time × 3.1 + shape × 61 + ...) comes out exactly equal: each
// change must still give a kernel of its own.
TEST (FirDesigner, EveryChangeOfMembersIsDesigned)
{
    struct Pair
    {
        const char* name;
        std::vector<FirBandInput> before, after;
    };
    // In the first pair, a gain rise of 1.0013 (×7.7) cancels a frequency drop of 7.7 (×1.0013).
    // In the last, a Q rise of 0.31 (×17.3 = 5.363) cancels a time drop of 1.73 (×3.1 = 5.363).
    const Pair pairs[] = {
        { "gainUpOnOneBandFrequencyDownOnAnother",
          { slot (BandShape::bell, 1000, 6, 1), slot (BandShape::bell, 3000, -4, 2) },
          { slot (BandShape::bell, 1000, 6 + 1.0013, 1), slot (BandShape::bell, 3000 - 7.7, -4, 2) } },
        { "gainsSwapped",
          { slot (BandShape::bell, 500, 6, 1), slot (BandShape::bell, 4000, -6, 1) },
          { slot (BandShape::bell, 500, -6, 1), slot (BandShape::bell, 4000, 6, 1) } },
        { "frequenciesSwapped",
          { slot (BandShape::bell, 250, 6, 1), slot (BandShape::bell, 4000, -3, 1) },
          { slot (BandShape::bell, 4000, 6, 1), slot (BandShape::bell, 250, -3, 1) } },
        { "shapesSwapped",
          { slot (BandShape::lowShelf, 300, 4, 1), slot (BandShape::bell, 5000, 4, 1) },
          { slot (BandShape::bell, 300, 4, 1), slot (BandShape::lowShelf, 5000, 4, 1) } },
        { "widerForEarlier", { slot (BandShape::bell, 1000, 6, 1, 2.0) }, { slot (BandShape::bell, 1000, 6, 1.31, 2.0 - 1.73) } },
    };
    for (const auto& p : pairs)
    {
        // The second set takes slots of its own, so its bands start at their targets instead of
        // gliding there from the first set's values.
        const size_t n = p.before.size();
        // Twice as many slots as bands. The first set fills the first half, and every slot in the
        // second half is left default-constructed.
        std::vector<FirBandInput> slots (2 * n);
        std::copy (p.before.begin(), p.before.end(), slots.begin());
        FirDesigner designer;
        ASSERT_TRUE (designer.rebuild (slots, settings (10)).changed) << p.name;

        // Resetting every slot before filling the second half turns the first set's slots into
        // default-constructed, unused inputs.
        slots.assign (2 * n, FirBandInput {});
        std::copy (p.after.begin(), p.after.end(), slots.begin() + (std::ptrdiff_t) n);
        const auto design = designer.rebuild (slots, settings (10));
        EXPECT_TRUE (design.changed) << p.name;
        // An unchanged design carries no kernel, so measuring it would only add misleading
        // failures to the one already reported.
        if (! design.changed)
            continue;
        // Compares the new kernel with the model of the second set every third of an octave from
        // 50 Hz to below 16 kHz, within 0.05 dB.
        const auto model = responseModelOf (p.after);
        for (double f = 50.0; f < 16000.0; f *= std::pow (2.0, 1.0 / 3.0))
            EXPECT_NEAR (measure (design.kernel, f).dB, totalResponseDb (f, model.data(), (int) model.size()), 0.05)
                << p.name << " at " << f << " Hz";
    }
}

// A first design uses the 2160-sample (45 ms) crossfade. A two-octave jump to 4 kHz is followed
// only partly: the bell's 6 dB peak moves to 1000 + 0.85 × 3000 = 3550 Hz, with keepGliding set
// and a 1056-sample fade. The next call with the same target lands on it.
TEST (FirDesigner, MovingTargetIsFollowedPartlyThenReached)
{
    FirDesigner designer;
    std::vector<FirBandInput> bands { slot (BandShape::bell, 1000, 6, 1) };
    const auto first = designer.rebuild (bands, settings (10));
    EXPECT_FALSE (first.keepGliding);
    EXPECT_EQ (first.fadeLength, 2160); // 45 ms: nothing moved

    // Two octaves is a large move: 85 % of the way, with the shortest crossfade.
    bands[0].freq = 4000.0;
    const auto moving = designer.rebuild (bands, settings (10));
    EXPECT_TRUE (moving.keepGliding);
    EXPECT_NEAR (measure (moving.kernel, 3550.0).dB, 6.0, 0.01);
    EXPECT_LT (measure (moving.kernel, 4000.0).dB, 5.8);
    EXPECT_EQ (moving.fadeLength, 1056); // 22 ms

    // The target held still since the last call: reached at once.
    const auto arrived = designer.rebuild (bands, settings (10));
    EXPECT_FALSE (arrived.keepGliding);
    EXPECT_NEAR (measure (arrived.kernel, 4000.0).dB, 6.0, 0.01);
}

// At 48 kHz, 45 ms is 2160 samples, and at 8 kHz it is 360. At 4 kHz, 45 ms would be only 180
// samples, but the test expects 256 there.
TEST (FirDesigner, SmoothSwitchUsesTheLongCrossfadeAtEveryRate)
{
    const std::pair<double, int> rows[] = { { 48000.0, 2160 }, { 8000.0, 360 }, { 4000.0, 256 } };
    for (const auto& [sampleRate, fadeLength] : rows)
    {
        FirDesigner designer;
        auto s = settings (10);
        s.sampleRate = sampleRate;
        s.smoothFlagsChanged = true;
        EXPECT_EQ (designer.rebuild (std::vector<FirBandInput> { slot (BandShape::bell, 1000, 6, 1) }, s).fadeLength, fadeLength)
            << sampleRate;
    }
}

// A band is expected on the FIR path only when it is used, on, in time mode, not parallel, not
// smooth, has no feedback and no smoothNow, is not brownian or runawayRes, and routing is not
// serial. A notch is expected on the path even with serial routing and both smooth flags set.
TEST (FirDesigner, MembershipFollowsEngineAndRouting)
{
    struct Row
    {
        const char* name;
        FirBandInput band;
        bool serial;
        bool member;
    };
    // Starts from the plain member band and applies exactly one change, so each row tests a single
    // rule.
    const auto with = [] (auto change)
    {
        auto s = slot (BandShape::bell, 1000, 6, 1);
        change (s);
        return s;
    };
    const Row rows[] = {
        { "plain", slot (BandShape::bell, 1000, 6, 1), false, true },
        { "unused", with ([] (auto& s) { s.used = false; }), false, false },
        { "off", with ([] (auto& s) { s.on = false; }), false, false },
        { "brownian", with ([] (auto& s) { s.shape = BandShape::brownian; }), false, false },
        { "runaway", with ([] (auto& s) { s.shape = BandShape::runawayRes; }), false, false },
        { "freqShift", with ([] (auto& s) { s.veskMode = VeskMode::freqShift; }), false, false },
        { "parallel", with ([] (auto& s) { s.parallel = true; }), false, false },
        { "smooth", with ([] (auto& s) { s.smoothVesk = true; }), false, false },
        { "feedback", with ([] (auto& s) { s.fb = 0.01; }), false, false },
        { "smoothNow", with ([] (auto& s) { s.smoothNow = true; }), false, false },
        { "serial", slot (BandShape::bell, 1000, 6, 1), true, false },
        { "notchAlwaysIn", with ([] (auto& s) { s.shape = BandShape::notch; s.smoothVesk = true; s.smoothNow = true; }), true, true },
    };
    for (const auto& row : rows)
    {
        FirDesigner designer;
        auto s = settings (10);
        s.serialRouting = row.serial;
        // With one band, a non-empty design means exactly that this band joined the FIR path.
        EXPECT_EQ (! designer.rebuild (std::vector<FirBandInput> { row.band }, s).empty, row.member) << row.name;
    }
}

// The designer evaluates the response with its own vectorisable math; a kernel of many shapes
// must still measure as the response model draws it.
TEST (FirDesigner, MixedBandsMeasureAsTheResponseModel)
{
    std::vector<FirBandInput> bands {
        slot (BandShape::bell, 250, 4, 1.5),      slot (BandShape::flatBell, 1200, -5, 1),
        slot (BandShape::ripple, 3000, 3, 0.8),   slot (BandShape::lowShelf, 80, 3, 0.7),
        slot (BandShape::highShelf, 9000, -4, 1), slot (BandShape::tilt, 2000, 1.5, 0.5),
        slot (BandShape::highCut, 16000, 0, 0.7), slot (BandShape::notch, 6000, 0, 2),
    };
    // These aux values are set after construction so that the designer and responseModelOf both
    // see them, keeping kernel and model on the same shape terms.
    bands[1].aux2 = 0.8;
    bands[2].aux1 = 0.4;
    bands[6].aux2Raw = 0.5;
    FirDesigner designer;
    const auto design = designer.rebuild (bands, settings (10));

    const auto model = responseModelOf (bands);
    // Checks every sixth of an octave from 40 Hz to 18 kHz, within 0.05 dB.
    for (double f = 40.0; f < 18000.0; f *= std::pow (2.0, 1.0 / 6.0))
        if (std::abs (f - 6000.0) > 600.0) // the notch is deeper than a 4096-sample kernel resolves
            EXPECT_NEAR (measure (design.kernel, f).dB, totalResponseDb (f, model.data(), (int) model.size()), 0.05)
                << f << " Hz";
}

// Compares designmath with std: exp by relative error over ±700; log by absolute error scaled by
// max(1, |log x|) from 1e-300 to 1e300; tanh over ±25. cos and sin are checked over ±2e5 radians
// with a looser 1e-10 bound. exp(-1000) must underflow to exactly 0.
TEST (DesignMath, MatchesTheLibraryFunctions)
{
    double worstExp = 0.0, worstLog = 0.0, worstTanh = 0.0, worstTrig = 0.0;
    for (double x = -700.0; x <= 700.0; x += 0.0137)
        worstExp = std::max (worstExp, std::abs (designmath::exp (x) / std::exp (x) - 1.0));
    for (double x = 1e-300; x < 1e300; x *= 1.37)
        worstLog = std::max (worstLog, std::abs (designmath::log (x) - std::log (x)) / std::max (1.0, std::abs (std::log (x))));
    for (double x = -25.0; x <= 25.0; x += 0.00731)
        worstTanh = std::max (worstTanh, std::abs (designmath::tanh (x) - std::tanh (x)));
    for (double a = -2.0e5; a <= 2.0e5; a += 0.731)
        worstTrig = std::max (
            { worstTrig, std::abs (designmath::cos (a) - std::cos (a)), std::abs (designmath::sin (a) - std::sin (a)) });
    EXPECT_LT (worstExp, 1e-14);
    EXPECT_LT (worstLog, 1e-15);
    EXPECT_LT (worstTanh, 1e-15);
    EXPECT_LT (worstTrig, 1e-10);
    EXPECT_EQ (designmath::exp (-1000.0), 0.0);
}
} // namespace vesk
