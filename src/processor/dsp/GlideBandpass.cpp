#include "processor/dsp/GlideBandpass.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
float filterGlideFactor (double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (0.008 * sampleRate)));
}

void GlideBandpass::prepare (double sampleRate)
{
    rate = sampleRate;
    glideFactor = filterGlideFactor (sampleRate);
    reset();
}

void GlideBandpass::reset() noexcept
{
    for (auto& s : state)
        s = {};
    updateTarget();
    b0 = tb0;
    b2 = tb2;
    a1 = ta1;
    a2 = ta2;
}

void GlideBandpass::setTarget (float frequencyHz, float newQ) noexcept
{
    frequency = frequencyHz < 20.0f ? 20.0f : std::min (frequencyHz, (float) (0.45 * rate));
    q = newQ < 0.3f ? 0.3f : std::min (newQ, 12.0f);
    updateTarget();
}

void GlideBandpass::updateTarget() noexcept
{
    const float w = 2.0f * 3.14159265f * frequency / (float) rate;
    const float alpha = std::sin (w) / (2.0f * q);
    const float norm = 1.0f / (1.0f + alpha);
    tb0 = alpha * norm;
    tb2 = -alpha * norm;
    ta1 = -2.0f * std::cos (w) * norm;
    ta2 = (1.0f - alpha) * norm;
}
} // namespace vesk
