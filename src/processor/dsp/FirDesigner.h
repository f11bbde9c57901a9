#pragma once

#include "processor/dsp/ResponseModel.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <span>

namespace vesk
{
/** One band slot as the FIR designer sees it, copied from the slot's snapshot. */
struct FirBandInput
{
    bool used = false;
    bool on = false;
    int shape = 0; // BandShape
    int veskMode = 0; // VeskMode
    bool parallel = false;
    bool smoothVesk = false;
    double fb = 0.0;
    bool smoothNow = false; // the motion watch's smooth-now request for the slot

    // Targets: the modulated values and the time after the late-only rule.
    double freq = 1000.0;
    double gain = 0.0;
    double q = 1.0;
    double timeMs = 0.0;
    double rangeMs = 5.0; // the slot's time range, scales how far a time move counts as motion
    double aux1 = 0.0; // modulated
    double aux2 = 0.0; // modulated
    double aux2Raw = 0.0; // the cut slope follows the unmodulated value
};

/** Global inputs of one design. */
struct FirDesignSettings
{
    double sampleRate = 48000.0;
    double latencyMs = 10.0;
    double maxVeskRangeMs = 5.0; // largest time range among used bands
    bool linearPhase = true;
    bool serialRouting = false;
    bool smoothFlagsChanged = false; // some slot's smooth-now request differs from what was applied
};

/** What the designer decided on one call. */
struct FirDesign
{
    bool changed = false; // a new kernel was designed and should be loaded
    bool empty = true; // no band is a member: the audio path uses the aligned dry signal
    bool keepGliding = false; // glided values are still away from their targets: call again
    int kernelLength = 0;
    bool minimumPhase = false;
    double shiftLimitMs = 0.0;
    double ringTimeMs = 0.0;
    double crossfadeSeconds = 0.045;
    int fadeLength = 0; // samples of the slot crossfade
    juce::AudioBuffer<float> kernel; // one channel of kernelLength samples when changed
};

/** Turns the bands on the FIR engine into one kernel: their summed magnitude response, each
    band's time move carried as group delay around the latency, in linear or minimum phase.
    Members glide toward their targets over successive calls, and a design whose members and
    settings equal those of the last one is skipped. Runs on the message thread (FFT plans are created on the calling
    thread and cached); never on the audio thread. */
class FirDesigner
{
public:
    static constexpr int maxSlots = 20;
    static constexpr int minKernelLength = 4096;
    static constexpr int maxKernelLength = 262144;
    static constexpr int maxDesignSize = 1048576;
    static constexpr double maxRingTimeMs = 1200.0;

    /** Glide, comparison with the last design's inputs and, when anything changed, a new kernel. */
    FirDesign rebuild (std::span<const FirBandInput> slots, const FirDesignSettings& settings);

    /** Forgets the glide state and the last design's inputs, so the next call designs afresh. */
    void reset();

    /** Whether a slot's band belongs to the FIR design. */
    static bool isMember (const FirBandInput& slot, bool serialRouting) noexcept;

    /** Decay time to −60 dB of a band's resonance, capped at maxRingTimeMs. */
    static double ringTimeMs (const ResponseBand& band) noexcept;

    /** Smallest power of two holding the ring, the time moves and the latency, clamped. */
    static int kernelLengthFor (double ringTimeMs, double shiftLimitMs, double latencyMs, double sampleRate) noexcept;

    /** FFT size used to design a kernel of length K. */
    static int designSizeFor (int kernelLength) noexcept;

    /** The kernel for a set of bands: K samples designed on an N-point grid. */
    static juce::AudioBuffer<float> designKernel (const ResponseBand* bands, int count, double sampleRate, double latencyMs,
                                                  double shiftLimitMs, int designSize, int kernelLength, bool minimumPhase);

private:
    struct Glide
    {
        bool initialised = false;
        double freq = 0.0, gain = 0.0, q = 0.0, time = 0.0;
        double lastFreq = 0.0, lastGain = 0.0, lastTime = 0.0;
    };

    /** Exactly what the last kernel was designed from; compared member by member, because any
        summary of it (a weighted sum, a hash) lets two different designs pass as one. */
    struct DesignInputs
    {
        std::array<ResponseBand, maxSlots> members {};
        int count = 0;
        FirDesignSettings settings;
    };

    static bool sameInputs (const DesignInputs& a, const DesignInputs& b) noexcept;

    std::array<Glide, maxSlots> glides {};
    DesignInputs lastInputs;
    bool hasLastInputs = false;
};
} // namespace vesk
