#pragma once

#include "processor/AudioEngine.h"
#include "processor/BandSnapshot.h"
#include "processor/ModulationModel.h"
#include "processor/OfflineTickGrid.h"
#include "processor/ParameterLayout.h"
#include "processor/ProcessingOrder.h"
#include "processor/dsp/FirDesigner.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk
{
/** The serial order a "serialOrder" text stands for: slots in the text's order (each once,
    0..19 only), then every slot not named, ascending. */
ProcessingOrder::Order parseSerialOrder (const juce::String& text);

/** The band control: the control tick that reads the band parameters and the modulation, decides
    each band's engine, publishes its targets to the audio engine, designs the FIR kernel and hands
    bands between the kernel and the smooth engine; with the latency, the snapshots the editor
    draws, the host-automation tracking and the control clock.

    Threads: the timer ticks on the message thread; while a host renders offline the rendering
    thread ticks on audio time instead, so an export sounds as playback does. Both, and the owner's
    prepare, hold the control lock. Parameter listeners may call the note functions from any
    thread; they touch only atomics. */
class BandControl
{
public:
    /** The millisecond counter the timer logic reads; tests replace it to step time by hand. */
    using MillisecondClock = std::function<std::uint32_t()>;
    /** Audio time between two offline ticks, as the timer's period is in real time. */
    static constexpr double controlPeriodSeconds = 0.033;
    static constexpr double initialLatencyMs = 10.0;

    /** What a tick reads of the host and the editor. */
    struct HostState
    {
        double sampleRate = 48000.0;
        std::uint64_t samplesProcessed = 0; // by the audio thread so far
        bool playing = false;
        double positionSeconds = 0.0;
        double bpm = 120.0;
        bool editorOpen = false;
        bool dragActive = false; // the editor drags a band's node
    };
    /** What the band control asks of its owner. */
    struct Owner
    {
        std::function<HostState()> hostState;
        std::function<void (int samples)> setLatencySamples;
        std::function<juce::String()> serialOrder;
        std::function<bool()> renderingOffline; // the host renders offline (an export)
    };

    BandControl (juce::AudioProcessorValueTreeState& parameters, ModulationModel& modulation, AudioEngine& engine,
                 MillisecondClock clock, Owner owner);

    /** Serialises everything that drives the engines from outside the audio callback: the timer's
        tick, the rendering thread's offline ticks, the owner's prepare (which a host may call from
        any thread while the timer runs). The real-time audio thread never takes it. Recursive, so a
        host that prepares again from inside a tick's notification cannot deadlock.

        The processor's one lock order, kept on every thread (the message thread's timer, editor
        and undo; a host's rendering, preparing and state threads): this lock, then the modulation
        model's lock (which also guards the state tree and the undo history), then the parameter
        state's own lock, then the engine's memory lock. A thread holding one of them takes only
        those after it; nothing is taken while the memory lock is held, so the tick works out a
        band's modulated targets before it publishes them. The real-time audio thread takes none. */
    std::recursive_mutex& getLock() noexcept { return controlLock; }

    //==============================================================================
    /** Raw value of a band parameter by slot; out of range reads 0. */
    float getBandParam (int band, int slot) const noexcept;
    double rangeValueForMode (int band, int mode) const noexcept;
    double getMaxVeskRangeMs() const noexcept;
    bool isZeroLatency() const noexcept;
    bool isLateOnly() const noexcept;
    /** The effective state of all twenty band slots (message thread). */
    void getBandSnapshots (std::array<BandSnapshot, numBands>& out) const;
    /** The engine a used, switched-on band runs on, before the motion watch's hand-over. */
    static EngineKind chooseEngineKind (int shape, int mode, bool parallel, bool smooth, bool serial, float fb) noexcept;

    /** Turns a band's "smoothVesk" on as one gesture, as a user would. */
    void switchSmoothVeskOn (int band);
    /** Switches a Time-mode band whose frequency or time becomes a modulation target to the smooth
        engine, which follows a moving band where a FIR kernel cannot. */
    void applySmoothRule (const juce::String& targetId);

    //==============================================================================
    /** The wall clock. */
    std::uint32_t nowMs() const { return clock(); }
    /** The clock of the tick's own windows (settling, automation streaks, motion watch): the wall
        clock in real time, audio time while the host renders offline, without a jump across a
        switch either way. */
    std::uint32_t controlNowMs() const noexcept;
    /** The next second counts as settling: band LFO depths arriving with a state or preset load do
        not switch bands to the smooth engine. */
    void restartSettleWindow();
    std::uint32_t getSettleUntilMs() const noexcept { return settleUntilMs.load(); }

    //==============================================================================
    /** The timer's tick: nothing while the host renders offline (the rendering thread ticks then).
        Whether it does is asked under the control lock, so a timer that was waiting for the lock
        while an export started never ticks between two of the export's blocks. */
    void tickFromTimer();
    /** After the owner prepared the engine (under the lock): a new design. Where the offline ticks
        fall does not change: they keep to the host's timeline. */
    void prepared() noexcept;

    using Timeline = OfflineTickGrid::Timeline;
    /** A host's export of numSamples at `timeline`: process (start, n, timelineSample) runs the
        audio of each piece, with a tick before each piece that starts at a tick (see
        OfflineTickGrid); beforeTick (start, timelineSample) lets the owner put the transport where
        that sample is. timelineSample is the piece's first sample on the timeline, where known.
        The ticks fall on the same timeline samples whatever the host's block size, pre-roll or
        prepare, so an export does not depend on them. The host expects no real-time behaviour
        here, so it locks. */
    template <typename BeforeTick, typename Process>
    void renderOffline (int numSamples, int chunkSize, double sampleRate, Timeline timeline, BeforeTick&& beforeTick,
                        Process&& process)
    {
        const std::scoped_lock lock (controlLock);
        if (! ticksOnRenderingThread)
            takeControlOntoRenderingThread();
        offlineGrid.beginBlock (timeline, numSamples, controlPeriodSamples (sampleRate));
        for (int start = 0; start < numSamples;)
        {
            if (offlineGrid.isTickAt (start))
            {
                beforeTick (start, offlineGrid.timelineSampleAt (start));
                runOfflineTick (sampleRate, offlineGrid.ticked (start));
            }
            const int n = std::min ({ chunkSize, numSamples - start, offlineGrid.samplesToNextTick (start) });
            process (start, n, offlineGrid.timelineSampleAt (start));
            offlineGrid.advance (n);
            start += n;
        }
    }

    /** Advances band b's own LFO and publishes its offset; rangeValue is the band's range in the
        unit of its mode. Returns true when the running LFO counts as motion for the tick. */
    bool advanceBandLfo (int band, double rangeValue, const ModTick& tick);

    //==============================================================================
    // What the owner's parameter listeners report.
    /** A parameter the kernel depends on changed: the next tick designs again. */
    void requestRebuild() noexcept { needsRebuild.store (true); }
    bool isRebuildRequested() const noexcept { return needsRebuild.load(); }
    /** Host automation of the parameter with this index (not inside a gesture). */
    void noteParameterValueChange (int parameterIndex) noexcept;
    void noteGesture (int parameterIndex, bool starting) noexcept;
    /** True for the parameters whose changes count as a band's host automation. */
    bool tracksParameter (int parameterIndex) const noexcept;

    //==============================================================================
    // What the tick publishes for the processor and the editor.
    double getLatencyMs() const noexcept { return latencyMs.load(); }
    int getLatencySamplesForRate (double rate) const noexcept { return (int) std::lround (latencyMs.load() / 1000.0 * rate); }
    bool isFftModeActive() const noexcept { return latencyReport.load().fftActive; }
    /** The latency and whether an FFT band sets it, as one: what the editor shows of them. */
    struct LatencyReport
    {
        float ms = (float) initialLatencyMs;
        bool fftActive = false;
        bool operator== (const LatencyReport&) const = default;
    };
    LatencyReport getLatencyReport() const noexcept { return latencyReport.load(); }
    /** Bumped whenever something the editor shows moved inside the processor (modulated values,
        followers, band LFOs), so an editor need not poll for it. */
    std::uint32_t getEditorChangeCount() const noexcept { return editorChangeCount.load(); }
    int getAutomationStreak (int band) const noexcept { return bandAutomationStreak[index (band)].load(); }
    int getAutomationCount (int band) const noexcept { return bandAutomationCount[index (band)].load(); }
    int getGestureCount (int band) const noexcept { return bandGestureCount[index (band)].load(); }
    float getBandLfoOffset (int band) const noexcept { return bandLfoOffset[index (band)].load(); }
    double getBandLfoPhase (int band) const noexcept { return bandLfoPhase[index (band)]; }

    /** For a stand-in of the tick (tests): values the tick would otherwise publish. */
    void setLatencyMs (double ms) noexcept
    {
        latencyMs.store (ms);
        latencyReport.store ({ (float) ms, isFftModeActive() });
    }
    void setFftModeActive (bool on) noexcept { latencyReport.store ({ (float) latencyMs.load(), on }); }
    void setAutomationStreak (int band, int streak) noexcept { bandAutomationStreak[index (band)].store (streak); }
    void setBandLfoOffset (int band, float offset) noexcept { bandLfoOffset[index (band)].store (offset); }
    void setBandLfoPhase (int band, double phase) noexcept { bandLfoPhase[index (band)] = phase; }
    void clearRebuildRequest() noexcept { needsRebuild.store (false); }

private:
    /** The control period in whole samples at a rate. */
    static int controlPeriodSamples (double sampleRate) noexcept
    {
        return std::max (1, (int) std::lround (controlPeriodSeconds * sampleRate));
    }
    static size_t index (int band) noexcept { return (size_t) std::clamp (band, 0, numBands - 1); }

    /** Everything one tick does, with its time step taken from the audio processed since the last
        one. Called with the lock held. */
    void runControlTick (std::optional<std::int64_t> gridIndex = std::nullopt);
    /** gridIndex: the tick's place on the timeline's grid, when it fell on it. */
    void runOfflineTick (double sampleRate, std::optional<std::int64_t> gridIndex);
    /** Moves the control clock and the ticks onto the rendering thread, or back to the timer. */
    void takeControlOntoRenderingThread();
    void handControlBackToTimer();
    void updateLatency (double sampleRate);
    void updateProcessingOrder();
    /** Designs a kernel for the bands on the FIR engine and hands it to the engine. */
    void rebuildFir (double sampleRate);

    /** What one tick of the control timer knows while it walks the bands. */
    struct BandTick
    {
        ModTick mod;
        std::uint32_t now = 0; // controlNowMs() at the start of the tick
        double sampleRate = 48000.0;
        bool serial = false;
        bool zeroLatency = false;
        double latencyMs = 10.0;
        bool modulated = false; // any assignment exists
        bool motion = false; // something moves: the kernel is redesigned periodically
        bool dragActive = false;
    };
    /** What a band's parameters say it is, read once per tick. */
    struct BandSettings
    {
        bool used = false, on = false;
        int shape = 0, mode = 0;
        bool parallel = false, smooth = false;
        float lfoDepth = 0.0f, fb = 0.0f;
        double range = 5.0; // in the unit of the band's mode; Transient moves on the Time range

        bool isNoiseOrResonator() const noexcept { return shape == BandShape::brownian || shape == BandShape::runawayRes; }
    };
    void updateBand (int band, BandTick& tick);
    BandSettings readBandSettings (int band) const noexcept;
    /** The band's host-automation streak after this tick. */
    int trackAutomationStreak (int band, std::uint32_t now);
    /** Turns smoothing on for a band automated in a streak or whose LFO depth was just raised. */
    void applyAutomaticSmoothSwitch (int band, const BandSettings& settings, int streak, std::uint32_t now);
    /** Whether a watched band moved within the last 300 ms. */
    bool watchMotion (int band, const BandSettings& settings, float timeModulation, std::uint32_t now);
    /** Moves the band's FIR/smooth hand-over on and returns the engine that renders it. */
    EngineKind stepHandOver (int band, const BandSettings& settings, EngineKind chosen, bool watched, bool moving,
                             bool dragActive);
    /** A band's parameters after their modulation, worked out before its targets are published:
        the modulation is read under the model's lock, which is never taken while the engine's
        memory lock is held. */
    struct ModulatedBand
    {
        float freq = 1000.0f, q = 1.0f, aux1 = 0.0f, aux2 = 0.0f, gainDb = 0.0f, fb = 0.0f;
        float time = 0.0f; // the summed modulation of the band's "time"
    };
    ModulatedBand modulatedBand (int band, bool modulated, float timeModulation) const;
    /** Puts the memory of the band's engine in place and publishes what it runs. */
    void publishBand (int band, EngineKind kind, const BandSettings& settings, const ModulatedBand& values, const BandTick& tick);
    /** The targets of a band's engine, then its kind. What selects code paths and memory comes
        from `settings`, read once for the tick: a host may change parameters meanwhile. */
    void publishTargets (BandDspState& dsp, int band, EngineKind kind, const BandSettings& settings, const ModulatedBand& values,
                         const BandTick& tick);
    void publishSmoothTargets (BandDspState& dsp, int band, int shape, float freq, float q, float timeMs, float latencyMs,
                               float feedback);

    juce::AudioProcessorValueTreeState& parameters;
    ModulationModel& modulation;
    AudioEngine& engine;
    const MillisecondClock clock;
    const Owner owner;

    std::atomic<float>* zeroLat = nullptr;
    std::atomic<float>* bandsSerial = nullptr;
    std::atomic<float>* linPhase = nullptr;
    std::array<std::array<std::atomic<float>*, numBandParams>, numBands> bandParams {};

    std::atomic<bool> needsRebuild { true };
    std::atomic<double> latencyMs { initialLatencyMs };
    // What the editor reads of the latency, with the FFT flag that only lives here.
    std::atomic<LatencyReport> latencyReport { LatencyReport {} };
    std::atomic<std::uint32_t> editorChangeCount { 0 };
    // Written by the state calls, which a host may make on its own thread.
    std::atomic<std::uint32_t> settleUntilMs { 0 };

    // Host automation per band, counted by the parameter listeners.
    std::vector<int> parameterBandIndex;
    std::array<std::atomic<int>, numBands> bandAutomationCount {};
    std::array<std::atomic<int>, numBands> bandGestureCount {};
    std::array<int, numBands> bandAutomationSeen {};
    // Read by the editor while an export ticks on the rendering thread.
    std::array<std::atomic<int>, numBands> bandAutomationStreak {};
    std::array<std::uint32_t, numBands> bandAutomationLastMs {};
    std::array<bool, numBands> bandAutoSmoothBlocked {};
    std::array<bool, numBands> bandLastSmooth {};
    std::array<float, numBands> bandLastLfoDepth {};

    // The motion watch and the FIR/smooth hand-over.
    std::array<double, numBands> bandWatchFreq {}, bandWatchGain {}, bandWatchQ {}, bandWatchTime {};
    std::array<std::uint32_t, numBands> bandMotionUntilMs {};
    std::array<std::atomic<bool>, numBands> bandSmoothRequested {};
    std::array<bool, numBands> bandSmoothApplied {};
    // Which bands the latest submitted kernel renders; a band moving between the kernel and the
    // smooth engine follows that kernel's fade.
    std::array<bool, numBands> bandInFirKernel {};
    // Keeps the glide state of the FIR members and the inputs of the last design.
    FirDesigner firDesigner;
    int rebuildTickCounter = 0;

    std::array<std::atomic<float>, numBands> bandLfoOffset {};
    std::array<double, numBands> bandLfoPhase {};
    // A one-character text no stored order equals, so the first tick always parses the order.
    juce::String lastSerialOrderText = juce::String::charToString ((juce::juce_wchar) 1);

    std::recursive_mutex controlLock;
    // Under controlLock.
    std::uint64_t lastTickSamples = 0;
    bool ticksOnRenderingThread = false;
    OfflineTickGrid offlineGrid;
    std::uint64_t offlineStartSamples = 0;
    std::uint32_t offlineStartMs = 0;
    // The control clock: wall clock plus an offset in real time, audio time while offline.
    std::atomic<bool> controlClockOnAudio { false };
    std::atomic<std::uint32_t> audioClockMs { 0 };
    std::atomic<std::uint32_t> controlClockOffsetMs { 0 };

    JUCE_DECLARE_NON_COPYABLE (BandControl)
};
} // namespace vesk
