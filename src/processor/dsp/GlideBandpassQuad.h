#pragma once

#include "processor/dsp/GlideBandpass.h"

namespace vesk
{
/** Four GlideBandpass sections side by side, each with its own frequency, Q and input, stepped in
    lockstep so the compiler can run the four as one vector. Same coefficients, glide and
    arithmetic as GlideBandpass. */
class GlideBandpassQuad
{
public:
    static constexpr int numSections = 4;
    static constexpr int numChannels = GlideBandpass::numChannels;

    /** Sets the rate and glide factor, then reset(). */
    void prepare (double sampleRate);

    /** Clears both channels; current coefficients = targets of the stored frequencies and Qs. */
    void reset() noexcept;

    /** Clamped as GlideBandpass::setTarget; writes the target set only. */
    void setTarget (int section, float frequencyHz, float q) noexcept;

    /** Once per sample, before the first channel. */
    void glide() noexcept
    {
        // Once a step no longer changes any coefficient, none will until a target moves: skip.
        if (settled)
            return;
        bool changed = false;
        for (int i = 0; i < numSections; ++i)
        {
            const float n0 = b0[i] + (tb0[i] - b0[i]) * glideFactor;
            const float n2 = b2[i] + (tb2[i] - b2[i]) * glideFactor;
            const float n3 = a1[i] + (ta1[i] - a1[i]) * glideFactor;
            const float n4 = a2[i] + (ta2[i] - a2[i]) * glideFactor;
            changed |= (n0 != b0[i]) | (n2 != b2[i]) | (n3 != a1[i]) | (n4 != a2[i]);
            b0[i] = n0;
            b2[i] = n2;
            a1[i] = n3;
            a2[i] = n4;
        }
        settled = ! changed;
    }

    /** Section i filters in[i] into out[i]. */
    void filter (const float* in, float* out, int channel) noexcept
    {
        auto& s = state[channel];
        for (int i = 0; i < numSections; ++i)
        {
            const float y = b0[i] * in[i] + b2[i] * s.x2[i] - a1[i] * s.y1[i] - a2[i] * s.y2[i];
            s.x2[i] = s.x1[i];
            s.x1[i] = in[i];
            s.y2[i] = s.y1[i];
            s.y1[i] = y;
            out[i] = y;
        }
    }

    /** Every section filters the same input. */
    void filter (float in, float* out, int channel) noexcept
    {
        alignas (16) const float same[numSections] { in, in, in, in };
        filter (same, out, channel);
    }

private:
    struct ChannelState
    {
        alignas (16) float x1[numSections] {};
        alignas (16) float x2[numSections] {};
        alignas (16) float y1[numSections] {};
        alignas (16) float y2[numSections] {};
    };

    double rate = 48000.0;
    float glideFactor = 0.0026f;
    bool settled = false;
    float frequency[numSections] { 1000.0f, 1000.0f, 1000.0f, 1000.0f };
    float q[numSections] { 1.0f, 1.0f, 1.0f, 1.0f };
    alignas (16) float b0[numSections] {};
    alignas (16) float b2[numSections] {};
    alignas (16) float a1[numSections] {};
    alignas (16) float a2[numSections] {};
    alignas (16) float tb0[numSections] {};
    alignas (16) float tb2[numSections] {};
    alignas (16) float ta1[numSections] {};
    alignas (16) float ta2[numSections] {};
    ChannelState state[numChannels];
};
} // namespace vesk
