#include "editor/modulation/ModTargetItemId.h"
#include "processor/ModulationModel.h"
#include "processor/ParameterLayout.h"

namespace vesk
{
namespace
{
/** A band id "b<band>_<name>" taken apart; band is -1 when the text has another form. */
struct BandTarget
{
    int band = -1;
    juce::String name;
};

BandTarget splitBandTarget (const juce::String& paramId)
{
    if (! paramId.startsWithChar ('b') || ! paramId.containsChar ('_'))
        return {};
    return { modTargetNumber (paramId.upToFirstOccurrenceOf ("_", false, false), "b"),
             paramId.fromFirstOccurrenceOf ("_", false, false) };
}

/** Index k of a band suffix among the band targets, -1 when the editor offers no such target. */
int bandTargetIndex (const juce::String& suffix)
{
    for (int k = 0; k < ModTargetItems::numBandTargets; ++k)
        if (suffix == ModTargetItems::bandSuffixes[(size_t) k])
            return k;
    return -1;
}

/** Item id base + N for a target "<prefix>N" with N in first..last, else 0. An N outside the range
    gets no id, since base + N would name another target. */
ModTargetItemId numberedItemId (const juce::String& paramId, const char* prefix, int first, int last, int base)
{
    const int n = modTargetNumber (paramId, prefix);
    return n >= first && n <= last ? base + n : ModTargetItems::none;
}
} // namespace

juce::String modTargetParamId (ModTargetItemId id)
{
    using namespace ModTargetItems;
    if (id == outGain)
        return GlobalParameterIds::outGain;
    if (id == mix)
        return GlobalParameterIds::mix;
    if (id > macroBase && id <= macroBase + numMacros)
        return "macro" + juce::String (id - macroBase);
    if (id >= lfoRateBase && id < lfoRateBase + numGrandLfos)
        return "grate" + juce::String (id - lfoRateBase);
    if (id >= envAttackBase && id < envAttackBase + numEnvFollowers)
        return "envatk" + juce::String (id - envAttackBase);
    if (id >= envReleaseBase && id < envReleaseBase + numEnvFollowers)
        return "envrel" + juce::String (id - envReleaseBase);
    if (id >= bandBase && id < bandBase + numBands * bandStride)
    {
        const int band = (id - bandBase) / bandStride;
        const int k = (id - bandBase) % bandStride;
        if (k < numBandTargets)
            return bandParamId (band, bandSuffixes[(size_t) k]);
    }
    return {};
}

ModTargetItemId modTargetItemId (const juce::String& paramId)
{
    using namespace ModTargetItems;
    if (paramId == GlobalParameterIds::outGain)
        return outGain;
    if (paramId == GlobalParameterIds::mix)
        return mix;
    if (paramId.startsWith ("macro"))
        return numberedItemId (paramId, "macro", 1, numMacros, macroBase);
    if (paramId.startsWith ("grate"))
        return numberedItemId (paramId, "grate", 0, numGrandLfos - 1, lfoRateBase);
    if (paramId.startsWith ("envatk"))
        return numberedItemId (paramId, "envatk", 0, numEnvFollowers - 1, envAttackBase);
    if (paramId.startsWith ("envrel"))
        return numberedItemId (paramId, "envrel", 0, numEnvFollowers - 1, envReleaseBase);

    const auto target = splitBandTarget (paramId);
    const int k = bandTargetIndex (target.name);
    // The whole id must be the one bandParamId builds: "b03_freq" names no parameter.
    if (target.band < 0 || target.band >= numBands || k < 0 || paramId != bandParamId (target.band, target.name))
        return none;
    return bandBase + bandStride * target.band + k;
}

juce::String modTargetLabel (const juce::String& paramId)
{
    if (paramId == GlobalParameterIds::outGain)
        return "OUT GAIN";
    if (paramId == GlobalParameterIds::mix)
        return "MIX";
    if (const int n = modTargetNumber (paramId, "grate"); n >= 0)
        return "LFO " + juce::String (n + 1) + " RATE";
    if (const int n = modTargetNumber (paramId, "envatk"); n >= 0)
        return "ENV " + juce::String (n + 1) + " ATTACK";
    if (const int n = modTargetNumber (paramId, "envrel"); n >= 0)
        return "ENV " + juce::String (n + 1) + " RELEASE";
    if (paramId.startsWith ("macro"))
        return "MACRO " + paramId.substring (5);

    const auto target = splitBandTarget (paramId);
    if (target.band < 0 || target.name.isEmpty())
        return paramId;
    // Feedback is named as in the lists; the other band targets show their suffix.
    using ModTargetItems::feedbackTarget;
    const bool feedback = target.name == ModTargetItems::bandSuffixes[(size_t) feedbackTarget];
    const auto name =
        feedback ? juce::String (ModTargetItems::bandItemNames[(size_t) feedbackTarget]) : target.name.toUpperCase();
    return "BAND " + juce::String (target.band + 1) + "  " + name;
}
} // namespace vesk
