/*
 * Runs one band of the transient mode: prepare() derives one-pole factors for the rate and snaps
 * the all-pass coefficients to their target, setTargets() updates the band-pass, amount,
 * character, makeup and all-pass target each block, and processSample() band-passes the input,
 * compares fast and slow envelopes, smooths the resulting gain, shapes the result and returns its
 * difference from the band. The all-pass coefficients are shared by both channels, so channel 0
 * must be processed first each sample.
 */
#include "processor/dsp/TransientEngine.h"

#include "processor/dsp/OnePole.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
void TransientEngine::prepare (double sampleRate)
{
    rate = sampleRate;
    fastAttack = onePoleFactor (0.0005, sampleRate);
    fastRelease = onePoleFactor (0.03, sampleRate);
    slowAttack = onePoleFactor (0.025, sampleRate);
    slowRelease = onePoleFactor (0.15, sampleRate);
    gainRise = onePoleFactor (0.001, sampleRate);
    gainFall = onePoleFactor (0.008, sampleRate);
    bandpass.prepare (sampleRate);
    setAllpassTarget (bandpass.getFrequency());
    // Start on target so the first samples do not glide from zero coefficients.
    apB = apTargetB;
    apA = apTargetA;
    reset();
}

void TransientEngine::reset() noexcept
{
    bandpass.reset();
    for (int c = 0; c < numChannels; ++c)
    {
        fast[c] = slow[c] = 0.0f;
        gain[c] = 1.0f;
        for (auto& stage : allpass[c])
            stage = {};
    }
}

void TransientEngine::setAllpassTarget (float frequencyHz) noexcept
{
    // Example: 1 kHz at 48 kHz gives w ≈ 0.131, alpha ≈ 0.105, B ≈ 0.81 and A ≈ -1.79.
    const float f = std::clamp (frequencyHz, 20.0f, (float) (0.45 * rate));
    const float w = 2.0f * 3.14159265f * f / (float) rate;
    const float alpha = std::sin (w) / 1.24f;
    apTargetB = (1.0f - alpha) / (1.0f + alpha);
    apTargetA = -2.0f * std::cos (w) / (1.0f + alpha);
}

void TransientEngine::setTargets (float frequencyHz, float q, float newAmount, int newCharacter, float gainLinMinusOne) noexcept
{
    bandpass.setTarget (frequencyHz, q);
    amount = std::clamp (newAmount, -1.0f, 1.0f);
    character = std::clamp (newCharacter, (int) plain, (int) smear);
    makeup = gainLinMinusOne + 1.0f;
    setAllpassTarget (frequencyHz);
}

float TransientEngine::processSample (float x, int channel) noexcept
{
    const float s = bandpass.processSample (x, channel);
    const float v = std::abs (s);

    float& f = fast[channel];
    float& sl = slow[channel];
    f += (v - f) * (f < v ? fastAttack : fastRelease);
    sl += (v - sl) * (v > sl ? slowAttack : slowRelease);

    // The 1e-9 terms keep silence at ratio 1. Example: fast twice slow with amount 0.5 gives 2^0.8
    // ≈ 1.74.
    const float ratio = std::clamp ((f + 1e-9f) / (sl + 1e-9f), 0.25f, 8.0f);
    const float g = std::clamp (std::pow (ratio, amount * 1.6f), 0.0f, 8.0f);
    float& gn = gain[channel];
    gn += (g - gn) * (g > gn ? gainRise : gainFall);

    float d = gn * s;
    switch (character)
    {
        case clip: d = std::clamp (d, -1.0f, 1.0f); break;
        case saturate: d = std::tanh (d); break;
        case smear:
            if (channel == 0)
            {
                // Only channel 0 moves the shared coefficients, so both channels use the same
                // values within a sample.
                apB += (apTargetB - apB) * 0.002f;
                apA += (apTargetA - apA) * 0.002f;
            }
            for (auto& st : allpass[channel])
            {
                const float y = apB * d + apA * st.x1 + st.x2 - apA * st.y1 - apB * st.y2;
                st.x2 = st.x1;
                st.x1 = d;
                st.y2 = st.y1;
                st.y1 = y;
                d = y;
            }
            break;
        default: break;
    }
    return d * makeup - s;
}
} // namespace vesk
