#pragma once

#include <algorithm>
#include <cstdint>

namespace vesk
{
/** Brownian shape: a band-pass whose centre wanders around the band frequency, in octaves, as a
    mean-reverting random walk. The walk is driven by a seeded xorshift generator, so the same seed
    always gives the same wander. The caller scales the result by the band gain minus one.

    The band-pass is a trapezoidal state-variable filter: at a fixed centre its response is the
    usual constant-peak biquad band-pass, but its state energy does not depend on the centre, so a
    fast, deep wander cannot pump energy into it the way it does into a direct-form biquad (which
    at low centres and high Q rings on at full level after the input has stopped). */
class BrownianFilter
{
public:
    static constexpr std::uint32_t defaultSeed = 0x7EA5C0DE;

    /** The seed of band slot `slot`, distinct per slot and never 0 (xorshift would stay at 0). */
    static std::uint32_t seedForSlot (int slot) noexcept;

    /** Stores rate and seed, then resets. */
    void prepare (double sampleRate, std::uint32_t seed) noexcept;

    /** Restarts the walk from the prepared seed with wander 0 and clears the filter. */
    void reset() noexcept;

    /** Per-block set-up: base frequency (30..12000 Hz), Q (band Q x 4, 0.5..50), depth from aux 1
        (0..4 octaves), wander rate from aux 2 (0.05..50 Hz, exponential). */
    void setTargets (float frequencyHz, float q, float aux1, float aux2) noexcept;

    /** One sample of one channel; channel 0 of a sample must come first, it moves the walk. */
    float processSample (float x, int channel) noexcept
    {
        if (channel == 0 && --countdown <= 0)
            stepWander();

        auto& s = state[channel];
        const float v3 = x - s.ic2;
        const float v1 = a1 * s.ic1 + a2 * v3;
        const float v2 = s.ic2 + a2 * s.ic1 + a3 * v3;
        s.ic1 = 2.0f * v1 - s.ic1;
        s.ic2 = 2.0f * v2 - s.ic2;
        return std::clamp (k * v1, -64.0f, 64.0f);
    }

    /** Current offset of the centre from the base frequency, in octaves (+-4). */
    float getWanderOctaves() const noexcept { return wander; }

private:
    static constexpr int samplesPerStep = 32;

    void stepWander() noexcept;
    void updateCoefficients() noexcept;

    double sampleRate = 48000.0;
    float baseFrequency = 800.0f, depth = 1.0f, wanderRate = 2.0f, bandQ = 6.0f;
    float wander = 0.0f;
    int countdown = 0;
    std::uint32_t preparedSeed = defaultSeed, seed = defaultSeed;
    float k = 1.0f / 6.0f, a1 = 0, a2 = 0, a3 = 0; // damping 1 / Q and the solved integrator gains

    struct Integrators
    {
        float ic1 = 0, ic2 = 0;
    };
    Integrators state[2];
};
} // namespace vesk
