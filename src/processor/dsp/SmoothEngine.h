#pragma once

#include "processor/dsp/GlideBiquad.h"
#include "processor/dsp/GlideBandpassQuad.h"
#include "processor/dsp/MultiTapDelay.h"
#include "processor/dsp/SmoothHandOver.h"

#include <cstdint>

namespace vesk
{
class FracDelayLine;
struct SharedBandInput;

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
    static constexpr float tapSumScale = 0.52f; // four overlapping sub-bands sum to about unity at the centre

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

    /** The length allocateTaps() asks for, before rounding up to a power of two. */
    static int tapLineLength (double sampleRate, int maxLatencySamples) noexcept;
    void releaseTaps();

    /** Forgets all audio: delay contents, filter states and feedback memories. */
    void reset() noexcept;

    /** Forgets the filter states and feedback memories, not the multi-tap line. */
    void resetSections() noexcept;

    /** Forgets the multi-tap line's audio. */
    void clearTaps() noexcept
    {
        taps.clear();
        ++stateChanges;
    }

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
    friend class SmoothBellBank;
    friend class MovedBellBank;

    void setUpSections (const Targets& t) noexcept;
    float shelfStatic (float y, int channel) noexcept;
    template <int type>
    float bandDifference (float w, float y, int channel, float G, float D, float& s) noexcept;
    float tapDifference (int channel, float y, float G, float& s) noexcept;
    template <int type>
    void frame (const float* x, float* out, int channels, FracDelayLine& lineB, FracDelayLine& lineC) noexcept;
    void runBellStretch (const float* const* input, float* const* output, int channels, int numSamples,
                         FracDelayLine& lineC) noexcept;
    /** A bell moved in time or feeding back whose taps, sub-bands, twins, gain and hand-over level
        hold still, with taps at least minimumStretch samples long: a bank may run it in stretches
        as runBellStretch would. A bell that may come to rest within the block is left to run
        itself. */
    bool holdsStillForBank (const FracDelayLine& lineC, int minimumStretch) noexcept;
    bool bellAtRest (const FracDelayLine& lineC) noexcept;
    void runBellAtRest (const float* const* input, float* const* output, int channels, int numSamples,
                        FracDelayLine& lineC) noexcept;
    void stopFollowingTwins() noexcept;
    void forgetFeedback() noexcept; // counts as a change of state, as every reset does

    /** The engine runs a block or frame itself: what the banks left (feedback memory to work out,
        a run of banked samples, groups that held its state) no longer stands. */
    void takeOverFromBanks() noexcept;

    /** Works out the feedback memory a bank left to be worked out, before anything reads it:
        this engine's own processing does, and a bank that turns a bell away does. */
    void settleFeedbackMemory() noexcept;

    /** A bell at rest whose twins' coefficients, gain and hand-over level hold still: a bank may
        run it, as runBellAtRest would, over a block of any length. Its taps, and line C unless
        the bell keeps writing it (keepsLineC), borrow the block from the bank's shared input,
        which received it from `clock` on. */
    bool restsForBank (const FracDelayLine& lineC, std::int64_t clock, bool keepsLineC) noexcept;

    /** What runBellAtRest does besides filtering, for a stretch a bank runs: the taps and line C
        keep the history a move will read, borrowed from `shared` where it received the stretch
        from `clock` on, and the smoothers step. dry, when given, receives line C's output, and
        line C is written rather than borrowed. */
    void keepHistoryAtRest (const SharedBandInput& shared, std::int64_t clock, const float* const* input, float* const* dry,
                            int channels, int numSamples, FracDelayLine& lineC) noexcept;

    /** Before a block of n samples is processed: what the lines borrowed and this block can read
        is copied back from the shared input, and some more, so that the debt is soon paid. */
    void repayHistory (FracDelayLine& lineC, int numSamples) noexcept;
    void countWrittenTaps (int numSamples) noexcept;
    template <int type>
    void run (const float* const* input, float* const* output, int channels, int numSamples, FracDelayLine& lineB,
              FracDelayLine& lineC) noexcept;

    // Bell-family bands whose taps are all at least this long run a stretch of samples stage by
    // stage rather than sample by sample; the results are the same.
    static constexpr int stretchLength = 32;
    // A bell at rest writes before it reads, so its stretches need not fit inside the tap delays.
    static constexpr int restStretchLength = 128;

    double rate = 48000.0;
    int maxLatency = 0;
    float g4 = 0.0f, g5 = 0.0f;

    // The bell targets the taps and sub-bands were last given, and the tap line's length then.
    struct
    {
        float tapFreq[numTaps] {}, tapMs[numTaps] {}, tapQ = -1.0f;
        int tapLength = -1;
    } bellTargetsFor;

    const SharedBandInput* lender = nullptr; // where the lines borrowed from, once a bank ran the bell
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
    // The bank leaves the feedback memory to be worked out from the twins' last output when
    // something reads it, which is seldom: a bell at rest has no feedback.
    bool feedbackFromTwins = false;
    float transitionTarget = 1.0f, transitionGain = 1.0f;

    // A bell at rest (no time move, no feedback, nothing gliding) has taps that read exactly what
    // line C reads, so its tap sub-bands compute what the dry twins compute. It then runs the
    // twins only; the tap sub-bands are a copy of them again as soon as the band moves.
    bool tapBandsFollowTwins = false;
    int tapsLikeLineC = 0; // samples written to the taps as to line C, without feedback, up to a cap

    // Samples line C took from a bank for bells moved in time, one block after another: what the
    // bank writes is the input all its bells share, so a line that has taken enough of it reads
    // what every such line reads. Anything else the engine runs breaks the count.
    int bankedSamples = 0;

    // Counts what may have changed the sections' coefficients and states or the feedback memory
    // other than the bank for bells moved in time: a reset, a clear, a snap, the engine's own
    // processing, the bank for bells at rest. The bank for bells moved in time keeps its groups
    // from block to block while the count stands still.
    std::uint32_t stateChanges = 0;
};
} // namespace vesk
