#pragma once

#include "processor/dsp/GlideBandpass.h"

namespace vesk
{
/** Vesk mode "Transient": band-passes the band, follows a fast and a slow envelope of it and
    turns their ratio into a gain that lifts attacks (amount > 0) or softens them (amount < 0),
    optionally clipping, saturating or phase-smearing the result. It returns the band's change:
    processed band times the band's gain, minus the band, so amount 0 at 0 dB returns 0. The band
    gain is applied here, not by the caller. */
class TransientEngine
{
public:
    static constexpr int numChannels = 2;
    static constexpr int numAllpassStages = 4;

    enum Character
    {
        plain = 0,
        clip = 1,
        saturate = 2,
        smear = 3
    };

    /** Sets the detector's time constants for the rate and resets. */
    void prepare (double sampleRate);

    /** Envelopes 0, gains 1, band-pass and all-pass state cleared. */
    void reset() noexcept;

    /** Per block. amount is clamped to -1..1; character is 0..3 (the band's "range" choice). */
    void setTargets (float frequencyHz, float q, float amount, int character, float gainLinMinusOne) noexcept;

    /** Call channel 0 first each sample. */
    float processSample (float x, int channel) noexcept;

private:
    struct AllpassStage
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    void setAllpassTarget (float frequencyHz) noexcept;

    double rate = 48000.0;
    float fastAttack = 0.0f, fastRelease = 0.0f, slowAttack = 0.0f, slowRelease = 0.0f;
    float gainRise = 0.0f, gainFall = 0.0f;
    float fast[numChannels] {}, slow[numChannels] {}, gain[numChannels] { 1.0f, 1.0f };
    float amount = 0.0f, makeup = 1.0f;
    int character = plain;
    float apB = 0.0f, apA = 0.0f, apTargetB = 0.0f, apTargetA = 0.0f;
    AllpassStage allpass[numChannels][numAllpassStages];
    GlideBandpass bandpass;
};
} // namespace vesk
