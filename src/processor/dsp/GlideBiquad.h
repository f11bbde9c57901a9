#pragma once

#include "processor/dsp/GlideStep.h"

namespace vesk
{
/** Two-channel biquad section with gliding coefficients: the smooth engine's cut and split
    sections (low-pass or high-pass) and its shelf stages, which are given by their coefficients. Only the target set is written; the current
    set glides toward it once per sample on channel 0 (call channel 0 first each sample), or jumps
    with snapToTarget(). */
class GlideBiquad
{
public:
    static constexpr int numChannels = 2;

    /** Sets the rate and the glide factor; clears the state; current = target. */
    void prepare (double sampleRate);

    /** Frequency below 10 Hz becomes 10, otherwise at most 0.45 x rate; Q clamped to 0.3..12. */
    void setCoefficients (float frequencyHz, float q, bool highPass) noexcept;

    /** Target coefficients normalised to a0 = 1. */
    void setTargetCoefficients (float b0, float b1, float b2, float a1, float a2) noexcept;

    /** Clears both channels' state and copies the target coefficients into the current set. */
    void snapToTarget() noexcept;

    void clear() noexcept;

    float processSample (float x, int channel) noexcept
    {
        if (channel == 0)
            glide();
        return filter (x, channel);
    }

    void glide() noexcept
    {
        for (int i = 0; i < 5; ++i)
            current[i] = glideStep (current[i], target[i], glideFactor);
    }

    float filter (float x, int channel) noexcept
    {
        auto& s = state[channel];
        const float y = current[0] * x + current[1] * s.x1 + current[2] * s.x2 - current[3] * s.y1 - current[4] * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }

private:
    struct ChannelState
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    double rate = 48000.0;
    float glideFactor = 0.0026f;
    // b0, b1, b2, a1, a2; a pass-through until a section is set.
    float current[5] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    float target[5] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    ChannelState state[numChannels];
};
} // namespace vesk
