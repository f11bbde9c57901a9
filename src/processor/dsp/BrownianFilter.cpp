/*
 * Steps the centre walk and recomputes the band-pass gains. processSample counts down on channel 0
 * and calls stepWander every 32 samples; stepWander draws from the xorshift state, moves `wander`
 * by one mean-reverting increment and calls updateCoefficients. setTargets only stores values,
 * which take effect at the next step or reset.
 */
#include "processor/dsp/BrownianFilter.h"

#include <cmath>

namespace vesk
{
std::uint32_t BrownianFilter::seedForSlot (int slot) noexcept
{
    const std::uint32_t s = 0x7EA50000u + (std::uint32_t) slot * 0x9E3779B1u;
    // A product that wraps to zero takes defaultSeed instead.
    return s == 0 ? defaultSeed : s;
}

void BrownianFilter::prepare (double newRate, std::uint32_t newSeed) noexcept
{
    sampleRate = newRate;
    preparedSeed = newSeed == 0 ? defaultSeed : newSeed;
    reset();
}

void BrownianFilter::reset() noexcept
{
    seed = preparedSeed;
    // With countdown 0, the first channel-0 sample steps the walk at once.
    countdown = 0;
    wander = 0.0f;
    for (auto& s : state)
        s = {};
    updateCoefficients();
}

void BrownianFilter::setTargets (float frequencyHz, float q, float aux1, float aux2) noexcept
{
    baseFrequency = std::clamp (frequencyHz, 30.0f, 12000.0f);
    depth = std::clamp (4.0f * aux1, 0.0f, 4.0f);
    // aux2 0 gives 0.05 Hz; aux2 1 gives 0.05 × 400 = 20 Hz.
    wanderRate = std::clamp (0.05f * std::pow (400.0f, aux2), 0.05f, 50.0f);
    // q 2 gives Q 8; q below 0.125 is held at Q 0.5.
    bandQ = std::min (50.0f, std::max (4.0f * q, 0.5f));
}

void BrownianFilter::stepWander() noexcept
{
    countdown = samplesPerStep;

    // Four uniforms summed: a cheap, bounded near-Gaussian step of unit variance.
    auto x = seed;
    float sum = 0.0f;
    for (int draw = 0; draw < 4; ++draw)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        sum += (float) (x & 0xFFFFFFu) * (1.0f / 16777216.0f);
    }
    seed = x;
    // Four uniforms sum to mean 2 and variance 1/3, so centring and scaling by about √3 gives near
    // unit variance.
    const float g = (sum - 2.0f) * 1.72f;

    // Ornstein-Uhlenbeck step: its spread settles at about `depth` octaves.
    const float theta = 6.28f * wanderRate;
    // At 48 kHz, dt = 32 / 48000 ≈ 0.67 ms.
    const float dt = (float) samplesPerStep / (float) sampleRate;
    wander += std::sqrt (2.0f * theta) * depth * g * std::sqrt (dt) - theta * wander * dt;
    wander = std::clamp (wander, -4.0f, 4.0f);
    updateCoefficients();
}

void BrownianFilter::updateCoefficients() noexcept
{
    // Base 800 Hz with wander +1 gives 1600 Hz; the 0.45 × rate ceiling keeps the tan below finite
    // and below Nyquist.
    const float f = std::clamp (baseFrequency * std::exp2 (wander), 20.0f, (float) (0.45 * sampleRate));
    const float g = std::tan (3.14159265358979323846f * f / (float) sampleRate);
    k = 1.0f / bandQ;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}
} // namespace vesk
