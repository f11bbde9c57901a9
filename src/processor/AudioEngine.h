#pragma once

#include "processor/BandDspState.h"
#include "processor/ParameterLayout.h"
#include "processor/ProcessingOrder.h"
#include "processor/dsp/BandOutputShaping.h"
#include "processor/dsp/ConvolutionCrossfader.h"
#include "processor/dsp/DryRing.h"
#include "processor/dsp/MovedBellBank.h"
#include "processor/dsp/SharedBandInput.h"
#include "processor/dsp/SmoothBellBank.h"
#include "processor/dsp/OnePole.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

namespace vesk
{
class ModulationModel;

/** The audio thread's side of the processor: input gain, the envelope followers' measurement, the
    FIR path with its dry blend, the band loop over every band's engine, the master stage (auto
    gain, output gain, clipper, mix) and the analyser feed, with the memory all of it runs on.

    Threads: the audio thread runs processChunk and takes no lock and allocates nothing. The
    control tick (the timer, or the rendering thread during an export) publishes targets, kernels
    and routing through the functions below, with atomic stores; prepare runs off the audio
    thread, serialised with the control tick by the owner. */
class AudioEngine
{
public:
    static constexpr int analyserSize = 4096;
    static constexpr int analyserCountWrap = 1 << 30; // where the analyser count wraps; a multiple of analyserSize

    AudioEngine (juce::AudioProcessorValueTreeState& parameters, ModulationModel& modulation);
    ~AudioEngine();

    /** Sizes every buffer, ring, band and smoother for the rate and block size. */
    void prepare (double sampleRate, int maximumBlockSize, int channels);

    /** What one chunk needs from outside the engine. */
    struct Chunk
    {
        double sampleRate = 48000.0;
        int mainChannels = 0;
        int latencySamples = 0;
        // The sidechain's channels, when its bus carries any; a missing right reads the left.
        const float* sideLeft = nullptr;
        const float* sideRight = nullptr;
        bool editorOpen = false;
        // Where the chunk's first sample lies on the host's timeline, during an export.
        std::optional<std::int64_t> timelineSample;
    };
    /** Processes a chunk no longer than the prepared block in place. */
    void processChunk (juce::AudioBuffer<float>& buffer, const Chunk& chunk) noexcept;

    /** Called as each host block starts and ends, so memory a band gives back is freed only once
        no block that might still read it runs. */
    void beginBlock() noexcept { audioEpoch.fetch_add (1); }
    /** Only the audio thread moves the count, so the end of a block needs no read-modify-write:
        a release store keeps every read of the block before it. The start keeps its full
        barrier: no band may be read before the tick can see that a block runs. */
    void endBlock() noexcept { audioEpoch.store (audioEpoch.load (std::memory_order_relaxed) + 1, std::memory_order_release); }

    //==============================================================================
    // What the control tick hands over.
    /** A band's audio-thread state: its targets and engine kind are the hand-over (atomics). */
    BandDspState& band (int b) noexcept { return bands[(size_t) std::clamp (b, 0, numBands - 1)]; }
    const BandDspState& band (int b) const noexcept { return bands[(size_t) std::clamp (b, 0, numBands - 1)]; }

    /** Puts the memory `parts` of band b in place, lets `publish` write its targets and kind, then
        gives back what the band no longer runs on once the audio thread has let go of it.
        `publish` runs under the memory lock and only stores: it takes no lock of its own. */
    template <typename Publish>
    void publishBand (int b, unsigned parts, Publish&& publish, bool mayRestInBank = false)
    {
        auto& dsp = band (b);
        const std::scoped_lock lock (memoryLock);
        dsp.acquire (parts);
        noteBandMayRest (b, mayRestInBank);
        publish (dsp);
        dsp.retireUnused (parts, audioEpoch.load());
    }

    /** A kernel for the FIR path; it fades in over fadeLength samples. */
    void submitKernel (juce::AudioBuffer<float>&& kernel, double kernelRate, int fadeLength, int kernelLength)
    {
        firLength.store (kernelLength);
        convolution.submitKernel (std::move (kernel), kernelRate, fadeLength);
    }
    bool isKernelFadePending() const noexcept { return convolution.isFadePending(); }
    /** No kernel: the FIR path plays the latency-aligned dry signal. Set after a kernel is
        submitted, so the audio thread never sees a design that is neither empty nor on its way. */
    void setFirEmpty (bool empty) noexcept { firEmpty.store (empty); }
    bool isFirEmpty() const noexcept { return firEmpty.load(); }
    int getFirLength() const noexcept { return firLength.load(); }

    /** Serial or parallel band routing, and the serial order. */
    void publishRouting (bool serial) noexcept { serialRouting.store (serial); }
    bool isSerialRouting() const noexcept { return serialRouting.load(); }
    void publishOrder (const ProcessingOrder::Order& order) noexcept { processingOrder.publish (order); }
    ProcessingOrder::Order getPublishedOrder() const noexcept { return processingOrder.read(); }

    //==============================================================================
    // The analyser ring the audio thread fills while the editor is open. Its samples are atomics
    // the editor reads while the audio thread writes them: no lock, and no torn or racing read.
    /** The sample in a ring slot (0 .. analyserSize - 1). */
    float getAnalyserSample (int slot) const noexcept
    {
        return analyserRing[(size_t) (slot & (analyserSize - 1))].load (std::memory_order_relaxed);
    }
    /** For a stand-in of the audio thread (tests, benchmarks) that fills the ring itself. */
    void setAnalyserSample (int slot, float value) noexcept
    {
        analyserRing[(size_t) (slot & (analyserSize - 1))].store (value, std::memory_order_relaxed);
    }
    /** Samples written to the ring so far, wrapped at analyserCountWrap; the next ring slot is this
        & (analyserSize - 1). A running count rather than the slot, so that a reader sees it move
        even when every block is a whole multiple of the ring's length. */
    int getAnalyserWritePos() const noexcept { return analyserWritePos.load(); }
    /** For a stand-in of the audio thread (tests, benchmarks) that fills the ring itself. */
    void setAnalyserWritePos (int count) noexcept { analyserWritePos.store (count); }
    /** Copies the ring into dest (analyserSize floats), oldest sample first. */
    void copyAnalyser (float* dest) const noexcept;

private:
    /** Global parameters the audio thread reads, cached once so it never looks one up by id. */
    struct GlobalRaw
    {
        std::atomic<float>* outGain = nullptr;
        std::atomic<float>* inGain = nullptr;
        std::atomic<float>* agc = nullptr;
        std::atomic<float>* polarity = nullptr;
        std::atomic<float>* bypassAll = nullptr;
        std::atomic<float>* clipOn = nullptr;
        std::atomic<float>* clipMode = nullptr;
        std::atomic<float>* mix = nullptr;
    };

    void runBypass (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int latency) noexcept;
    void runFirPath (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int latency,
                     std::optional<std::int64_t> timelineSample) noexcept;
    void runBands (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    /** The band loop shared by every engine but the smooth one: the engine's sample function,
        the band's smoothed gain (unless the engine applies its own), the output shaping, then
        delay line B (and, for the parallel engine, C as well, averaged) added to the output. */
    template <typename SampleFn>
    void runBandLoop (BandDspState& band, EngineKind kind, const float* const* in, float* const* out, int C, int N,
                      bool scaleByGain, SampleFn&& engine) noexcept
    {
        const float g = onePoleFactor (0.004, rate);
        const float target = band.gainLinMinusOne.load();
        if (kind != band.previousKind)
        {
            band.smoothedGain = target;
            band.previousKind = kind;
        }
        const bool both = kind == EngineKind::parallel;
        for (int n = 0; n < N; ++n)
        {
            band.smoothedGain += (target - band.smoothedGain) * g;
            float w[2];
            for (int c = 0; c < C; ++c)
            {
                float o = engine (in[c][n], c);
                if (scaleByGain)
                    o *= band.smoothedGain;
                w[c] = shapeBandOutput (o);
            }
            for (int c = 0; c < C; ++c)
            {
                float y = band.delayB.writeAndRead (c, w[c]);
                if (both)
                    y = 0.5f * (y + band.delayC.writeAndRead (c, w[c]));
                out[c][n] += y;
            }
            band.delayB.advance();
            if (both)
                band.delayC.advance();
        }
    }
    void runMasterStage (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int latency) noexcept;
    void captureAnalyser (const juce::AudioBuffer<float>& buffer, int numSamples, bool editorOpen) noexcept;
    /** Leaving bypass: what the convolution and the band engines heard before the bypass must not
        play again. */
    void forgetHistory() noexcept;

    /** A gain in dB as a factor, worked out again only when the dB value changes: the audio
        thread reads the same value block after block. */
    struct GainInDb
    {
        float dB = 0.0f, factor = 1.0f;
        float operator() (float newDb) noexcept;
    };

    ModulationModel& modulation;
    GlobalRaw raw;
    double rate = 48000.0; // the rate of the chunk being processed

    std::array<BandDspState, numBands> bands;
    // Bumped by the audio thread as each block starts and ends (odd while one runs), so the
    // control tick knows when memory it took away from a band can no longer be in use.
    std::atomic<std::uint64_t> audioEpoch { 0 };
    // Held while band memory is sized or freed: by the control tick and by prepare, never by the
    // audio thread. The last lock in the processor's order (see BandControl::getLock): nothing is
    // taken while it is held.
    std::mutex memoryLock;

    ConvolutionCrossfader convolution;
    // No kernel exists until the first design, so the FIR path starts empty and the output is the
    // latency-aligned dry signal from the first sample.
    std::atomic<bool> firEmpty { true };
    std::atomic<int> firLength { 4096 };
    // Starts fully on the delayed dry path (see firEmpty).
    float dryBlend = 1.0f;
    int silentSamples = 0;

    std::atomic<bool> serialRouting { false };
    ProcessingOrder processingOrder;
    ProcessingOrder::Order audioOrder {};
    bool lastSerialRouting = false;
    bool wasBypassed = false;

    DryRing dryRing;

    /** The band input the lines of Bells at rest borrow. It saves writes only where two Bells or
        more rest together, so it is put in place (once, and again at each prepare) when a second
        band that can rest in the bank is published: instances without such bands hold no more
        than they need. */
    void noteBandMayRest (int b, bool mayRest);
    SharedBandInput sharedBandInput;
    SmoothBellBank restingBells; // kept from block to block: it holds its members' filters
    MovedBellBank movedBells; // Bells moved in time whose settings hold still, also run together
    std::atomic<bool> sharedBandInputReady { false };
    int sharedBandInputLength = 0;
    std::uint32_t bandsThatMayRest = 0; // one bit per band, under the memory lock
    juce::AudioBuffer<float> dryCopy;
    double autoGainInPower = 1e-6, autoGainOutPower = 1e-6;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGainSmoother { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> autoGainSmoother { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGainSmoother { 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoother { 1.0f };
    GainInDb inputGain, autoGain, outputGain;

    alignas (64) std::array<std::atomic<float>, analyserSize> analyserRing {};
    std::atomic<int> analyserWritePos { 0 };

    JUCE_DECLARE_NON_COPYABLE (AudioEngine)
};
} // namespace vesk
