/*
 * Tests the single-sideband frequency shifter on sines at band centre. A helper runs a shifter
 * over a 0.5-amplitude sine and keeps channel 0. Tone levels are read at the shifted and mirrored
 * frequencies once the output has settled. The cases span rates, shift directions, large shifts,
 * centres near Nyquist, the half mix and the shift limit.
 */
#include "processor/dsp/FreqShifter.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace vesk
{
namespace
{
struct ShiftCase
{
    double rate, freq, shift;

    friend std::ostream& operator<< (std::ostream& os, const ShiftCase& c)
    {
        return os << c.freq << " Hz shifted by " << c.shift << " Hz at " << c.rate;
    }
};

// Channel 1 is fed the same sample every time so that both channels advance together. Only channel
// 0's output is kept.
std::vector<float> shiftSine (const ShiftCase& c, bool halfMix, size_t length)
{
    FreqShifter shifter;
    shifter.prepare (c.rate);
    shifter.setTargets ((float) c.freq, 1.0f, (float) c.shift, halfMix);
    std::vector<float> out (length);
    for (size_t n = 0; n < length; ++n)
    {
        const auto x = 0.5f * (float) std::sin (2.0 * M_PI * c.freq * (double) n / c.rate);
        out[n] = shifter.processSample (x, 0);
        shifter.processSample (x, 1);
    }
    return out;
}

class FreqShifterSideband : public ::testing::TestWithParam<ShiftCase>
{};

// A sine at the band centre comes out at centre + shift (a positive shift moves up) at its own
// level, and its mirror image at centre - shift stays at least 40 dB below.
TEST_P (FreqShifterSideband, MovesTheBandIntoOneSidebandOnly)
{
    const auto c = GetParam();
    // Skips half a second for the filters to settle, then measures over one full second.
    const size_t settle = (size_t) (0.5 * c.rate), span = (size_t) c.rate;
    const auto out = shiftSine (c, false, settle + span);
    const double wanted = std::abs (test::toneAt (out, c.freq + c.shift, c.rate, settle, span));
    const double image = std::abs (test::toneAt (out, c.freq - c.shift, c.rate, settle, span));
    // The wanted sideband must stay within 0.5 dB of the 0.5 input amplitude.
    EXPECT_NEAR (test::dbOf (wanted), test::dbOf (0.5), 0.5);
    EXPECT_LE (test::dbOf (image), test::dbOf (wanted) - 40.0);
}

// The cases cover both shift directions, a shift of 2 kHz from 440 Hz, centres of 19 and 20 kHz
// near Nyquist at 48 kHz, and the 44.1 and 96 kHz rates.
INSTANTIATE_TEST_SUITE_P (Bands, FreqShifterSideband,
                          ::testing::Values (ShiftCase { 48000.0, 1000.0, 100.0 }, ShiftCase { 48000.0, 1000.0, -100.0 },
                                             ShiftCase { 48000.0, 100.0, 30.0 }, ShiftCase { 48000.0, 100.0, -30.0 },
                                             ShiftCase { 48000.0, 440.0, 2000.0 }, ShiftCase { 48000.0, 5300.0, 300.0 },
                                             ShiftCase { 48000.0, 7800.0, -500.0 }, ShiftCase { 48000.0, 19000.0, 1000.0 },
                                             ShiftCase { 48000.0, 20000.0, -1000.0 }, ShiftCase { 44100.0, 1000.0, 100.0 },
                                             ShiftCase { 96000.0, 150.0, -50.0 }, ShiftCase { 96000.0, 18000.0, 1500.0 }));

TEST (FreqShifter, HalfMixAveragesShiftedAndUnshiftedBand)
{
    const ShiftCase c { 48000.0, 1000.0, 100.0 };
    const size_t settle = 24000, span = 48000;
    const auto out = shiftSine (c, true, settle + span);
    // Half mix splits the 0.5 input into 0.25 at 1100 Hz and 0.25 left at 1000 Hz.
    EXPECT_NEAR (std::abs (test::toneAt (out, 1100.0, c.rate, settle, span)), 0.25, 0.01);
    EXPECT_NEAR (std::abs (test::toneAt (out, 1000.0, c.rate, settle, span)), 0.25, 0.01);
    // The mirror at 900 Hz must be under 1 % of 0.25.
    EXPECT_LT (std::abs (test::toneAt (out, 900.0, c.rate, settle, span)), 0.25 * 0.01);
}

TEST (FreqShifter, ShiftIsLimitedTo2kHz)
{
    const ShiftCase c { 48000.0, 1000.0, 5000.0 };
    const size_t settle = 24000, span = 48000;
    const auto out = shiftSine (c, false, settle + span);
    // A 5 kHz request is expected to land at 1000 + 2000 = 3000 Hz at nearly full level.
    EXPECT_NEAR (std::abs (test::toneAt (out, 3000.0, c.rate, settle, span)), 0.5, 0.03);
}
} // namespace
} // namespace vesk
