#pragma once

#include <algorithm>
#include <cmath>

namespace vesk
{
/** Runaway Res shape: a driven two-pole resonator whose pole radius may exceed 1. The radius may
    climb to its target only while the input is loud and falls back toward 0.96 as the input goes
    quiet; the state is rescaled above 4 and the output passes a tanh, so it stays bounded. The
    caller scales the result by the band gain minus one. */
class RunawayResonator
{
public:
    void prepare (double sampleRate) noexcept;

    /** Back to the primed state: radius 0.95, a small kick (0.001) in the state, level 0. */
    void reset() noexcept;

    /** Per-block set-up: centre (20 Hz .. 0.45 x rate), radius target from Q (0.9 .. 1.15), drive
        from aux 1 (0.1 .. 10, exponential), output scale = aux 2. */
    void setTargets (float frequencyHz, float q, float aux1, float aux2) noexcept;

    /** One sample of one channel; channel 0 of a sample must come first, it moves the radius. */
    float processSample (float x, int channel) noexcept
    {
        if (channel == 0)
        {
            const float v = std::abs (x);
            inputPeak = inputPeak < v ? v : inputPeak * peakDecay;
            const float k = std::sqrt (std::clamp (60.0f * inputPeak, 0.0f, 1.0f));
            const float goal = std::min (radiusTarget, (radiusTarget - 0.96f) * k + 0.96f);
            radius += (goal - radius) * (radius > goal ? 0.004f : 0.0008f);
        }

        auto& s = state[channel];
        float z = 2.0f * radius * cosW * s.y1 + 0.5f * x - radius * radius * s.y2;
        if (std::abs (z) > 4.0f)
        {
            const float rescale = 4.0f / std::abs (z);
            s.y1 *= rescale;
            s.y2 *= rescale;
            z *= rescale;
        }
        const float t = std::tanh (z * drive);
        s.y2 = s.y1;
        s.y1 = z;

        const float out = t / drive;
        if (channel == 0)
        {
            const float level = std::abs (out);
            heldLevel = heldLevel < level ? level : heldLevel * 0.9995f;
        }
        return out * 0.35f * outputScale;
    }

    /** Held output level, 0..1, for the display. */
    float getLevel() const noexcept { return std::clamp (heldLevel, 0.0f, 1.0f); }

private:
    double sampleRate = 48000.0;
    float cosW = 1.0f, radiusTarget = 0.9f, drive = 1.0f, outputScale = 0.5f;
    float peakDecay = 0.0f, inputPeak = 0.0f, radius = 0.95f, heldLevel = 0.0f;

    struct Memory
    {
        float y1 = 0, y2 = 0;
    };
    Memory state[2];
};
} // namespace vesk
