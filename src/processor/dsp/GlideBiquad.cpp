/*
 * Design and state handling for the gliding two-channel biquad. setCoefficients turns a cutoff and
 * Q into a low- or high-pass target normalised to a0 = 1. prepare and snapToTarget clear the
 * history and make the current set equal the target.
 */
#include "processor/dsp/GlideBiquad.h"

#include "processor/dsp/GlideBandpass.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace vesk
{
void GlideBiquad::prepare (double sampleRate)
{
    rate = sampleRate;
    glideFactor = filterGlideFactor (sampleRate);
    snapToTarget();
}

void GlideBiquad::setCoefficients (float frequencyHz, float q, bool highPass) noexcept
{
    const float f = frequencyHz < 10.0f ? 10.0f : std::min (frequencyHz, (float) (0.45 * rate));
    q = std::clamp (q, 0.3f, 12.0f);
    const float w = 2.0f * 3.14159265f * f / (float) rate;
    const float cosW = std::cos (w);
    const float alpha = std::sin (w) / (2.0f * q);
    const float norm = 1.0f / (1.0f + alpha);
    // For a low-pass, b0 = b2 = (1 - cos w) / (2 (1 + alpha)) and b1 is twice that; a high-pass
    // uses 1 + cos w and negates b1.
    const float edge = (highPass ? 1.0f + cosW : 1.0f - cosW) * norm;
    setTargetCoefficients (edge * 0.5f, highPass ? -edge : edge, edge * 0.5f, -2.0f * cosW * norm, (1.0f - alpha) * norm);
}

void GlideBiquad::setTargetCoefficients (float b0, float b1, float b2, float a1, float a2) noexcept
{
    target[0] = b0;
    target[1] = b1;
    target[2] = b2;
    target[3] = a1;
    target[4] = a2;
}

void GlideBiquad::snapToTarget() noexcept
{
    // The history is cleared before the coefficients jump, so the new set starts from silence.
    clear();
    std::copy (std::begin (target), std::end (target), std::begin (current));
}

void GlideBiquad::clear() noexcept
{
    for (auto& s : state)
        s = {};
}
} // namespace vesk
