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
    {
        setTarget (i, frequency[i], q[i]);
        b0[i] = tb0[i];
        b2[i] = tb2[i];
        a1[i] = ta1[i];
        a2[i] = ta2[i];
    }
    settled = true;
}

void GlideBandpassQuad::setTarget (int section, float frequencyHz, float newQ) noexcept
{
    GlideBandpass::clampTarget (frequencyHz, newQ, rate);
    frequency[section] = frequencyHz;
    q[section] = newQ;
    const auto c = GlideBandpass::design (frequencyHz, newQ, rate);
    if (c.b0 != tb0[section] || c.b2 != tb2[section] || c.a1 != ta1[section] || c.a2 != ta2[section])
        settled = false;
    tb0[section] = c.b0;
    tb2[section] = c.b2;
    ta1[section] = c.a1;
    ta2[section] = c.a2;
}
} // namespace vesk
