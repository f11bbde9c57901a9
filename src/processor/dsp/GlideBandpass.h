#pragma once

#include "processor/dsp/BandpassCoefficients.h"
#include "processor/dsp/GlideStep.h"

namespace vesk
{
/** Two-channel band-pass biquad (constant peak gain, b1 = 0) whose coefficients glide toward a
    target set, so a moving band sweeps instead of clicking. The glide steps once per sample, on
    channel 0, so call channel 0 first each sample. */
class GlideBandpass
{
public:
    static constexpr int numChannels = 2;

    /** Sets the rate and the glide factor (8 ms time constant), then reset(). */
    void prepare (double sampleRate);

    /** Clears both channels and computes the coefficients of the current frequency and Q into both
        the current and the target set. */
    void reset() noexcept;

    /** Frequency clamped to 20 Hz..0.45 x rate, Q to 0.3..12; then updateTarget(). */
    void setTarget (float frequencyHz, float q) noexcept;

    /** Recomputes the target coefficients from the stored frequency and Q. */
    void updateTarget() noexcept;

    float processSample (float x, int channel) noexcept
    {
        if (channel == 0)
            glide();
        return filter (x, channel);
    }

    /** Moves the current coefficients one step toward the target. processSample does this on
        channel 0; engines that run many sections may call it once per sample themselves and then
        filter(). */
    void glide() noexcept
    {
        b0 = glideStep (b0, tb0, glideFactor);
        b2 = glideStep (b2, tb2, glideFactor);
        a1 = glideStep (a1, ta1, glideFactor);
        a2 = glideStep (a2, ta2, glideFactor);
    }

    float filter (float x, int channel) noexcept
    {
        auto& s = state[channel];
        const float y = b0 * x + b2 * s.x2 - a1 * s.y1 - a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }

    float getFrequency() const noexcept { return frequency; }
    float getQ() const noexcept { return q; }

    using Coefficients = BandpassCoefficients;

    /** Frequency below 20 Hz becomes 20, otherwise at most 0.45 x rate; Q below 0.3 becomes 0.3,
        otherwise at most 12. */
    static void clampTarget (float& frequencyHz, float& q, double sampleRate) noexcept;

    /** The band-pass (b1 = 0, unity gain at the centre) for an already clamped frequency and Q. */
    static Coefficients design (float frequencyHz, float q, double sampleRate) noexcept;

private:
    struct ChannelState
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    double rate = 48000.0;
    float frequency = 1000.0f, q = 1.0f;
    float glideFactor = 0.0026f;
    float b0 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float tb0 = 0.0f, tb2 = 0.0f, ta1 = 0.0f, ta2 = 0.0f;
    ChannelState state[numChannels];
};

/** 1 - exp(-1 / (0.008 x rate)): the per-sample glide of every gliding filter section. */
float filterGlideFactor (double sampleRate) noexcept;
} // namespace vesk
