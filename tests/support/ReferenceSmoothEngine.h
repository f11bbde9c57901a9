#pragma once

// The smooth engine's bell path as it was before its faster routes, kept verbatim (under its own
// namespace) so that the engine in use can be nulled against it: same settings, same input, and
// the difference must stay far below audibility.

#include "processor/dsp/GlideBandpass.h"
#include "processor/dsp/GlideBiquad.h"
#include "processor/dsp/GlideStep.h"
#include "processor/dsp/Lane4.h"
#include "processor/dsp/MultiTapDelay.h"
#include "processor/dsp/SmoothHandOver.h"

namespace vesk
{
class FracDelayLine;
}

namespace vesk::reference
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
    void snapToTargets() noexcept
    {
        for (int k = 0; k < 4; ++k)
            current[k] = target[k];
        settled = true;
    }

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

    /** Section i filters in[i] into out[i]. */
    void filter (const float* in, float* out, int channel) noexcept { lane4Store (out, filter (lane4Load (in), channel)); }

    /** Every section filters the same input. */
    void filter (float in, float* out, int channel) noexcept { lane4Store (out, filter (lane4Fill (in), channel)); }

    /** A stretch of samples: for each sample glide(), then each channel's four inputs
        in[c][4 n .. 4 n + 3] into out[c][4 n .. 4 n + 3]. Same results as sample by sample. */
    void processStretch (const float* const* in, float* const* out, int channels, int numSamples) noexcept;

    /** As processStretch, with one input per channel and sample, in[c][n], for all four sections. */
    void processStretchSameInput (const float* const* in, float* const* out, int channels, int numSamples) noexcept;

private:
    enum Coefficient
    {
        b0,
        b2,
        a1,
        a2
    };

    Lane4 filter (Lane4 x, int channel) noexcept
    {
        auto& s = state[channel];
        const Lane4 y = current[b0] * x + current[b2] * s.x2 - current[a1] * s.y1 - current[a2] * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }

    struct ChannelState
    {
        Lane4 x1 {}, x2 {}, y1 {}, y2 {};
    };

    double rate = 48000.0;
    float glideFactor = 0.0026f;
    bool settled = false;
    float frequency[numSections] { 1000.0f, 1000.0f, 1000.0f, 1000.0f };
    float q[numSections] { 1.0f, 1.0f, 1.0f, 1.0f };
    Lane4 current[4] {}, target[4] {}; // b0, b2, a1, a2 of the four sections
    ChannelState state[numChannels];
};

/** The sample-by-sample engine of a band in Time mode. It splits the band off the signal with
    gliding filters, delays it by the band's time, applies the band's gain, feeds part of it back
    and adds the shaped difference it makes to the output.

    The band's two delay lines are owned by the caller and passed in: line B carries the wet
    (band) signal at the band's delay, line C the dry reference at the alignment delay. Their
    target delays must be set before beginBlock(). */
class SmoothEngine
{
public:
    static constexpr int numChannels = 2;
    static constexpr int numTaps = MultiTapDelay::numTaps;

    enum CutType
    {
        noCut = 0, // bell family: four tapped sub-bands
        lowShelf = 1,
        highShelf = 2,
        tilt = 3,
        lowCut = 4,
        highCut = 5
    };

    /** Plain per-band targets, as published by the control timer. */
    struct Targets
    {
        float freq = 1000.0f;
        float q = 1.0f;
        float gainLinMinusOne = 0.0f;
        int cutType = noCut;
        int cutOrder = 1; // 1..4 cascade sections for the cuts
        float tapFreq[numTaps] { 1000.0f, 1000.0f, 1000.0f, 1000.0f };
        float tapMs[numTaps] {};
        float tapQ = 3.0f;
        float wetLevel = -1.0f; // < 0: the engine replaces the band; 0..1: adds the delayed band
        float feedback = 0.0f; // 0..0.98
        SmoothHandOver::State handOver = SmoothHandOver::State::none;

        /** The four taps of a bell-family band: sub-bands spread around the band frequency, the
            middle ones delayed most. timeMs is the band's signed time, latencyMs the alignment.
            wetLevel is min(|time| / 2, 1) for a Notch, -1 otherwise. */
        void setBellTaps (float timeMs, float latencyMs, bool notch) noexcept;
    };

    /** prepareSections, then allocateTaps. */
    void prepare (double sampleRate, int maxLatencySamples = 0);

    /** Prepares every section for the rate and remembers the largest latency the processor can
        report at it; the multi-tap line is sized separately. */
    void prepareSections (double sampleRate, int maxLatencySamples);

    /** Sizes the multi-tap line, which only bell-family bands use, for that latency plus a full
        time move. Allocates. */
    void allocateTaps();
    void releaseTaps();

    /** Forgets all audio: delay contents, filter states and feedback memories. */
    void reset() noexcept;

    /** Forgets the filter states and feedback memories, not the multi-tap line. */
    void resetSections() noexcept;

    /** Forgets the multi-tap line's audio. */
    void clearTaps() noexcept { taps.clear(); }

    /** Routing changed: taps jump to their targets and the feedback memories clear. (Lines B and
        C are the caller's to snap.) */
    void snapTapsAndClearFeedback() noexcept;

    /** Per-block set-up. entering: the band's previous engine was not this one; the delays
        (B, C and the taps) then jump to their targets and the smoothers to theirs.
        fadeProgress: the FIR crossfade's progress 0..1, followed by the output while the band is
        handed over between the FIR and this engine. */
    void beginBlock (const Targets& targets, bool entering, float fadeProgress, FracDelayLine& lineB,
                     FracDelayLine& lineC) noexcept;

    /** One sample of every channel: reads x[c] and adds the band's shaped difference to out[c].
        x and out may be the same array (serial routing). */
    void processFrame (const float* x, float* out, int channels, FracDelayLine& lineB, FracDelayLine& lineC) noexcept;

    /** processFrame over a block. input and output may be the same channels (serial routing). */
    void process (const float* const* input, float* const* output, int channels, int numSamples, FracDelayLine& lineB,
                  FracDelayLine& lineC) noexcept;

    float getTransitionGain() const noexcept { return transitionGain; }

private:
    void setUpSections (const Targets& t) noexcept;
    float shelfStatic (float y, int channel) noexcept;
    template <int type>
    float bandDifference (float w, float y, int channel, float G, float D, float& s) noexcept;
    float tapDifference (int channel, float y, float G, float& s) noexcept;
    template <int type>
    void frame (const float* x, float* out, int channels, FracDelayLine& lineB, FracDelayLine& lineC) noexcept;
    void runBellStretch (const float* const* input, float* const* output, int channels, int numSamples,
                         FracDelayLine& lineC) noexcept;
    template <int type>
    void run (const float* const* input, float* const* output, int channels, int numSamples, FracDelayLine& lineB,
              FracDelayLine& lineC) noexcept;

    // Bell-family bands whose taps are all at least this long run a stretch of samples stage by
    // stage rather than sample by sample; the results are the same.
    static constexpr int stretchLength = 32;

    double rate = 48000.0;
    int maxLatency = 0;
    float g4 = 0.0f, g5 = 0.0f;

    MultiTapDelay taps;
    GlideBandpassQuad tapBands; // one sub-band per tap
    GlideBandpassQuad dryTwins; // the same sub-bands on the dry reference
    GlideBiquad cuts[9];
    GlideBiquad shelfError[2]; // shelves and tilts: the static response minus the dry, in two stages

    int cutType = noCut, cutOrder = 1, lastCutType = -1;
    bool wetAdds = false;
    float gainTarget = 0.0f, smoothedGain = 0.0f;
    float wetTarget = 0.0f, smoothedWet = 0.0f;
    float feedback = 0.0f;
    float feedbackMemory[numChannels] {};
    float transitionTarget = 1.0f, transitionGain = 1.0f;
};
} // namespace vesk::reference
