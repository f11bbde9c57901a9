/*
 * Tests the fractional delay line. The buffer length is rounded up to a power of two, and target
 * delays are clamped to [0, length - 4]. An impulse at a fractional delay is split linearly across
 * two taps. A glide toward a new target is limited per sample yet still arrives within one second.
 */
#include "processor/dsp/FracDelayLine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesk
{
TEST (FracDelayLine, PreparesPowerOfTwoLengthsFromTheRate)
{
    FracDelayLine line;
    // 8 + 105600 = 105608 samples rounds up to 2^17 = 131072.
    line.prepare (48000.0, 8 + (int) (2.2 * 48000.0));
    EXPECT_EQ (line.getLength(), 131072);
    line.setTargetDelay (1.0e9f);
    EXPECT_FLOAT_EQ (line.getTargetDelay(), 131072.0f - 4.0f);
    line.setTargetDelay (-5.0f);
    EXPECT_FLOAT_EQ (line.getTargetDelay(), 0.0f);
}

TEST (FracDelayLine, ImpulseComesOutAtTheFractionalDelay)
{
    FracDelayLine line;
    line.prepare (48000.0, 64);
    line.setTargetDelay (10.25f);
    line.snapToTarget();
    std::vector<float> out (32);
    for (int i = 0; i < 32; ++i)
    {
        out[(size_t) i] = line.writeAndRead (0, i == 0 ? 1.0f : 0.0f);
        line.advance();
    }
    // A delay of 10.25 puts 0.75 on tap 10 and 0.25 on tap 11, which is linear interpolation.
    // Every other output must be exactly zero.
    EXPECT_NEAR (out[10], 0.75f, 1e-6f);
    EXPECT_NEAR (out[11], 0.25f, 1e-6f);
    float others = 0.0f;
    for (int i = 0; i < 32; ++i)
        if (i != 10 && i != 11)
            others += std::abs (out[(size_t) i]);
    EXPECT_EQ (others, 0.0f);
}

TEST (FracDelayLine, GlideIsRateLimitedAndConverges)
{
    FracDelayLine line;
    const double rate = 48000.0;
    line.prepare (rate, 4096);
    line.setTargetDelay (1000.0f);
    float previous = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        line.writeAndRead (0, 0.0f);
        line.advance();
        const float step = line.getCurrentDelay() - previous;
        // Each step may be at most 13/48000 of the remaining distance plus 0.05 samples, with a
        // little float slack.
        ASSERT_LE (step, (1000.0f - previous) * 13.0f / 48000.0f + 0.05f + 1e-4f);
        previous = line.getCurrentDelay();
    }
    EXPECT_NEAR (line.getCurrentDelay(), 1000.0f, 0.01f);
}
} // namespace vesk
