/*
 * Implements the rules for which sources may drive which targets, the edits to the assignment list
 * and to the LFO and follower settings, and the per-tick computation of modulation values. Each
 * edit takes the recursive lock, changes the in-memory model, then writes the "GRANDMOD" tree
 * through saveModState, passing the undo manager only for changes to which assignments exist,
 * their target or source, or their aux source. getModulationFor sums each active assignment's
 * source value times its effective depth, and that depth may itself read an aux source's value.
 * The control tick advances the LFOs and stores follower settings and master offsets as atomics,
 * which the audio thread's measureFollowers and the getters read without the lock.
 */
#include "processor/ModulationModel.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cstring>

namespace vesk
{
namespace
{
// A band target is valid only when it equals bandParamId for its band and one of these suffixes.
constexpr const char* bandTargetSuffixes[] = { "freq", "gain", "q", "time", "fb", "aux1", "aux2", "lfoRate", "lfoDepth" };

// Maps a bipolar output onto 0..1: -1, 0 and 1 become 0, 0.5 and 1.
float lfoUnipolar (const GrandLFO& lfo) noexcept
{
    return lfo.output.load() * 0.5f + 0.5f;
}
} // namespace

//==============================================================================
int modTargetNumber (const juce::String& target, const char* prefix)
{
    // The prefix match is case-sensitive, so "Grate3" gives -1.
    if (! target.startsWith (prefix))
        return -1;
    const auto digits = target.substring ((int) std::strlen (prefix));
    // The digits must follow the prefix directly and number at most three, which keeps getIntValue
    // far from overflow: "grate3" gives 3, while "grate", "grate3x" and "grate1234" give -1.
    if (digits.isEmpty() || digits.length() > 3 || ! digits.containsOnly ("0123456789"))
        return -1;
    return digits.getIntValue();
}

int envFollowerIndexOf (const juce::String& target)
{
    // Attack is tried first; "envatk2" and "envrel2" both give follower 2.
    const int attack = modTargetNumber (target, "envatk");
    return attack >= 0 ? attack : modTargetNumber (target, "envrel");
}

bool isModTarget (const juce::String& target)
{
    if (target == GlobalParameterIds::outGain || target == GlobalParameterIds::mix)
        return true;
    // Macros are numbered from 1, while LFO rates and followers are numbered from 0.
    if (const int n = modTargetNumber (target, "macro"); n >= 1 && n <= numMacros)
        return true;
    if (const int n = modTargetNumber (target, "grate"); n >= 0 && n < numGrandLfos)
        return true;
    if (const int n = envFollowerIndexOf (target); n >= 0 && n < numEnvFollowers)
        return true;

    // The band number comes from the text before the first underscore, e.g. "b3" in "b3_gain"; the
    // whole id must then still equal one of the ids bandParamId builds for that band.
    const int band = modTargetNumber (target.upToFirstOccurrenceOf ("_", false, false), "b");
    if (band < 0 || band >= numBands)
        return false;
    for (auto* suffix : bandTargetSuffixes)
        if (target == bandParamId (band, suffix))
            return true;
    return false;
}

bool isSourceAllowed (int source, const juce::String& target)
{
    // A macro's value already sums the LFO assignments aimed at it (see getModSourceValue), so
    // only LFOs may drive a macro target.
    if (target.startsWith ("macro") && ! isLfoSource (source))
        return false;
    const int follower = envFollowerIndexOf (target);
    // Follower N's source index is firstFollowerSource + N; that follower may not drive its own
    // attack or release.
    return ! (follower >= 0 && source == firstFollowerSource + follower);
}

bool isAuxAllowed (const ModAssignment& a, int auxSource)
{
    // Each rule rejects an aux source that reads back the value this assignment changes, e.g. for
    // target "macro2" the aux firstMacroSource + 1.
    if (auxSource == a.source)
        return false;
    if (const int n = modTargetNumber (a.target, "macro"); n >= 0 && auxSource == firstMacroSource + n - 1)
        return false;
    if (const int n = modTargetNumber (a.target, "grate"); n >= 0 && auxSource == n)
        return false;
    if (const int n = envFollowerIndexOf (a.target); n >= 0 && auxSource == firstFollowerSource + n)
        return false;
    return true;
}

//==============================================================================
ModulationModel::ModulationModel (juce::AudioProcessorValueTreeState& parametersToUse, juce::UndoManager& undoManagerToUse,
                                  std::function<void()> kernelStaleCallback,
                                  std::function<void (const juce::String&)> targetAssignedCallback)
    : parameters (parametersToUse), undoManager (undoManagerToUse), onKernelStale (std::move (kernelStaleCallback)),
      onTargetAssigned (std::move (targetAssignedCallback))
{
    // Keeps the raw parameter value pointers of "macro1".."macroN", indexed from 0, so macro
    // values are read without a parameter lookup.
    for (int i = 0; i < numMacros; ++i)
        macroValues[(size_t) i] = parameters.getRawParameterValue ("macro" + juce::String (i + 1));
}

ModulationModel::~ModulationModel()
{
    const juce::ScopedLock sl (lock);
    // Detaches from whichever tree watchStateTree last attached the listener to.
    watchedState.removeListener (this);
}

void ModulationModel::kernelStale()
{
    // The callback is optional; without one a stale kernel is simply not reported.
    if (onKernelStale != nullptr)
        onKernelStale();
}

float ModulationModel::getModSourceValue (int source) const
{
    const juce::ScopedLock sl (lock);
    // LFOs report their output mapped to 0..1.
    if (isLfoSource (source))
        return lfoUnipolar (lfos[(size_t) source]);
    if (isMacroSource (source))
    {
        const int macro = source - firstMacroSource;
        const auto target = "macro" + juce::String (macro + 1);
        // A macro's value is its parameter plus each LFO assignment on it times raw depth,
        // clamped: a macro at 0.4 with an LFO at 0.75 and depth 0.5 gives 0.775. Using a.depth
        // rather than getEffectiveDepth keeps this from calling back into getEffectiveDepth, which
        // calls this function for aux sources.
        float value = macroValues[(size_t) macro]->load();
        for (const auto& a : assignments)
            if (isLfoSource (a.source) && a.depth != 0.0f && a.target == target)
                value += lfoUnipolar (lfos[(size_t) a.source]) * a.depth;
        return std::clamp (value, 0.0f, 1.0f);
    }
    if (isFollowerSource (source))
        return followers[(size_t) (source - firstFollowerSource)].level.load();
    return 0.0f;
}

float ModulationModel::getModSourceDisplayValue (int source) const
{
    const juce::ScopedLock sl (lock);
    // Unlike getModSourceValue, an LFO shows its bipolar output here.
    if (isLfoSource (source))
        return lfos[(size_t) source].output.load();
    if (isMacroSource (source))
    {
        const int macro = source - firstMacroSource;
        const auto target = "macro" + juce::String (macro + 1);
        // The displayed macro skips inactive assignments and applies each one's effective depth,
        // so aux modulation shows on the macro's meter.
        float value = macroValues[(size_t) macro]->load();
        for (const auto& a : assignments)
            if (isLfoSource (a.source) && isActive (a) && a.target == target)
                value += lfoUnipolar (lfos[(size_t) a.source]) * getEffectiveDepth (a);
        return std::clamp (value, 0.0f, 1.0f);
    }
    if (isFollowerSource (source))
        return followers[(size_t) (source - firstFollowerSource)].level.load();
    return 0.0f;
}

float ModulationModel::getEffectiveDepth (const ModAssignment& a) const
{
    // Without a valid, allowed aux source and a nonzero amount, the depth is used as stored.
    if (! isModSource (a.auxSource) || a.auxAmount == 0.0f || ! isAuxAllowed (a, a.auxSource))
        return a.depth;
    // Example: depth 0.3, aux amount 0.5 and aux value 0.8 give 0.3 + 0.4 = 0.7; the result stays
    // within -1..1.
    return std::clamp (a.depth + a.auxAmount * getModSourceValue (a.auxSource), -1.0f, 1.0f);
}

float ModulationModel::getModulationFor (const juce::String& targetId) const
{
    const juce::ScopedLock sl (lock);
    float sum = 0.0f;
    for (const auto& a : assignments)
    {
        if (! isActive (a) || a.target != targetId)
            continue;
        // LFOs contribute 0..1; macros and followers come through getModSourceDisplayValue. The
        // sum is not clamped here; each caller clamps it to its own range.
        const float value = isLfoSource (a.source) ? lfoUnipolar (lfos[(size_t) a.source]) : getModSourceDisplayValue (a.source);
        sum += value * getEffectiveDepth (a);
    }
    return sum;
}

float ModulationModel::applyBandModulation (int band, const juce::String& suffix, float value) const
{
    // Returns the value untouched, without looking up the parameter, while there is nothing to
    // apply.
    if (! hasAssignments())
        return value;
    const auto id = bandParamId (band, suffix);
    const float sum = getModulationFor (id);
    if (sum == 0.0f)
        return value;
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr)
        return value;
    const auto& range = parameter->getNormalisableRange();
    // Modulation works in normalised units: a value at 0.6 of its range with a sum of 0.5 reaches
    // 1.1, clamped to the range's top.
    const float normalised = range.convertTo0to1 (range.snapToLegalValue (value));
    return range.snapToLegalValue (range.convertFrom0to1 (std::clamp (normalised + sum, 0.0f, 1.0f)));
}

bool ModulationModel::hasAssignments() const
{
    const juce::ScopedLock sl (lock);
    return ! assignments.empty();
}

bool ModulationModel::hasActiveAssignment() const
{
    const juce::ScopedLock sl (lock);
    return std::any_of (assignments.begin(), assignments.end(), [] (const auto& a) { return isActive (a); });
}

std::vector<ModAssignment> ModulationModel::getAssignments() const
{
    const juce::ScopedLock sl (lock);
    return assignments;
}

//==============================================================================
void ModulationModel::addAssignment (int source, const juce::String& targetId, float depth)
{
    // Out-of-range sources and depths are clamped, not refused.
    source = std::clamp (source, 0, numModSources - 1);
    depth = std::clamp (depth, -1.0f, 1.0f);
    {
        const juce::ScopedLock sl (lock);
        if (! isSourceAllowed (source, targetId))
            return;
        // A pair that exists keeps the depth the user tuned: assigning it again, by a second drop,
        // a multi-band assign or the matrix's add menu, adds nothing.
        for (const auto& a : assignments)
            if (a.source == source && a.target == targetId)
                return;
        // A new assignment starts without an aux source (-1, amount 0).
        assignments.push_back ({ source, targetId, depth, -1, 0.0f });
        // Saved with undo, so the assignment can be undone; modStateWriting keeps the tree
        // listener from reloading during this write.
        saveModState (&undoManager);
        kernelStale();
    }
    // Outside the lock: writing a parameter notifies the host.
    if (onTargetAssigned != nullptr)
        onTargetAssigned (targetId);
}

void ModulationModel::removeAssignment (int index)
{
    const juce::ScopedLock sl (lock);
    // Erasing shifts every later assignment down one index.
    if (index < 0 || index >= (int) assignments.size())
        return;
    assignments.erase (assignments.begin() + index);
    saveModState (&undoManager);
    kernelStale();
}

void ModulationModel::setAssignmentTarget (int index, const juce::String& targetId)
{
    {
        const juce::ScopedLock sl (lock);
        // An empty or unchanged target returns without saving or notifying.
        if (index < 0 || index >= (int) assignments.size() || targetId.isEmpty()
            || assignments[(size_t) index].target == targetId)
            return;
        auto& a = assignments[(size_t) index];
        a.target = targetId;
        // A source the new target refuses is replaced by source 0, an LFO index.
        if (! isSourceAllowed (a.source, targetId))
            a.source = 0;
        // The aux check runs after the target changes because isAuxAllowed depends on the target.
        if (a.auxSource >= 0 && ! isAuxAllowed (a, a.auxSource))
        {
            a.auxSource = -1;
            a.auxAmount = 0.0f;
        }
        saveModState (&undoManager);
        kernelStale();
    }
    if (onTargetAssigned != nullptr)
        onTargetAssigned (targetId);
}

void ModulationModel::setAssignmentSource (int index, int source)
{
    const juce::ScopedLock sl (lock);
    if (index < 0 || index >= (int) assignments.size())
        return;
    // The source is clamped first; a source the target refuses leaves the assignment as it was.
    source = std::clamp (source, 0, numModSources - 1);
    auto& a = assignments[(size_t) index];
    if (! isSourceAllowed (source, a.target))
        return;
    a.source = source;
    // An aux source equal to the new source would break isAuxAllowed's first rule, so it is
    // dropped.
    if (a.auxSource == source)
    {
        a.auxSource = -1;
        a.auxAmount = 0.0f;
    }
    saveModState (&undoManager);
}

void ModulationModel::setAssignmentDepth (int index, float depth)
{
    // A one-element array passed as a span, so a single depth takes the same path as a batch.
    const std::pair<int, float> one[] { { index, depth } };
    setAssignmentDepths (one);
}

void ModulationModel::setAssignmentDepths (std::span<const std::pair<int, float>> depths)
{
    const juce::ScopedLock sl (lock);
    bool changed = false;
    for (const auto& [index, depth] : depths)
    {
        // Invalid indices are skipped one by one; the rest of the batch still applies.
        if (index < 0 || index >= (int) assignments.size())
            continue;
        assignments[(size_t) index].depth = std::clamp (depth, -1.0f, 1.0f);
        changed = true;
    }
    // One save for the lot: a ring drag over many bands moves them all on every mouse event.
    if (changed)
        saveModState (nullptr);
}

void ModulationModel::setAssignmentAux (int index, int auxSource, float amount)
{
    const juce::ScopedLock sl (lock);
    if (index < 0 || index >= (int) assignments.size())
        return;
    auto& a = assignments[(size_t) index];
    // An invalid aux source such as -1 clears the aux; a valid one that isAuxAllowed refuses
    // changes nothing.
    if (! isModSource (auxSource))
        auxSource = -1;
    else if (! isAuxAllowed (a, auxSource))
        return;
    const bool sourceChanged = auxSource != a.auxSource;
    a.auxSource = auxSource;
    a.auxAmount = std::clamp (amount, -1.0f, 1.0f);
    // Only a change of aux source enters the undo history; amount tweaks with the same source are
    // saved without undo.
    saveModState (sourceChanged ? &undoManager : nullptr);
}

//==============================================================================
template <typename Record, size_t N, typename Write>
void ModulationModel::editSource (std::array<Record, N>& records, int index, Write&& write)
{
    // N is the array's size, so the same check serves LFOs and followers.
    if (index < 0 || index >= (int) N)
        return;
    {
        const juce::ScopedLock sl (lock);
        write (records[(size_t) index]);
    }
    // Runs after the scoped lock is released; saveModState takes the lock itself.
    saveModState (nullptr);
}

void ModulationModel::setLfoWave (int lfo, int wave)
{
    // Clamped to the waves from sine (0) up to custom.
    editSource (lfos, lfo, [wave] (GrandLFO& l) { l.wave.store (std::clamp (wave, 0, (int) LfoWave::custom)); });
}

void ModulationModel::setLfoRate (int lfo, float hz)
{
    editSource (lfos, lfo, [hz] (GrandLFO& l) { l.rate.store ((float) lfoRateLimitsHz.clamp (hz)); });
}

void ModulationModel::setLfoSync (int lfo, int sync)
{
    // Same range loadModState applies to a stored sync value.
    editSource (lfos, lfo, [sync] (GrandLFO& l) { l.sync.store (std::clamp (sync, 0, (int) syncBeatsPerCycle.size())); });
}

void ModulationModel::setLfoSyncFeel (int lfo, int feel)
{
    editSource (lfos, lfo, [feel] (GrandLFO& l) { l.feel.store (std::clamp (feel, 0, 2)); });
}

namespace
{
void storeTable (GrandLFO& lfo, std::span<const float> values)
{
    // Copies as many values as both spans hold; extra values are ignored, and a short span leaves
    // the rest of the table unchanged.
    for (size_t i = 0; i < std::min (values.size(), lfo.table.size()); ++i)
        lfo.table[i].store (std::clamp (values[i], 0.0f, 1.0f));
}
} // namespace

void ModulationModel::setLfoTable (int lfo, std::span<const float> values)
{
    editSource (lfos, lfo, [values] (GrandLFO& l) { storeTable (l, values); });
}

void ModulationModel::setLfoCurve (int lfo, std::span<const float> values, const juce::String& pointsText)
{
    // A curve drag edits on every mouse event; one save instead of three keeps it light.
    editSource (lfos, lfo,
                [values, &pointsText] (GrandLFO& l)
                {
        storeTable (l, values);
        l.wave.store (LfoWave::custom);
        l.points = pointsText;
    });
}

void ModulationModel::setLfoPoints (int lfo, const juce::String& text)
{
    editSource (lfos, lfo, [&text] (GrandLFO& l) { l.points = text; });
}

juce::String ModulationModel::getLfoPoints (int lfo) const
{
    // Checked before locking; returns a copy taken under the lock.
    if (lfo < 0 || lfo >= numGrandLfos)
        return {};
    const juce::ScopedLock sl (lock);
    return lfos[(size_t) lfo].points;
}

void ModulationModel::setEnvAttack (int follower, float seconds)
{
    editSource (followers, follower,
                [seconds] (EnvFollower& f) { f.attack.store ((float) attackLimitsSeconds.clamp (seconds)); });
}

void ModulationModel::setEnvRelease (int follower, float seconds)
{
    editSource (followers, follower,
                [seconds] (EnvFollower& f) { f.release.store ((float) releaseLimitsSeconds.clamp (seconds)); });
}

void ModulationModel::setEnvMode (int follower, int mode)
{
    editSource (followers, follower, [mode] (EnvFollower& f) { f.mode.store (std::clamp (mode, 0, 1)); });
}

void ModulationModel::setEnvSidechain (int follower, bool on)
{
    editSource (followers, follower, [on] (EnvFollower& f) { f.sidechain.store (on); });
}

void ModulationModel::resetModulation()
{
    const juce::ScopedLock sl (lock);
    assignments.clear();
    for (auto& lfo : lfos)
    {
        // Each LFO returns to a sine at 0.25 with no sync, no points text, phase 0 and the default
        // custom table.
        lfo.wave.store (LfoWave::sine);
        lfo.rate.store (0.25f);
        lfo.sync.store (0);
        lfo.points = {};
        lfo.phase = 0.0;
        lfo.output.store (0.0f);
        for (int i = 0; i < customWaveSize; ++i)
            lfo.table[(size_t) i].store (defaultWaveValue (i));
    }
    // Saved without undo, so a reset cannot be undone from the history.
    saveModState (nullptr);
    // A kernel designed with the old assignments must not outlive them.
    kernelStale();
}

//==============================================================================
namespace
{
template <size_t N>
std::array<juce::String, N> numberedIds (const char* prefix)
{
    std::array<juce::String, N> ids;
    for (size_t i = 0; i < N; ++i)
        ids[i] = prefix + juce::String ((int) i);
    return ids;
}
} // namespace

bool ModulationModel::advanceGrandLfos (const ModTick& tick, double bpm)
{
    // Built once; rateIds[j] is "grateJ", the target that modulates LFO j's rate.
    static const auto rateIds = numberedIds<numGrandLfos> ("grate");
    const juce::ScopedLock sl (lock);

    // Only a stopped-to-playing transition restarts every LFO at phase 0.
    const bool started = tick.playing && ! wasPlaying;
    if (started)
        for (auto& lfo : lfos)
            lfo.phase = 0.0;
    wasPlaying = tick.playing;

    for (size_t j = 0; j < lfos.size(); ++j)
    {
        auto& lfo = lfos[j];
        const bool rateModulated = std::any_of (assignments.begin(), assignments.end(),
                                                [&] (const auto& a) { return isActive (a) && a.target == rateIds[j]; });
        // The summed rate modulation is clamped to -1..1 before grandLfoRate uses it.
        const double m = rateModulated ? std::clamp ((double) getModulationFor (rateIds[j]), -1.0, 1.0) : 0.0;
        const double rate = grandLfoRate (lfo.rate.load(), lfo.sync.load(), lfo.feel.load(), bpm, rateModulated, m);
        // A modulated rate has no fixed place on the host's timeline, so it runs free.
        lfo.phase = nextLfoPhase (lfo.phase, rate, tick, ! rateModulated);
        // The output is stored as an atomic so the editor and the source readers see the newest
        // value.
        lfo.output.store (lfoWaveValue (lfo.wave.load(), lfo.phase, &lfo.table));
    }
    return started;
}

void ModulationModel::updateMasterModulation()
{
    if (! hasAssignments())
    {
        // With no assignments both offsets are zeroed, so no stale offset remains.
        outGainModDb.store (0.0f);
        mixMod.store (0.0f);
        return;
    }
    // 24 dB per unit of summed modulation, limited to ±18 dB: a sum of 0.5 gives 12 dB, a sum of 1
    // gives 18 dB.
    outGainModDb.store (std::clamp (24.0f * getModulationFor (GlobalParameterIds::outGain), -18.0f, 18.0f));
    // The audio thread adds this to the mix fraction and clamps the sum.
    mixMod.store (getModulationFor (GlobalParameterIds::mix));
}

void ModulationModel::updateEnvelopeFollowers (bool editorOpen)
{
    static const auto attackIds = numberedIds<numEnvFollowers> ("envatk");
    static const auto releaseIds = numberedIds<numEnvFollowers> ("envrel");
    const juce::ScopedLock sl (lock);
    const bool anyAssignment = ! assignments.empty();

    for (size_t i = 0; i < followers.size(); ++i)
    {
        auto& f = followers[i];
        double attack = f.attack.load(), release = f.release.load();
        if (anyAssignment)
        {
            // Only a nonzero sum sweeps the time, which logSweep keeps between the follower
            // limits.
            if (const double m = getModulationFor (attackIds[i]); m != 0.0)
                attack = logSweep (attack, m, attackLimitsSeconds.lo, attackLimitsSeconds.hi);
            if (const double m = getModulationFor (releaseIds[i]); m != 0.0)
                release = logSweep (release, m, releaseLimitsSeconds.lo, releaseLimitsSeconds.hi);
        }
        // The effective times are what measureFollowers reads on the audio thread.
        f.effectiveAttack.store ((float) attackLimitsSeconds.clamp (attack));
        f.effectiveRelease.store ((float) releaseLimitsSeconds.clamp (release));

        const int source = firstFollowerSource + (int) i;
        // A follower counts as used when it drives an assignment with nonzero depth or serves as
        // an aux source with a nonzero amount.
        const bool used = std::any_of (assignments.begin(), assignments.end(),
                                       [source] (const auto& a) {
            return (a.source == source && a.depth != 0.0f) || (a.auxSource == source && a.auxAmount != 0.0f);
        });
        // With the editor open every follower runs so its meter moves.
        f.active.store (editorOpen || used);
    }
}

void ModulationModel::measureFollowers (const float* mainLeft, const float* mainRight, const float* sideLeft,
                                        const float* sideRight, int numSamples, double sampleRate) noexcept
{
    for (auto& f : followers)
    {
        if (! f.active.load())
        {
            // An inactive follower stores the detector's idle level instead of measuring.
            f.level.store (f.detector.idle());
            continue;
        }
        // The sidechain is read only when the follower asks for it and a sidechain buffer was
        // passed; otherwise the main input is used.
        const bool fromSide = f.sidechain.load() && sideLeft != nullptr;
        const float* a = fromSide ? sideLeft : mainLeft;
        const float* b = fromSide ? sideRight : mainRight;
        if (a == nullptr)
        {
            // No input at all gives the idle level.
            f.level.store (f.detector.idle());
            continue;
        }
        // A missing right channel reads the left one again.
        f.level.store (f.detector.process (a, b != nullptr ? b : a, numSamples, (float) sampleRate, f.effectiveAttack.load(),
                                           f.effectiveRelease.load(), f.mode.load()));
    }
}
} // namespace vesk
