#pragma once

#include "processor/dsp/GlideStep.h"

#include "processor/dsp/GlideBandpass.h"
#include "processor/dsp/Lane4.h"

namespace vesk
{
/** Four GlideBandpass sections side by side, each with its own frequency, Q and input, run as one
    four-lane vector. Same coefficients, glide and arithmetic as GlideBandpass. */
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
        bool same = true;
        for (int k = 0; k < 4; ++k)
        {
            const Lane4 next = glideStep (current[k], target[k], glideFactor);
            same = same && lane4Equal (next, current[k]);
            current[k] = next;
        }
        settled = same;
    }

    /** The coefficients jump to their targets. */
    void snapToTargets() noexcept
    {
        for (int k = 0; k < 4; ++k)
            current[k] = target[k];
        settled = true;
    }

    /** The coefficients are at their targets: glide() changes nothing until a target moves. */
    bool isSettled() const noexcept { return settled; }

    /** The same coefficients, current and target, as other, and filter states that differ from
        its by no more than rounding: from here on both give the same output for the same input. */
    bool tracks (const GlideBandpassQuad& other) const noexcept;

    /** Section i filters in[i] into out[i]. */
    void filter (const float* in, float* out, int channel) noexcept { lane4Store (out, filter (lane4Load (in), channel)); }

    /** Every section filters the same input. */
    void filter (float in, float* out, int channel) noexcept { lane4Store (out, filter (lane4Fill (in), channel)); }

    /** A stretch of samples: for each sample glide(), then each channel's four inputs
        in[c][4 n .. 4 n + 3] into out[c][4 n .. 4 n + 3]. Same results as sample by sample. */
    void processStretch (const float* const* in, float* const* out, int channels, int numSamples) noexcept;

    /** As processStretch, with one input per channel and sample, in[c][n], for all four sections. */
    void processStretchSameInput (const float* const* in, float* const* out, int channels, int numSamples) noexcept;

    /** The four sections' last outputs on a channel. */
    Lane4 lastOutputs (int channel) const noexcept { return state[channel].y1; }

private:
    friend class SmoothBellBank; // runs the sections of many bells at rest in wider vectors
    friend class MovedBellBank; // and of many bells moved in time

    enum Coefficient
    {
        b0,
        b2,
        a1,
        a2
    };

    struct ChannelState
    {
        Lane4 x1 {}, x2 {}, y1 {}, y2 {};
    };

    void designTarget (int section, float frequencyHz, float q) noexcept;

    template <typename Input>
    void runStretch (Input input, float* const* out, int channels, int numSamples) noexcept;

    Lane4 filter (Lane4 x, int channel) noexcept { return step (current, state[channel], x); }

    static Lane4 step (const Lane4* k, ChannelState& s, Lane4 x) noexcept
    {
        const Lane4 y = k[b0] * x + k[b2] * s.x2 - k[a1] * s.y1 - k[a2] * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }

    double rate = 48000.0;
    float glideFactor = 0.0026f;
    bool settled = false;
    float frequency[numSections] { 1000.0f, 1000.0f, 1000.0f, 1000.0f };
    float q[numSections] { 1.0f, 1.0f, 1.0f, 1.0f };
    Lane4 current[4] {}, target[4] {}; // b0, b2, a1, a2 of the four sections
    ChannelState state[numChannels];
};
} // namespace vesk
