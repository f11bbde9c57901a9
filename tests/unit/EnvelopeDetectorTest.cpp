/*
 * Checks EnvelopeDetector's two modes and its guards. Level mode maps a steady input's level from
 * -40..0 dB onto 0..1, and transient mode bursts on a sudden level and then settles. Non-finite
 * samples must leave the fast and slow state finite, and idle() decays the fast state and reports
 * zero. runConstant drives the detector with blocks of 256 equal samples at 48 kHz.
 */
#include "processor/dsp/EnvelopeDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vesk
{
namespace
{
constexpr float rate = 48000.0f;

// Samples round up to whole blocks: 48000 runs 188 blocks, 48128 samples. The same buffer is
// passed as both sample pointers, and only the last block's result is returned.
float runConstant (EnvelopeDetector& d, float value, int samples, int mode, float attack = 0.01f, float release = 0.2f)
{
    std::vector<float> x ((size_t) 256, value);
    float level = 0.0f;
    for (int done = 0; done < samples; done += 256)
        level = d.process (x.data(), x.data(), 256, rate, attack, release, mode);
    return level;
}
} // namespace

TEST (EnvelopeDetector, LevelModeMapsMinus40To0DbOntoZeroToOne)
{
    struct Case
    {
        float amplitude;
        float level;
    };
    // 0.1 is -20 dB, half way, so it reads 0.5; 0.01 is -40 dB, and anything quieter, silence
    // included, clamps to 0.
    for (const auto& c :
         { Case { 1.0f, 1.0f }, Case { 0.1f, 0.5f }, Case { 0.01f, 0.0f }, Case { 0.001f, 0.0f }, Case { 0.0f, 0.0f } })
    {
        EnvelopeDetector d;
        EXPECT_NEAR (runConstant (d, c.amplitude, 48000, EnvelopeDetector::level), c.level, 1e-3f) << c.amplitude;
    }
}

TEST (EnvelopeDetector, TransientModeBurstsOnAStepAndSettlesOnASteadyLevel)
{
    EnvelopeDetector d;
    float peak = 0.0f, last = 0.0f;
    std::vector<float> block (256, 0.5f);
    for (int b = 0; b < 400; ++b) // ~2.1 s of a level that starts suddenly
    {
        last = d.process (block.data(), block.data(), 256, rate, 0.01f, 0.2f, EnvelopeDetector::transient);
        peak = std::max (peak, last);
    }
    // The step must drive the level to nearly 1, and after about 2 s of that same level it must
    // fall back under 0.01.
    EXPECT_GT (peak, 0.99f);
    EXPECT_LT (last, 0.01f);

    // Level mode leaves the slow envelope where it was.
    const float slow = d.slow;
    runConstant (d, 0.9f, 4800, EnvelopeDetector::level);
    EXPECT_EQ (d.slow, slow);
}

TEST (EnvelopeDetector, NonFiniteSamplesNeverEnterTheEnvelope)
{
    EnvelopeDetector d;
    runConstant (d, 0.1f, 4800, EnvelopeDetector::transient);
    std::vector<float> bad { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };
    // NaN, +inf and -inf arrive in one block; afterwards, level mode must still read 0.1 as 0.5.
    d.process (bad.data(), bad.data(), 3, rate, 0.01f, 0.2f, EnvelopeDetector::transient);
    EXPECT_TRUE (std::isfinite (d.fast) && std::isfinite (d.slow));
    EXPECT_NEAR (runConstant (d, 0.1f, 48000, EnvelopeDetector::level), 0.5f, 1e-3f);
}

TEST (EnvelopeDetector, IdleDecaysAndReportsZero)
{
    EnvelopeDetector d;
    runConstant (d, 1.0f, 48000, EnvelopeDetector::transient);
    const float before = d.fast;
    EXPECT_EQ (d.idle(), 0.0f);
    // Each idle() call scales the fast envelope by 0.98.
    EXPECT_FLOAT_EQ (d.fast, before * 0.98f);
}
} // namespace vesk
