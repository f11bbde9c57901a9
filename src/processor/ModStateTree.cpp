#include "processor/ModulationModel.h"
#include "processor/ParameterLayout.h"
#include "processor/ValueText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace vesk
{
namespace
{
const juce::Identifier grandModType { "GRANDMOD" };
const juce::Identifier assignType { "ASSIGN" };

juce::Identifier indexed (const char* name, int index)
{
    return juce::Identifier (name + juce::String (index));
}

/** A stored number, or fallback when it is missing or not finite. A tree read from a state block
    or a preset holds whatever text somebody wrote there. */
double readNumber (const juce::var& value, double fallback)
{
    if (value.isVoid())
        return fallback;
    const double number = value;
    return std::isfinite (number) ? number : fallback;
}

int readInt (const juce::var& value, int fallback)
{
    return (int) std::clamp (readNumber (value, fallback), -1.0e6, 1.0e6);
}

/** One "ASSIGN" child as an assignment, or nothing when its source or target is not one the model
    knows or the pair is one the model refuses. */
std::optional<ModAssignment> readAssignment (const juce::ValueTree& node)
{
    ModAssignment a;
    a.source = readInt (node["lfo"], 0);
    a.target = node["param"].toString();
    if (! isModSource (a.source) || ! isModTarget (a.target) || ! isSourceAllowed (a.source, a.target))
        return std::nullopt;

    a.depth = (float) std::clamp (readNumber (node["depth"], 0.5), -1.0, 1.0);
    a.auxSource = readInt (node["auxSrc"], -1);
    if (! isModSource (a.auxSource))
        a.auxSource = -1;
    a.auxAmount = (float) std::clamp (readNumber (node["auxAmt"], 0.0), -1.0, 1.0);
    return a;
}

void readTable (const juce::String& text, CustomWaveTable& table)
{
    if (text.isEmpty())
        return;
    const auto tokens = juce::StringArray::fromTokens (text, ",", "");
    for (int i = 0; i < std::min (tokens.size(), customWaveSize); ++i)
    {
        const double value = tokens[i].getDoubleValue();
        table[(size_t) i].store (std::isfinite (value) ? (float) std::clamp (value, 0.0, 1.0) : defaultWaveValue (i));
    }
}

juce::String tableText (const CustomWaveTable& table)
{
    juce::String text;
    text.preallocateBytes ((size_t) customWaveSize * 8);
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (i > 0)
            text << ",";
        text << juce::String (table[i].load(), 4);
    }
    return text;
}
} // namespace

void ModulationModel::saveModState (juce::UndoManager* undo)
{
    const juce::ScopedLock sl (lock);
    // The tree listener must not reload the model while the model itself is being written.
    const juce::ScopedValueSetter<bool> writing (modStateWriting, true);

    auto mod = parameters.state.getOrCreateChildWithName (grandModType, nullptr);
    mod.removeAllChildren (undo);
    for (const auto& a : assignments)
    {
        juce::ValueTree node (assignType);
        node.setProperty ("lfo", a.source, nullptr);
        node.setProperty ("param", a.target, nullptr);
        node.setProperty ("depth", asDecimalDouble (a.depth), nullptr);
        if (a.auxSource >= 0)
        {
            node.setProperty ("auxSrc", a.auxSource, nullptr);
            node.setProperty ("auxAmt", asDecimalDouble (a.auxAmount), nullptr);
        }
        mod.appendChild (node, undo);
    }

    for (int i = 0; i < numEnvFollowers; ++i)
    {
        const auto& follower = followers[(size_t) i];
        mod.setProperty (indexed ("envAtk", i), asDecimalDouble (follower.attack.load()), nullptr);
        mod.setProperty (indexed ("envRel", i), asDecimalDouble (follower.release.load()), nullptr);
        mod.setProperty (indexed ("envMode", i), follower.mode.load(), nullptr);
        mod.setProperty (indexed ("envSC", i), follower.sidechain.load(), nullptr);
    }

    for (int j = 0; j < numGrandLfos; ++j)
    {
        const auto& lfo = lfos[(size_t) j];
        mod.setProperty (indexed ("wave", j), lfo.wave.load(), nullptr);
        mod.setProperty (indexed ("rate", j), asDecimalDouble (lfo.rate.load()), nullptr);
        mod.setProperty (indexed ("sync", j), lfo.sync.load(), nullptr);
        mod.setProperty (indexed ("smod", j), lfo.feel.load(), nullptr);
        mod.setProperty (indexed ("pts", j), lfo.points, nullptr);
        mod.setProperty (indexed ("table", j), tableText (lfo.table), nullptr);
    }
}

void ModulationModel::loadModState()
{
    const juce::ScopedLock sl (lock);
    // Missing, the child reads as an invalid tree whose every property is void: the defaults.
    const auto mod = parameters.state.getChildWithName (grandModType);

    assignments.clear();
    for (int c = 0; c < mod.getNumChildren(); ++c)
        if (const auto child = mod.getChild (c); child.hasType (assignType))
            if (auto a = readAssignment (child))
                assignments.push_back (std::move (*a));

    for (int i = 0; i < numEnvFollowers; ++i)
    {
        auto& follower = followers[(size_t) i];
        follower.attack.store ((float) attackLimitsSeconds.clamp (readNumber (mod[indexed ("envAtk", i)], 0.01)));
        follower.release.store ((float) releaseLimitsSeconds.clamp (readNumber (mod[indexed ("envRel", i)], 0.2)));
        follower.mode.store (std::clamp (readInt (mod[indexed ("envMode", i)], 0), 0, 1));
        follower.sidechain.store ((bool) mod[indexed ("envSC", i)]);
    }

    for (int j = 0; j < numGrandLfos; ++j)
    {
        auto& lfo = lfos[(size_t) j];
        lfo.wave.store (std::clamp (readInt (mod[indexed ("wave", j)], 0), 0, (int) LfoWave::custom));
        lfo.rate.store ((float) lfoRateLimitsHz.clamp (readNumber (mod[indexed ("rate", j)], 0.25)));
        lfo.sync.store (std::clamp (readInt (mod[indexed ("sync", j)], 0), 0, (int) syncBeatsPerCycle.size()));
        lfo.feel.store (std::clamp (readInt (mod[indexed ("smod", j)], 0), 0, 2));
        lfo.points = mod[indexed ("pts", j)].toString();
        readTable (mod[indexed ("table", j)].toString(), lfo.table);
    }

    // A kernel designed with the previous assignments must not outlive them (an undone assignment
    // would otherwise keep shaping the FIR response).
    kernelStale();
}

//==============================================================================
namespace
{
bool touchesModTree (const juce::ValueTree& tree)
{
    return tree.hasType (grandModType) || tree.hasType (assignType) || tree.getParent().hasType (grandModType);
}

} // namespace

void ModulationModel::reloadUnlessWriting()
{
    const juce::ScopedLock sl (lock);
    if (! modStateWriting)
        loadModState();
}

void ModulationModel::watchStateTree()
{
    const juce::ScopedLock sl (lock);
    if (watchedState == parameters.state)
        return;
    // Our own handle on the tree carries the listener, so replacing the parameter state (state or
    // preset load) leaves it on the old tree until this step moves it.
    watchedState.removeListener (this);
    watchedState = parameters.state;
    watchedState.addListener (this);
}

// The type checks come before the lock: the parameter state changes its own children under its
// lock many times a second, and those changes never concern the modulation model.
void ModulationModel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (touchesModTree (tree))
        reloadUnlessWriting();
}

void ModulationModel::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    if (parent.hasType (grandModType))
        reloadUnlessWriting();
}

void ModulationModel::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent.hasType (grandModType))
        reloadUnlessWriting();
}
} // namespace vesk
