#include "processor/ModulationModel.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cstring>

namespace vesk
{
namespace
{
constexpr const char* bandTargetSuffixes[] = { "freq", "gain", "q", "time", "fb", "aux1", "aux2", "lfoRate", "lfoDepth" };

/** Band slot of a band id ending in "_freq" or "_time", whose modulation the FIR engine cannot
    follow; -1 for any other target. */
int smoothRuleBand (const juce::String& target)
{
    if (! (target.endsWith ("_freq") || target.endsWith ("_time")) || ! target.startsWithChar ('b'))
        return -1;
    const auto number = target.substring (1).upToFirstOccurrenceOf ("_", false, false);
    if (number.isEmpty() || ! number.containsOnly ("0123456789"))
        return -1;
    const int band = number.getIntValue();
    return band < numBands ? band : -1;
}

float lfoUnipolar (const GrandLFO& lfo) noexcept
{
    return lfo.output.load() * 0.5f + 0.5f;
}
} // namespace

//==============================================================================
int modTargetNumber (const juce::String& target, const char* prefix)
{
    if (! target.startsWith (prefix))
        return -1;
    const auto digits = target.substring ((int) std::strlen (prefix));
    if (digits.isEmpty() || digits.length() > 3 || ! digits.containsOnly ("0123456789"))
        return -1;
    return digits.getIntValue();
}

int envFollowerIndexOf (const juce::String& target)
{
    const int attack = modTargetNumber (target, "envatk");
    return attack >= 0 ? attack : modTargetNumber (target, "envrel");
}

bool isModTarget (const juce::String& target)
{
    if (target == GlobalParameterIds::outGain || target == GlobalParameterIds::mix)
        return true;
    if (const int n = modTargetNumber (target, "macro"); n >= 1 && n <= numMacros)
        return true;
    if (const int n = modTargetNumber (target, "grate"); n >= 0 && n < numGrandLfos)
        return true;
    if (const int n = envFollowerIndexOf (target); n >= 0 && n < numEnvFollowers)
        return true;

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
    if (target.startsWith ("macro") && ! isLfoSource (source))
        return false;
    const int follower = envFollowerIndexOf (target);
    return ! (follower >= 0 && source == firstFollowerSource + follower);
}

bool isAuxAllowed (const ModAssignment& a, int auxSource)
{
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
float VeskEQProcessor::getModSourceValue (int source) const
{
    const juce::ScopedLock sl (modelLock);
    if (isLfoSource (source))
        return lfoUnipolar (lfos[(size_t) source]);
    if (isMacroSource (source))
    {
        const int macro = source - firstMacroSource;
        const auto target = "macro" + juce::String (macro + 1);
        float value = macroValues[(size_t) macro]->load();
        for (const auto& a : assignments)
            if (isLfoSource (a.source) && a.depth != 0.0f && a.target == target)
                value += lfoUnipolar (lfos[(size_t) a.source]) * a.depth;
        return std::clamp (value, 0.0f, 1.0f);
    }
    if (isFollowerSource (source))
        return envFollowers[(size_t) (source - firstFollowerSource)].level.load();
    return 0.0f;
}

float VeskEQProcessor::getModSourceDisplayValue (int source) const
{
    const juce::ScopedLock sl (modelLock);
    if (isLfoSource (source))
        return lfos[(size_t) source].output.load();
    if (isMacroSource (source))
    {
        const int macro = source - firstMacroSource;
        const auto target = "macro" + juce::String (macro + 1);
        float value = macroValues[(size_t) macro]->load();
        for (const auto& a : assignments)
            if (isLfoSource (a.source) && isActive (a) && a.target == target)
                value += lfoUnipolar (lfos[(size_t) a.source]) * getEffectiveDepth (a);
        return std::clamp (value, 0.0f, 1.0f);
    }
    if (isFollowerSource (source))
        return envFollowers[(size_t) (source - firstFollowerSource)].level.load();
    return 0.0f;
}

float VeskEQProcessor::getEffectiveDepth (const ModAssignment& a) const
{
    if (! isModSource (a.auxSource) || a.auxAmount == 0.0f || ! isAuxAllowed (a, a.auxSource))
        return a.depth;
    return std::clamp (a.depth + a.auxAmount * getModSourceValue (a.auxSource), -1.0f, 1.0f);
}

float VeskEQProcessor::getModulationFor (const juce::String& targetId) const
{
    const juce::ScopedLock sl (modelLock);
    float sum = 0.0f;
    for (const auto& a : assignments)
    {
        if (! isActive (a) || a.target != targetId)
            continue;
        const float value = isLfoSource (a.source) ? lfoUnipolar (lfos[(size_t) a.source]) : getModSourceDisplayValue (a.source);
        sum += value * getEffectiveDepth (a);
    }
    return sum;
}

float VeskEQProcessor::applyBandModulation (int band, const juce::String& suffix, float value) const
{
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
    const float normalised = range.convertTo0to1 (range.snapToLegalValue (value));
    return range.snapToLegalValue (range.convertFrom0to1 (std::clamp (normalised + sum, 0.0f, 1.0f)));
}

bool VeskEQProcessor::hasAssignments() const
{
    const juce::ScopedLock sl (modelLock);
    return ! assignments.empty();
}

bool VeskEQProcessor::hasActiveAssignment() const
{
    const juce::ScopedLock sl (modelLock);
    return std::any_of (assignments.begin(), assignments.end(), [] (const auto& a) { return isActive (a); });
}

std::vector<ModAssignment> VeskEQProcessor::getAssignments() const
{
    const juce::ScopedLock sl (modelLock);
    return assignments;
}

//==============================================================================
namespace
{
/** Switches a Time-mode band whose frequency or time becomes a modulation target to the smooth
    engine, which follows a moving band where a FIR kernel cannot. */
void applySmoothRule (VeskEQProcessor& processor, const juce::String& target)
{
    using Slot = BandParameterIds::Slot;
    const int band = smoothRuleBand (target);
    if (band < 0 || processor.getBandParam (band, Slot::veskMode) >= 0.5f
        || processor.getBandParam (band, Slot::smoothVesk) >= 0.5f)
        return;
    processor.switchSmoothVeskOn (band);
}
} // namespace

void VeskEQProcessor::addAssignment (int source, const juce::String& targetId, float depth)
{
    source = std::clamp (source, 0, numModSources - 1);
    depth = std::clamp (depth, -1.0f, 1.0f);
    {
        const juce::ScopedLock sl (modelLock);
        if (! isSourceAllowed (source, targetId))
            return;
        // A pair that exists keeps the depth the user tuned: assigning it again, by a second drop,
        // a multi-band assign or the matrix's add menu, adds nothing.
        for (const auto& a : assignments)
            if (a.source == source && a.target == targetId)
                return;
        assignments.push_back ({ source, targetId, depth, -1, 0.0f });
        saveModState (&undoManager);
        needsRebuild.store (true);
    }
    // Outside the lock: writing a parameter notifies the host.
    applySmoothRule (*this, targetId);
}

void VeskEQProcessor::removeAssignment (int index)
{
    const juce::ScopedLock sl (modelLock);
    if (index < 0 || index >= (int) assignments.size())
        return;
    assignments.erase (assignments.begin() + index);
    saveModState (&undoManager);
    needsRebuild.store (true);
}

void VeskEQProcessor::setAssignmentTarget (int index, const juce::String& targetId)
{
    {
        const juce::ScopedLock sl (modelLock);
        if (index < 0 || index >= (int) assignments.size() || targetId.isEmpty()
            || assignments[(size_t) index].target == targetId)
            return;
        auto& a = assignments[(size_t) index];
        a.target = targetId;
        if (! isSourceAllowed (a.source, targetId))
            a.source = 0;
        if (a.auxSource >= 0 && ! isAuxAllowed (a, a.auxSource))
        {
            a.auxSource = -1;
            a.auxAmount = 0.0f;
        }
        saveModState (&undoManager);
        needsRebuild.store (true);
    }
    applySmoothRule (*this, targetId);
}

void VeskEQProcessor::setAssignmentSource (int index, int source)
{
    const juce::ScopedLock sl (modelLock);
    if (index < 0 || index >= (int) assignments.size())
        return;
    source = std::clamp (source, 0, numModSources - 1);
    auto& a = assignments[(size_t) index];
    if (! isSourceAllowed (source, a.target))
        return;
    a.source = source;
    if (a.auxSource == source)
    {
        a.auxSource = -1;
        a.auxAmount = 0.0f;
    }
    saveModState (&undoManager);
}

void VeskEQProcessor::setAssignmentDepth (int index, float depth)
{
    const std::pair<int, float> one[] { { index, depth } };
    setAssignmentDepths (one);
}

void VeskEQProcessor::setAssignmentDepths (std::span<const std::pair<int, float>> depths)
{
    const juce::ScopedLock sl (modelLock);
    bool changed = false;
    for (const auto& [index, depth] : depths)
    {
        if (index < 0 || index >= (int) assignments.size())
            continue;
        assignments[(size_t) index].depth = std::clamp (depth, -1.0f, 1.0f);
        changed = true;
    }
    // One save for the lot: a ring drag over many bands moves them all on every mouse event.
    if (changed)
        saveModState (nullptr);
}

void VeskEQProcessor::setAssignmentAux (int index, int auxSource, float amount)
{
    const juce::ScopedLock sl (modelLock);
    if (index < 0 || index >= (int) assignments.size())
        return;
    auto& a = assignments[(size_t) index];
    if (! isModSource (auxSource))
        auxSource = -1;
    else if (! isAuxAllowed (a, auxSource))
        return;
    const bool sourceChanged = auxSource != a.auxSource;
    a.auxSource = auxSource;
    a.auxAmount = std::clamp (amount, -1.0f, 1.0f);
    saveModState (sourceChanged ? &undoManager : nullptr);
}

//==============================================================================
namespace
{
/** Writes one LFO's or follower's settings (ignoring an index out of range) and saves them
    without undo: source settings never enter the undo history. */
template <typename Record, size_t N, typename Write>
void editSource (VeskEQProcessor& processor, std::array<Record, N>& records, int index, Write&& write)
{
    if (index < 0 || index >= (int) N)
        return;
    {
        const juce::ScopedLock sl (processor.modelLock);
        write (records[(size_t) index]);
    }
    processor.saveModState (nullptr);
}
} // namespace

void VeskEQProcessor::setLfoWave (int lfo, int wave)
{
    editSource (*this, lfos, lfo, [wave] (GrandLFO& l) { l.wave.store (std::clamp (wave, 0, (int) LfoWave::custom)); });
}

void VeskEQProcessor::setLfoRate (int lfo, float hz)
{
    editSource (*this, lfos, lfo, [hz] (GrandLFO& l) { l.rate.store ((float) lfoRateLimitsHz.clamp (hz)); });
}

void VeskEQProcessor::setLfoSync (int lfo, int sync)
{
    editSource (*this, lfos, lfo, [sync] (GrandLFO& l) { l.sync.store (std::clamp (sync, 0, (int) syncBeatsPerCycle.size())); });
}

void VeskEQProcessor::setLfoSyncFeel (int lfo, int feel)
{
    editSource (*this, lfos, lfo, [feel] (GrandLFO& l) { l.feel.store (std::clamp (feel, 0, 2)); });
}

namespace
{
void storeTable (GrandLFO& lfo, std::span<const float> values)
{
    for (size_t i = 0; i < std::min (values.size(), lfo.table.size()); ++i)
        lfo.table[i].store (std::clamp (values[i], 0.0f, 1.0f));
}
} // namespace

void VeskEQProcessor::setLfoTable (int lfo, std::span<const float> values)
{
    editSource (*this, lfos, lfo, [values] (GrandLFO& l) { storeTable (l, values); });
}

void VeskEQProcessor::setLfoCurve (int lfo, std::span<const float> values, const juce::String& pointsText)
{
    // A curve drag edits on every mouse event; one save instead of three keeps it light.
    editSource (*this, lfos, lfo,
                [values, &pointsText] (GrandLFO& l)
                {
        storeTable (l, values);
        l.wave.store (LfoWave::custom);
        l.points = pointsText;
    });
}

void VeskEQProcessor::setLfoPoints (int lfo, const juce::String& text)
{
    editSource (*this, lfos, lfo, [&text] (GrandLFO& l) { l.points = text; });
}

juce::String VeskEQProcessor::getLfoPoints (int lfo) const
{
    if (lfo < 0 || lfo >= numGrandLfos)
        return {};
    const juce::ScopedLock sl (modelLock);
    return lfos[(size_t) lfo].points;
}

void VeskEQProcessor::setEnvAttack (int follower, float seconds)
{
    editSource (*this, envFollowers, follower,
                [seconds] (EnvFollower& f) { f.attack.store ((float) attackLimitsSeconds.clamp (seconds)); });
}

void VeskEQProcessor::setEnvRelease (int follower, float seconds)
{
    editSource (*this, envFollowers, follower,
                [seconds] (EnvFollower& f) { f.release.store ((float) releaseLimitsSeconds.clamp (seconds)); });
}

void VeskEQProcessor::setEnvMode (int follower, int mode)
{
    editSource (*this, envFollowers, follower, [mode] (EnvFollower& f) { f.mode.store (std::clamp (mode, 0, 1)); });
}

void VeskEQProcessor::setEnvSidechain (int follower, bool on)
{
    editSource (*this, envFollowers, follower, [on] (EnvFollower& f) { f.sidechain.store (on); });
}

void VeskEQProcessor::resetModulation()
{
    const juce::ScopedLock sl (modelLock);
    assignments.clear();
    for (auto& lfo : lfos)
    {
        lfo.wave.store (LfoWave::sine);
        lfo.rate.store (0.25f);
        lfo.sync.store (0);
        lfo.points = {};
        lfo.phase = 0.0;
        lfo.output.store (0.0f);
        for (int i = 0; i < customWaveSize; ++i)
            lfo.table[(size_t) i].store (defaultWaveValue (i));
    }
    saveModState (nullptr);
    // A kernel designed with the old assignments must not outlive them.
    needsRebuild.store (true);
}
} // namespace vesk
