#pragma once

#include <cmath>

namespace vesk
{
/** Constant-peak band-pass biquad (unity gain at the centre); b1 is always 0. */
struct BandpassCoefficients
{
    float b0 = 0, b2 = 0, a1 = 0, a2 = 0;

    static BandpassCoefficients design (float frequencyHz, float q, double sampleRate) noexcept
    {
        const float w = 6.28318530717958647692f * frequencyHz / (float) sampleRate;
        const float alpha = std::sin (w) / (2.0f * q);
        const float norm = 1.0f / (1.0f + alpha);
        return { alpha * norm, -alpha * norm, -2.0f * std::cos (w) * norm, (1.0f - alpha) * norm };
    }
};
} // namespace vesk
