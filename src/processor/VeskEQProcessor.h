#pragma once

#include "processor/AudioEngine.h"
#include "processor/BandSnapshot.h"
#include "processor/ModulationModel.h"
#include "processor/ModulationTypes.h"
#include "processor/ParameterLayout.h"
#include "processor/dsp/FirDesigner.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace vesk
{
/** The plug-in's audio processor. It owns the parameters and their undo manager, the modulation
    model, every band's audio-thread state, the FIR path, the analyser feed and the control timer.

    Threads: the message thread constructs, destroys, runs the timer, saves and restores state; a
    host may prepare and release from any thread; the audio thread runs processBlock; parameter
    listeners run on whichever thread changes a parameter and touch only atomics. In real time the
    audio thread takes no lock and allocates nothing. While the host renders offline (an export) the
    control tick runs on the rendering thread instead of the timer, on audio time, so the export
    sounds as playback does. */
/** The serial order a "serialOrder" text stands for: slots in the text's order (each once,
    0..19 only), then every slot not named, ascending. */
ProcessingOrder::Order parseSerialOrder (const juce::String& text);

class VeskEQProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::AudioProcessorParameter::Listener,
                        public juce::Timer
{
public:
    static constexpr int analyserSize = AudioEngine::analyserSize;
    static constexpr int analyserCountWrap = AudioEngine::analyserCountWrap;
    static constexpr double initialLatencyMs = 10.0;

    /** The millisecond counter the timer logic reads; tests replace it to step time by hand. */
    using MillisecondClock = std::function<std::uint32_t()>;

    explicit VeskEQProcessor (MillisecondClock clock = {});
    ~VeskEQProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Vesk EQ"; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    /** Nothing to give back: memory stays for the next prepare. Safe from any thread. */
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    // Hosts list programs by name; an unnamed one fails their program scan.
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** The host's own bypass is our latency-aligned "bypassAll", so a host bypass keeps the
        output aligned with the reported latency. */
    juce::AudioProcessorParameter* getBypassParameter() const override;

    //==============================================================================
    /** Raw value of a band parameter by suffix; an unknown suffix reads the band's "used". */
    float getBandParam (int band, const juce::String& suffix) const noexcept;
    float getBandParam (int band, int slot) const noexcept;

    /** Returns a band's parameters other than "used" and "fb" to their defaults. */
    void resetBand (int band);

    /** Samples of latency the audio thread aligns the dry paths with. */
    int getLatencySamplesForRate (double rate) const noexcept;

    /** The wall clock: for what the editor times on screen. */
    std::uint32_t nowMs() const { return clock(); }
    /** The clock of the control tick's own windows (settling, automation streaks, motion watch):
        the wall clock in real time, audio time while the host renders offline. It runs on without
        a jump across a switch either way. */
    std::uint32_t controlNowMs() const noexcept;

    /** Largest time range in ms of the used bands not in Freq Shift mode, at least 5. */
    double getMaxVeskRangeMs() const noexcept;
    bool isZeroLatency() const noexcept;

    /** The effective state of all twenty band slots (message thread). */
    void getBandSnapshots (std::array<BandSnapshot, numBands>& out) const;
    /** A band's range in the unit of a vesk mode (ms, Hz, cycles per second, or 1). */
    double rangeValueForMode (int band, int mode) const noexcept;
    /** Zero latency or serial routing: no latency to spend, so Time-mode bands only move late. */
    bool isLateOnly() const noexcept;

    /** Turns a band's "smoothVesk" on as one gesture, as a user would. */
    void switchSmoothVeskOn (int band);

    /** The engine a used, switched-on band runs on, before the motion watch's hand-over. */
    static EngineKind chooseEngineKind (int shape, int mode, bool parallel, bool smooth, bool serial, float fb) noexcept;

    //==============================================================================
    // Plug-in state and change tracking.
    juce::String getSerialOrder() const;
    void setSerialOrder (const juce::String& text);
    /** The next second counts as settling: band LFO depths arriving with a state or preset load do
        not switch bands to the smooth engine. */
    void restartSettleWindow();
    /** Copies the analyser ring into dest (analyserSize floats), oldest sample first. */
    void copyDisplayBuffer (float* dest) const { engine.copyAnalyser (dest); }
    /** The analyser ring and the running count of samples written to it (see AudioEngine). */
    const float* getAnalyserRing() const noexcept { return engine.getAnalyserRing(); }
    int getAnalyserWritePos() const noexcept { return engine.getAnalyserWritePos(); }

    /** While one exists, parameter changes are the processor's own state restore (or a preset
        load), not host automation, and are not counted as such. */
    class ScopedStateRestore
    {
    public:
        explicit ScopedStateRestore (VeskEQProcessor& p) : processor (p) { processor.stateRestoreDepth.fetch_add (1); }
        ~ScopedStateRestore() { processor.stateRestoreDepth.fetch_sub (1); }

    private:
        VeskEQProcessor& processor;
        JUCE_DECLARE_NON_COPYABLE (ScopedStateRestore)
    };

    //==============================================================================
    // The modulation model, which the processor owns. Each function takes the model's lock itself;
    // out-of-range indices are ignored and values clamped.
    ModulationModel& modulationModel() noexcept { return modulation; }
    const ModulationModel& modulationModel() const noexcept { return modulation; }
    /** The model's lock, which also guards every read or write of the state tree made by the state
        functions. Lock order: controlLock, then this lock, then the parameter state's lock. */
    juce::CriticalSection& getModelLock() const noexcept { return modulation.getLock(); }

    /** The audio engine, which the processor owns: the band states, the FIR path and the rings. */
    AudioEngine& audioEngine() noexcept { return engine; }
    const AudioEngine& audioEngine() const noexcept { return engine; }

    void addAssignment (int source, const juce::String& targetId, float depth) { modulation.addAssignment (source, targetId, depth); }
    void removeAssignment (int index) { modulation.removeAssignment (index); }
    void setAssignmentTarget (int index, const juce::String& targetId) { modulation.setAssignmentTarget (index, targetId); }
    void setAssignmentSource (int index, int source) { modulation.setAssignmentSource (index, source); }
    void setAssignmentDepth (int index, float depth) { modulation.setAssignmentDepth (index, depth); }
    void setAssignmentDepths (std::span<const std::pair<int, float>> depths) { modulation.setAssignmentDepths (depths); }
    void setAssignmentAux (int index, int auxSource, float amount) { modulation.setAssignmentAux (index, auxSource, amount); }

    float getModSourceValue (int source) const { return modulation.getModSourceValue (source); }
    float getModSourceDisplayValue (int source) const { return modulation.getModSourceDisplayValue (source); }
    float getEffectiveDepth (const ModAssignment& assignment) const { return modulation.getEffectiveDepth (assignment); }
    float getModulationFor (const juce::String& targetId) const { return modulation.getModulationFor (targetId); }
    float applyBandModulation (int band, const juce::String& suffix, float value) const
    {
        return modulation.applyBandModulation (band, suffix, value);
    }
    bool hasAssignments() const { return modulation.hasAssignments(); }
    bool hasActiveAssignment() const { return modulation.hasActiveAssignment(); }
    std::vector<ModAssignment> getAssignments() const { return modulation.getAssignments(); }
    const GrandLFO& getGrandLfo (int lfo) const noexcept { return modulation.grandLfo (lfo); }
    const EnvFollower& getEnvFollower (int follower) const noexcept { return modulation.follower (follower); }

    void setLfoWave (int lfo, int wave) { modulation.setLfoWave (lfo, wave); }
    void setLfoRate (int lfo, float hz) { modulation.setLfoRate (lfo, hz); }
    void setLfoSync (int lfo, int sync) { modulation.setLfoSync (lfo, sync); }
    void setLfoSyncFeel (int lfo, int feel) { modulation.setLfoSyncFeel (lfo, feel); }
    void setLfoTable (int lfo, std::span<const float> values) { modulation.setLfoTable (lfo, values); }
    void setLfoPoints (int lfo, const juce::String& text) { modulation.setLfoPoints (lfo, text); }
    juce::String getLfoPoints (int lfo) const { return modulation.getLfoPoints (lfo); }
    void setLfoCurve (int lfo, std::span<const float> values, const juce::String& pointsText)
    {
        modulation.setLfoCurve (lfo, values, pointsText);
    }
    void setEnvAttack (int follower, float seconds) { modulation.setEnvAttack (follower, seconds); }
    void setEnvRelease (int follower, float seconds) { modulation.setEnvRelease (follower, seconds); }
    void setEnvMode (int follower, int mode) { modulation.setEnvMode (follower, mode); }
    void setEnvSidechain (int follower, bool on) { modulation.setEnvSidechain (follower, on); }
    void resetModulation() { modulation.resetModulation(); }

    // Modulation state tree ("GRANDMOD").
    void saveModState (juce::UndoManager* undo) { modulation.saveModState (undo); }
    void loadModState() { modulation.loadModState(); }

    //==============================================================================
    /** Advances band b's own LFO and publishes bandLfoOffset[b]; rangeValue is the band's range in
        the unit of its mode. Returns true when the running LFO counts as motion for the tick. */
    bool advanceBandLfo (int band, double rangeValue, const ModTick& tick);

    //==============================================================================
    // Listener callbacks.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    void timerCallback() override;

    /** Samples processed so far, counted by the audio thread: the modulation sources advance by
        this, not by the wall clock. */
    std::uint64_t getAudioSamplesProcessed() const noexcept { return audioSamplesProcessed.load(); }
    /** What processBlock counts for each block; a test standing in for a live device that played
        audio between two ticks counts it here. */
    void countAudioProcessed (std::uint64_t samples) noexcept { audioSamplesProcessed.fetch_add (samples); }
    /** Audio time between two offline ticks, as the timer's period is in real time. */
    static constexpr double controlPeriodSeconds = 0.033;

    //==============================================================================
    // Members, loosely grouped: the parameter state and the parts that read it, what the editor
    // and the listeners share with it, per-band change tracking, the FIR design and latency, the
    // control timer's per-band state, routing, then the host transport.
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;

private:
    // After the parameters it reads, before anything that listens to it.
    ModulationModel modulation;
    AudioEngine engine;

public:
    std::atomic<bool> editorOpen { false };
    /** Bumped by the control tick whenever something the editor shows moved inside the processor
        (modulated values, followers, band LFOs), so an editor need not poll for it. */
    std::atomic<std::uint32_t> editorChangeCount { 0 };
    std::atomic<bool> nodeDragActive { false };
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
    // Written by the state calls, which a host may make on its own thread.
    std::atomic<std::uint32_t> settleUntilMs { 0 };
    std::atomic<double> sampleRateHz { 48000.0 };
    std::atomic<bool> needsRebuild { true };
    std::atomic<double> latencyMs { initialLatencyMs };
    std::array<double, numBands> bandWatchFreq {}, bandWatchGain {}, bandWatchQ {}, bandWatchTime {};
    std::array<std::uint32_t, numBands> bandMotionUntilMs {};
    std::array<std::atomic<bool>, numBands> bandSmoothRequested {};
    std::array<bool, numBands> bandSmoothApplied {};
    // Which bands the latest submitted kernel renders; a band moving between the kernel and the
    // smooth engine follows that kernel's fade.
    std::array<bool, numBands> bandInFirKernel {};
    // Keeps the glide state of the FIR members and the inputs of the last design.
    FirDesigner firDesigner;
    std::array<std::atomic<float>, numBands> bandLfoOffset {};
    std::array<double, numBands> bandLfoPhase {};
    int rebuildTickCounter = 0;
    // A one-character text no stored order equals, so the first tick always parses the order.
    juce::String lastSerialOrderText = juce::String::charToString ((juce::juce_wchar) 1);
    std::atomic<double> hostTimeSeconds { 0.0 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> hostBpm { 120.0 };
    std::atomic<bool> fftModeActive { false };
    std::array<std::array<std::atomic<float>*, numBandParams>, numBands> bandParams {};
    /** Above 0 while the processor restores a state (see ScopedStateRestore). */
    std::atomic<int> stateRestoreDepth { 0 };

private:
    /** Global parameters the control tick reads, cached once. */
    struct GlobalRaw
    {
        std::atomic<float>* zeroLat = nullptr;
        std::atomic<float>* bandsSerial = nullptr;
        std::atomic<float>* linPhase = nullptr;
    };

    /** One chunk through the engine, with what it needs from the processor. */
    void processChunk (juce::AudioBuffer<float>& chunk, int mainChannels);
    /** Switches a Time-mode band whose frequency or time becomes a modulation target to the smooth
        engine, which follows a moving band where a FIR kernel cannot. */
    void applySmoothRule (const juce::String& targetId);
    /** A host's export: the block in chunks, with a control tick before each chunk that starts a
        control period of audio. The host expects no real-time behaviour here, so it locks. */
    void renderOffline (juce::AudioBuffer<float>& buffer, int mainChannels);
    /** Everything one tick does, with its time step taken from the audio processed since the last
        one. Called with controlLock held. */
    void runControlTick();
    /** Moves the control clock and the ticks onto the rendering thread, or back to the timer. */
    void takeControlOntoRenderingThread();
    void handControlBackToTimer();
    void captureTransport();
    void updateLatency();
    void updateProcessingOrder();
    /** Designs a kernel for the bands on the FIR engine and hands it to the convolution. */
    void rebuildFir();

    /** What one tick of the control timer knows while it walks the bands. */
    struct BandTick
    {
        ModTick mod;
        std::uint32_t now = 0; // controlNowMs() at the start of the tick
        bool serial = false;
        bool zeroLatency = false;
        double latencyMs = 10.0;
        bool modulated = false; // any assignment exists
        bool motion = false; // something moves: the kernel is redesigned periodically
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
    EngineKind stepHandOver (int band, const BandSettings& settings, EngineKind chosen, bool watched, bool moving);
    /** Puts the memory of the band's engine in place and publishes what it runs. */
    void publishBand (int band, EngineKind kind, const BandSettings& settings, float timeModulation, const BandTick& tick);
    /** The targets of a band's engine, then its kind. What selects code paths and memory comes
        from `settings`, read once for the tick: a host may change parameters meanwhile. */
    void publishTargets (int band, EngineKind kind, const BandSettings& settings, float timeModulation, const BandTick& tick);
    void publishSmoothTargets (int band, int shape, float freq, float q, float timeMs, float latencyMs, float feedback);

    MillisecondClock clock;

    /** Serialises everything that drives the engines from outside the audio callback: the timer's
        tick, the rendering thread's offline ticks, prepareToPlay (which a host may call from any
        thread while the timer runs). The real-time audio thread never takes it. Recursive, so a
        host that prepares again from inside a tick's notification cannot deadlock. Lock order:
        controlLock, then the modulation model's lock, then the parameter state's lock, then engineMemoryLock. */
    std::recursive_mutex controlLock;
    std::atomic<std::uint64_t> audioSamplesProcessed { 0 };
    // Under controlLock.
    std::uint64_t lastTickSamples = 0;
    bool ticksOnRenderingThread = false;
    int samplesToNextOfflineTick = 0;
    std::uint64_t offlineStartSamples = 0;
    std::uint32_t offlineStartMs = 0;
    // The control clock: wall clock plus an offset in real time, audio time while offline.
    std::atomic<bool> controlClockOnAudio { false };
    std::atomic<std::uint32_t> audioClockMs { 0 };
    std::atomic<std::uint32_t> controlClockOffsetMs { 0 };

    GlobalRaw raw;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskEQProcessor)
};
} // namespace vesk
