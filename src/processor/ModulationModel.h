#pragma once

#include "processor/ModulationSources.h"
#include "processor/ModulationTypes.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <atomic>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace juce
{
class AudioProcessorValueTreeState;
}

namespace vesk
{
constexpr int firstMacroSource = numGrandLfos; // 5
constexpr int firstFollowerSource = numGrandLfos + numMacros; // 9

inline bool isModSource (int source) noexcept
{
    return source >= 0 && source < numModSources;
}
inline bool isLfoSource (int source) noexcept
{
    return source >= 0 && source < firstMacroSource;
}
inline bool isMacroSource (int source) noexcept
{
    return source >= firstMacroSource && source < firstFollowerSource;
}
inline bool isFollowerSource (int source) noexcept
{
    return source >= firstFollowerSource && source < numModSources;
}

/** The number N of a target "<prefix>N" (e.g. "grate3" with prefix "grate"), or -1 when the target
    does not have that form. */
int modTargetNumber (const juce::String& target, const char* prefix);

/** N for a target "envatkN" or "envrelN", else -1. */
int envFollowerIndexOf (const juce::String& target);

/** True for every target id the processor can modulate: "outGain", "mix", "macro1".."macro4",
    "grate0".."grate4", "envatk0".."envatk2", "envrel0".."envrel2", and the band ids with the
    suffixes "freq", "gain", "q", "time", "fb", "aux1", "aux2", "lfoRate", "lfoDepth". */
bool isModTarget (const juce::String& target);

/** A macro target takes only LFOs, and a follower never drives its own attack or release. */
bool isSourceAllowed (int source, const juce::String& target);

/** An aux source may not be the assignment's own source, nor the source its target controls
    (macro N on "macroN", LFO N on "grateN", follower N on its own times). */
bool isAuxAllowed (const ModAssignment& assignment, int auxSource);

/** An assignment moves something when its depth or its aux amount (with an aux source) is not 0. */
inline bool isActive (const ModAssignment& a) noexcept
{
    return a.depth != 0.0f || (a.auxSource >= 0 && a.auxAmount != 0.0f);
}

//==============================================================================
/** The modulation model: the assignments, the five Grand LFOs, the three envelope followers and
    the macros' values, kept in the "GRANDMOD" child of the parameter state.

    Threads: the message thread edits the model and the control tick advances its sources (on the
    rendering thread during an export); a host may restore state on its own thread. Every function
    but the audio thread's measureFollowers takes the model's lock itself; out-of-range indices are
    ignored and values clamped. The audio thread reads only atomics. */
class ModulationModel : private juce::ValueTree::Listener
{
public:
    /** onKernelStale is told when a change leaves the current FIR kernel designed for an older
        model; onTargetAssigned, outside the lock, when an assignment gets a new target (the owner
        may write parameters in reply). */
    ModulationModel (juce::AudioProcessorValueTreeState& parameters, juce::UndoManager& undoManager,
                     std::function<void()> onKernelStale, std::function<void (const juce::String& targetId)> onTargetAssigned);
    ~ModulationModel() override;

    /** Guards the model (assignments, LFO points and phases) and every read or write of the state
        tree made by the modulation and state functions, against a host that calls the state
        functions on its own thread while the timer and editor run on the message thread.
        Recursive; the audio thread never takes it. Lock order: see BandControl::getLock (the
        control lock, this one, the parameter state's, the engine's memory lock). Nothing holding
        the parameter state's lock waits for this one: the tree listener takes it only for changes
        under "GRANDMOD", which the parameter state never makes. */
    juce::CriticalSection& getLock() const noexcept { return lock; }

    //==============================================================================
    void addAssignment (int source, const juce::String& targetId, float depth);
    void removeAssignment (int index);
    void setAssignmentTarget (int index, const juce::String& targetId);
    void setAssignmentSource (int index, int source);
    void setAssignmentDepth (int index, float depth);
    /** Sets several depths (index, depth) and saves the tree once, without undo. */
    void setAssignmentDepths (std::span<const std::pair<int, float>> depths);
    void setAssignmentAux (int index, int auxSource, float amount);

    float getModSourceValue (int source) const;
    float getModSourceDisplayValue (int source) const;
    float getEffectiveDepth (const ModAssignment& assignment) const;
    float getModulationFor (const juce::String& targetId) const;
    /** A band parameter's value moved by its modulation, within the parameter's range. */
    float applyBandModulation (int band, const juce::String& suffix, float value) const;
    bool hasAssignments() const;
    bool hasActiveAssignment() const;
    /** A copy of the assignment list, for readers outside the message thread's own calls. */
    std::vector<ModAssignment> getAssignments() const;

    void setLfoWave (int lfo, int wave);
    void setLfoRate (int lfo, float hz);
    void setLfoSync (int lfo, int sync);
    void setLfoSyncFeel (int lfo, int feel);
    void setLfoTable (int lfo, std::span<const float> values);
    void setLfoPoints (int lfo, const juce::String& text);
    juce::String getLfoPoints (int lfo) const;
    /** One edit of a custom curve with a single save: the table's values, the wave switched to
        Custom and the points text it was sampled from. */
    void setLfoCurve (int lfo, std::span<const float> values, const juce::String& pointsText);
    void setEnvAttack (int follower, float seconds);
    void setEnvRelease (int follower, float seconds);
    void setEnvMode (int follower, int mode);
    void setEnvSidechain (int follower, bool on);
    void resetModulation();

    /** A Grand LFO's settings and output (index clamped to 0..4). Its atomics are what the editor
        and the control tick share; settings change through the setters above. */
    GrandLFO& grandLfo (int lfo) noexcept { return lfos[(size_t) std::clamp (lfo, 0, numGrandLfos - 1)]; }
    const GrandLFO& grandLfo (int lfo) const noexcept { return lfos[(size_t) std::clamp (lfo, 0, numGrandLfos - 1)]; }
    /** An envelope follower's settings and level (index clamped to 0..2). */
    EnvFollower& follower (int index) noexcept { return followers[(size_t) std::clamp (index, 0, numEnvFollowers - 1)]; }
    const EnvFollower& follower (int index) const noexcept
    {
        return followers[(size_t) std::clamp (index, 0, numEnvFollowers - 1)];
    }

    //==============================================================================
    // The "GRANDMOD" state tree.
    void saveModState (juce::UndoManager* undo);
    void loadModState();
    /** Moves the tree listener onto the current state tree when a state or preset load replaced it. */
    void watchStateTree();

    //==============================================================================
    // The sources, advanced by the control tick.
    /** Transport-start reset, then the five Grand LFOs at the host's tempo. Returns true when the
        transport has just started, so the owner resets what else follows it. */
    bool advanceGrandLfos (const ModTick& tick, double bpm);
    /** The output gain (dB) and mix offsets from the assignments. */
    void updateMasterModulation();
    /** Effective attack and release and the active flag of each envelope follower; with the
        editor open every follower runs, for its meter. */
    void updateEnvelopeFollowers (bool editorOpen);

    /** The audio thread's side: each active follower measures the block, from the sidechain when
        it asks for one and one is there. A missing right channel reads the left. */
    void measureFollowers (const float* mainLeft, const float* mainRight, const float* sideLeft, const float* sideRight,
                           int numSamples, double sampleRate) noexcept;

    /** Read by the audio thread. */
    float getOutGainModDb() const noexcept { return outGainModDb.load(); }
    float getMixMod() const noexcept { return mixMod.load(); }

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    /** A change made through the tree by anybody but saveModState (undo, redo, an editor writing
        the tree) is taken into the model at once. */
    void reloadUnlessWriting();
    void kernelStale();
    /** Writes one LFO's or follower's settings under the lock and saves them without undo:
        source settings never enter the undo history. */
    template <typename Record, size_t N, typename Write>
    void editSource (std::array<Record, N>& records, int index, Write&& write);

    juce::AudioProcessorValueTreeState& parameters;
    juce::UndoManager& undoManager;
    const std::function<void()> onKernelStale;
    const std::function<void (const juce::String&)> onTargetAssigned;
    mutable juce::CriticalSection lock;
    std::array<std::atomic<float>*, numMacros> macroValues {};
    std::vector<ModAssignment> assignments;
    std::array<GrandLFO, numGrandLfos> lfos;
    std::array<EnvFollower, numEnvFollowers> followers;
    std::atomic<float> outGainModDb { 0.0f };
    std::atomic<float> mixMod { 0.0f };
    bool wasPlaying = false;
    bool modStateWriting = false;
    juce::ValueTree watchedState;

    JUCE_DECLARE_NON_COPYABLE (ModulationModel)
};
} // namespace vesk
