#include "processor/dsp/GlideBandpassQuad.h"

namespace vesk
{
void GlideBandpassQuad::prepare (double sampleRate)
{
    rate = sampleRate;
    glideFactor = filterGlideFactor (sampleRate);
    reset();
}

void GlideBandpassQuad::reset() noexcept
{
    for (auto& s : state)
        s = {};
    for (int i = 0; i < numSections; ++i)
        setTarget (i, frequency[i], q[i]);
    for (int k = 0; k < 4; ++k)
        current[k] = target[k];
    settled = true;
}

void GlideBandpassQuad::setTarget (int section, float frequencyHz, float newQ) noexcept
{
    GlideBandpass::clampTarget (frequencyHz, newQ, rate);
    frequency[section] = frequencyHz;
    q[section] = newQ;
    const auto c = GlideBandpass::design (frequencyHz, newQ, rate);
    const float values[4] { c.b0, c.b2, c.a1, c.a2 };
    for (int k = 0; k < 4; ++k)
    {
        settled = settled && target[k][section] == values[k];
        target[k][section] = values[k];
    }
}

void GlideBandpassQuad::processStretch (const float* const* in, float* const* out, int channels, int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
    {
        glide();
        for (int c = 0; c < channels; ++c)
            filter (in[c] + numSections * n, out[c] + numSections * n, c);
    }
}

void GlideBandpassQuad::processStretchSameInput (const float* const* in, float* const* out, int channels, int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
    {
        glide();
        for (int c = 0; c < channels; ++c)
            filter (in[c][n], out[c] + numSections * n, c);
    }
}
} // namespace vesk
