#pragma once

#include "processor/AudioEngine.h"
#include "processor/BandControl.h"
#include "processor/BandSnapshot.h"
#include "processor/ModulationModel.h"
#include "processor/ModulationTypes.h"
#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace vesk
{
/** The plug-in's audio processor: buses, prepare and process, the state calls, the parameters and
    their undo manager, and the timer. It owns three parts and forwards to them: the modulation
    model (assignments and sources), the band control (the control tick, targets, snapshots and
    the FIR design) and the audio engine (everything the audio thread runs).

    Threads: the message thread constructs, destroys, runs the timer, saves and restores state; a
    host may prepare and release from any thread; the audio thread runs processBlock; parameter
    listeners run on whichever thread changes a parameter and touch only atomics. In real time the
    audio thread takes no lock and allocates nothing. While the host renders offline (an export) the
    control tick runs on the rendering thread instead of the timer, on audio time, so the export
    sounds as playback does. */
class VeskEQProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public juce::AudioProcessorParameter::Listener,
                        public juce::Timer
{
public:
    static constexpr int analyserSize = AudioEngine::analyserSize;
    static constexpr int analyserCountWrap = AudioEngine::analyserCountWrap;
    static constexpr double initialLatencyMs = BandControl::initialLatencyMs;

    /** The millisecond counter the timer logic reads; tests replace it to step time by hand. */
    using MillisecondClock = BandControl::MillisecondClock;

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
    float getBandParam (int band, int slot) const noexcept { return control.getBandParam (band, slot); }

    /** Returns a band's parameters other than "used" and "fb" to their defaults. */
    void resetBand (int band);

    /** Samples of latency the audio thread aligns the dry paths with. */
    int getLatencySamplesForRate (double rate) const noexcept { return control.getLatencySamplesForRate (rate); }
    /** The latency in ms the control tick settled on. */
    double getLatencyMs() const noexcept { return control.getLatencyMs(); }
    /** Some used band runs the FFT engine, whose frame sets the latency. */
    bool isFftModeActive() const noexcept { return control.isFftModeActive(); }
    /** The latency and whether an FFT band sets it, read together (what the editor shows). */
    BandControl::LatencyReport getLatencyReport() const noexcept { return control.getLatencyReport(); }
    /** Bumped by the control tick whenever something the editor shows moved inside the processor
        (modulated values, followers, band LFOs), so an editor need not poll for it. */
    std::uint32_t getEditorChangeCount() const noexcept { return control.getEditorChangeCount(); }
    /** How many host changes of a band's frequency or time came in a row, each within 200 ms. */
    int getAutomationStreak (int band) const noexcept { return control.getAutomationStreak (band); }

    /** The wall clock: for what the editor times on screen. */
    std::uint32_t nowMs() const { return control.nowMs(); }
    /** The clock of the control tick's own windows (settling, automation streaks, motion watch):
        the wall clock in real time, audio time while the host renders offline. It runs on without
        a jump across a switch either way. */
    std::uint32_t controlNowMs() const noexcept { return control.controlNowMs(); }

    /** Largest time range in ms of the used bands not in Freq Shift mode, at least 5. */
    double getMaxVeskRangeMs() const noexcept { return control.getMaxVeskRangeMs(); }
    bool isZeroLatency() const noexcept { return control.isZeroLatency(); }

    /** The effective state of all twenty band slots (message thread). */
    void getBandSnapshots (std::array<BandSnapshot, numBands>& out) const { control.getBandSnapshots (out); }
    /** A band's range in the unit of a vesk mode (ms, Hz, cycles per second, or 1). */
    double rangeValueForMode (int band, int mode) const noexcept { return control.rangeValueForMode (band, mode); }
    /** Zero latency or serial routing: no latency to spend, so Time-mode bands only move late. */
    bool isLateOnly() const noexcept { return control.isLateOnly(); }

    /** Turns a band's "smoothVesk" on as one gesture, as a user would. */
    void switchSmoothVeskOn (int band) { control.switchSmoothVeskOn (band); }

    /** The engine a used, switched-on band runs on, before the motion watch's hand-over. */
    static EngineKind chooseEngineKind (int shape, int mode, bool parallel, bool smooth, bool serial, float fb) noexcept
    {
        return BandControl::chooseEngineKind (shape, mode, parallel, smooth, serial, fb);
    }

    //==============================================================================
    // Plug-in state and change tracking.
    juce::String getSerialOrder() const;
    void setSerialOrder (const juce::String& text);
    /** The next second counts as settling: band LFO depths arriving with a state or preset load do
        not switch bands to the smooth engine. */
    void restartSettleWindow() { control.restartSettleWindow(); }
    /** Copies the analyser ring into dest (analyserSize floats), oldest sample first. */
    void copyDisplayBuffer (float* dest) const { engine.copyAnalyser (dest); }
    /** The analyser ring and the running count of samples written to it (see AudioEngine). */
    float getAnalyserSample (int slot) const noexcept { return engine.getAnalyserSample (slot); }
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
    /** The model's lock, which also guards the state tree (every read or write of it made off the
        parameter state's own timer, and every listener added to or removed from it) and the undo
        history. Lock order: see BandControl::getLock. */
    juce::CriticalSection& getModelLock() const noexcept { return modulation.getLock(); }

    /** The band control, which the processor owns: the control tick, targets, snapshots, the FIR
        design and the automation tracking. */
    BandControl& bandControl() noexcept { return control; }
    const BandControl& bandControl() const noexcept { return control; }

    /** The audio engine, which the processor owns: the band states, the FIR path and the rings. */
    AudioEngine& audioEngine() noexcept { return engine; }
    const AudioEngine& audioEngine() const noexcept { return engine; }

    void addAssignment (int source, const juce::String& targetId, float depth)
    {
        modulation.addAssignment (source, targetId, depth);
    }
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
    bool advanceBandLfo (int band, double rangeValue, const ModTick& tick)
    {
        return control.advanceBandLfo (band, rangeValue, tick);
    }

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
    static constexpr double controlPeriodSeconds = BandControl::controlPeriodSeconds;

    //==============================================================================
    //==============================================================================
    // What the editor reads of the processor and may do to it, besides the functions above.
    /** The parameters and their state tree; the editor writes through them, never around them. */
    juce::AudioProcessorValueTreeState& getParameterState() noexcept { return parameters; }
    const juce::AudioProcessorValueTreeState& getParameterState() const noexcept { return parameters; }
    /** The undo history, reached only under the model lock: an undo step is applied whole, so the
        control tick (on a host's rendering thread during an export) never reads the state tree or
        the modulation model half undone, and a host restoring state on its own thread (which
        clears the history) never meets an undo, a redo or a new transaction half done. */
    bool undo();
    bool redo();
    bool canUndo() const;
    bool canRedo() const;
    /** Every mouse press and release in the editor starts a new undo step. */
    void beginUndoTransaction();
    void clearUndoHistory();
    /** Told, on the message thread, whenever the undo history changes. */
    void addUndoListener (juce::ChangeListener* listener);
    void removeUndoListener (juce::ChangeListener* listener);
    /** While an editor is open the followers run for their meters and the analyser is fed. */
    void setEditorOpen (bool open) noexcept { editorOpen.store (open); }
    bool isEditorOpen() const noexcept { return editorOpen.load(); }
    /** A band's node is being dragged: the tick keeps a moving band on the smooth engine. */
    void setNodeDragActive (bool active) noexcept { nodeDragActive.store (active); }
    bool isNodeDragActive() const noexcept { return nodeDragActive.load(); }
    /** The rate the processor was last prepared at. */
    double getSampleRateHz() const noexcept { return sampleRateHz.load(); }

    /** The host transport as the audio thread last saw it; a test may stand in for the host. */
    bool isHostPlaying() const noexcept { return hostPlaying.load(); }
    double getHostTimeSeconds() const noexcept { return hostTimeSeconds.load(); }
    double getHostBpm() const noexcept { return hostBpm.load(); }
    void setHostPlaying (bool playing) noexcept { hostPlaying.store (playing); }
    void setHostTimeSeconds (double seconds) noexcept { hostTimeSeconds.store (seconds); }
    void setHostBpm (double bpm) noexcept { hostBpm.store (bpm); }

private:
    std::atomic<double> hostTimeSeconds { 0.0 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<double> hostBpm { 120.0 };
    // Under the model lock (see undo()).
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState parameters;
    // After the parameters they read, before anything that listens to them.
    ModulationModel modulation;
    AudioEngine engine;
    BandControl control;

    std::atomic<bool> editorOpen { false };
    std::atomic<bool> nodeDragActive { false };
    std::atomic<double> sampleRateHz { 48000.0 };
    /** Above 0 while the processor restores a state (see ScopedStateRestore). */
    std::atomic<int> stateRestoreDepth { 0 };

    /** One chunk through the engine, with what it needs from the processor. */
    void processChunk (juce::AudioBuffer<float>& chunk, int mainChannels, std::optional<std::int64_t> timelineSample = {});
    /** A host's export: the block in chunks, with a control tick before each chunk that starts at
        one; the ticks keep to the host's timeline where it gives one. */
    void renderOffline (juce::AudioBuffer<float>& buffer, int mainChannels, BandControl::Timeline timeline);
    /** Reads the host's transport for this block; returns where the block lies on the timeline. */
    BandControl::Timeline captureTransport();
    /** What the control tick reads of the host and the editor, as it is now. */
    BandControl::HostState hostState() const noexcept;

    std::atomic<std::uint64_t> audioSamplesProcessed { 0 };
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskEQProcessor)
};
} // namespace vesk
