#pragma once

namespace vesk
{
/** The effective state of one band slot as the user sees it: raw values, the same values after
    modulation, the range in the unit of the band's mode, the time amount after the band's own LFO
    and modulation, and what the band's engine reports back. */
struct BandSnapshot
{
    bool used = false;
    bool on = true;
    float freq = 1000.0f;
    float gain = 0.0f;
    float q = 1.0f;
    float time = 0.0f;
    float effectiveTime = 0.0f;
    float requestedTime = 0.0f;
    float rangeValue = 20.0f;
    int shape = 0;
    int rangeChoice = 2;
    int lfoWave = 0;
    float lfoRate = 0.25f;
    float lfoDepth = 0.0f;
    float aux1 = 0.0f, aux2 = 0.5f;
    int veskMode = 0;
    bool parallel = false;
    bool smoothVesk = true;
    float fb = 0.0f;
    int fftSize = 2048;
    float modFreq = 1000.0f, modGain = 0.0f, modQ = 1.0f, modAux1 = 0.0f, modAux2 = 0.5f;
    float drawnFreq = 1000.0f;
    float runawayLevel = 0.0f;
    bool earlyClamped = false;
};

/** A band's time amount after its LFO offset and modulation, and after the late-only rule. */
struct BandTime
{
    float requested = 0.0f;
    float effective = 0.0f;
    bool earlyClamped = false;
};

/** A band's time amount before any clamp: LFO offset, raw time and 2 x range x summed modulation. */
float bandTimeSum (float lfoOffset, float rawTime, float timeModulation, double rangeValue) noexcept;

/** The one rule for a band's time amount, shared by the control timer, the snapshots and so the
    FIR designer and the display: offset, raw time and modulation (2 x range x summed modulation)
    are added and clamped once to +-range. Early arrival costs latency, so when there is none to
    spend (zero latency or serial routing) a Time-mode band only moves late. */
BandTime resolveBandTime (float lfoOffset, float rawTime, float timeModulation, double rangeValue, int veskMode,
                          bool lateOnly) noexcept;
} // namespace vesk
