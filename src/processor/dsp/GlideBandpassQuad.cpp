/*
 * Four band-pass sections run as one Lane4 vector with gliding coefficients. A settled flag lets
 * glide() and runStretch skip the glide once the current set equals the target. setTarget
 * redesigns a section only when its clamped frequency or Q moved, and clears the flag if that
 * changes a coefficient. tracks tells whether two quads will give the same output from here on.
 */
#include "processor/dsp/GlideBandpassQuad.h"

#include <utility>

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
        designTarget (i, frequency[i], q[i]);
    for (int k = 0; k < 4; ++k)
        current[k] = target[k];
    // After the copy the current set equals the target, so nothing glides until setTarget moves a
    // section.
    settled = true;
}

void GlideBandpassQuad::setTarget (int section, float frequencyHz, float newQ) noexcept
{
    GlideBandpass::clampTarget (frequencyHz, newQ, rate);
    // Targets are set every block and mostly stay: the design's trigonometry is worth skipping.
    if (frequencyHz == frequency[section] && newQ == q[section])
        return;
    designTarget (section, frequencyHz, newQ);
}

void GlideBandpassQuad::designTarget (int section, float frequencyHz, float newQ) noexcept
{
    frequency[section] = frequencyHz;
    q[section] = newQ;
    const auto c = GlideBandpass::design (frequencyHz, newQ, rate);
    const float values[4] { c.b0, c.b2, c.a1, c.a2 };
    for (int k = 0; k < 4; ++k)
    {
        // The flag stays true only if each coefficient equals its old target; once false, only
        // glide() or snapToTargets() sets it again.
        settled = settled && target[k][section] == values[k];
        target[k][section] = values[k];
    }
}

bool GlideBandpassQuad::tracks (const GlideBandpassQuad& other) const noexcept
{
    if (settled != other.settled)
        return false;
    // The cheap exact checks of both coefficient sets come before the per-lane state comparison.
    for (int k = 0; k < 4; ++k)
        if (! lane4Equal (current[k], other.current[k]) || ! lane4Equal (target[k], other.target[k]))
            return false;

    // A relative difference of 1e-6 is a few float roundings: far below anything audible.
    Lane4 difference {}, size {};
    for (int c = 0; c < numChannels; ++c)
    {
        const auto& a = state[c];
        const auto& b = other.state[c];
        for (const auto& [x, y] :
             { std::pair { a.x1, b.x1 }, std::pair { a.x2, b.x2 }, std::pair { a.y1, b.y1 }, std::pair { a.y2, b.y2 } })
        {
            // Per lane, this sums the absolute differences of the eight state values over both
            // channels, against the summed magnitudes of other's values.
            const Lane4 d = x - y;
            difference = difference + lane4Max (d, -d);
            size = size + lane4Max (y, -y);
        }
    }
    for (int i = 0; i < numSections; ++i)
        if (! (difference[i] <= 1.0e-6f * size[i]))
            return false;
    return true;
}

template <typename Input>
void GlideBandpassQuad::runStretch (Input input, float* const* out, int channels, int numSamples) noexcept
{
    if (! settled)
    {
        // The coefficients may change each sample here, so each sample glides first and then
        // filters every channel through the member state.
        for (int n = 0; n < numSamples; ++n)
        {
            glide();
            for (int c = 0; c < channels; ++c)
                lane4Store (out[c] + numSections * n, filter (input (c, n), c));
        }
        return;
    }

    // Settled coefficients stay so for the stretch: they and the states can live in registers,
    // and the channels' recursions interleave. Same arithmetic as filter().
    const Lane4 k[4] { current[0], current[1], current[2], current[3] };
    if (channels == 2)
    {
        ChannelState s0 = state[0], s1 = state[1];
        for (int n = 0; n < numSamples; ++n)
        {
            const Lane4 y0 = step (k, s0, input (0, n));
            const Lane4 y1 = step (k, s1, input (1, n));
            lane4Store (out[0] + numSections * n, y0);
            lane4Store (out[1] + numSections * n, y1);
        }
        // The local copies must be written back, or the next stretch would resume from stale
        // history.
        state[0] = s0;
        state[1] = s1;
        return;
    }
    // With other channel counts, each channel runs the whole stretch in turn, which gives the same
    // results because each channel's state is separate.
    for (int c = 0; c < channels; ++c)
    {
        ChannelState st = state[c];
        for (int n = 0; n < numSamples; ++n)
            lane4Store (out[c] + numSections * n, step (k, st, input (c, n)));
        state[c] = st;
    }
}

void GlideBandpassQuad::processStretch (const float* const* in, float* const* out, int channels, int numSamples) noexcept
{
    // Four distinct inputs per channel and sample, at in[c][4n..4n+3].
    runStretch ([in] (int c, int n) { return lane4Load (in[c] + numSections * n); }, out, channels, numSamples);
}

void GlideBandpassQuad::processStretchSameInput (const float* const* in, float* const* out, int channels, int numSamples) noexcept
{
    // One value per sample is broadcast to all four lanes, so in[c] holds numSamples floats rather
    // than four times that.
    runStretch ([in] (int c, int n) { return lane4Fill (in[c][n]); }, out, channels, numSamples);
}
} // namespace vesk
