/*
 * Helpers shared by the modulation editor: the colours sources are drawn in, which band aux
 * parameters can be targets, reading band numbers out of parameter ids, and listing the rings to
 * show. They are free functions with no shared state. modRingEntries pairs each assignment with
 * every showing knob whose parameter id equals its target.
 */
#include "editor/modulation/ModTarget.h"

#include "editor/modulation/GrandLFOSection.h"

#include "editor/look/SkinPalette.h"
#include "processor/ModulationModel.h"
#include "processor/ParameterLayout.h"
#include "processor/dsp/BandKinds.h"

namespace vesk
{
juce::Colour modSourceColour (int source)
{
    // The LFO and macro tests come first; any other source is taken as a follower, indexed from
    // firstFollowerSource.
    if (isLfoSource (source))
        return lfoColour (source);
    if (isMacroSource (source))
        return SkinPalette::accentWarm;
    return envFollowerColour (source - firstFollowerSource);
}

juce::Colour liftedTowardWhite (juce::Colour c, float keep)
{
    // Each channel moves toward 255 in proportion to its distance from it: with keep 0.5, 105
    // becomes 255 − 150 × 0.5 = 180, and 255 stays 255.
    const auto lift = [keep] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) * keep); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

juce::Colour modSourceLightColour (juce::Colour c)
{
    return liftedTowardWhite (c, 0.6666667f);
}

bool isAuxTargetAvailable (const BandSnapshot& band, const juce::String& name)
{
    if (name == "aux1")
        return band.shape == BandShape::ripple || band.shape == BandShape::brownian || band.shape == BandShape::runawayRes;
    // A cut's slope follows the raw aux 2, while a Flat Bell's flatness is the modulated one.
    if (name == "aux2")
        return band.shape == BandShape::flatBell || band.shape == BandShape::brownian || band.shape == BandShape::runawayRes;
    return true;
}

juce::String bandTargetSuffix (const juce::String& paramId)
{
    // Only the leading "b" and an underscore are checked here; the text before the underscore is
    // not read.
    if (! paramId.startsWithChar ('b') || ! paramId.containsChar ('_'))
        return {};
    return "_" + paramId.fromFirstOccurrenceOf ("_", false, false);
}

int bandOfTarget (const juce::String& targetId, const juce::String& suffix)
{
    if (suffix.isEmpty() || ! targetId.startsWithChar ('b') || ! targetId.endsWith (suffix))
        return -1;
    // For "b12_gain" with suffix "_gain" the digits are "12", giving band 12 if below numBands;
    // "b_gain" has no digits and more than three digits are refused before getIntValue.
    const auto digits = targetId.substring (1).initialSectionContainingOnly ("0123456789");
    if (digits.isEmpty() || digits.length() > 3)
        return -1;
    const int band = digits.getIntValue();
    return band < numBands ? band : -1;
}

std::vector<ModRingEntry> modRingEntries (const std::vector<ModAssignment>& assignments, const std::vector<ModTarget>& targets,
                                          int highlightedSource)
{
    std::vector<ModRingEntry> entries;
    for (int i = 0; i < (int) assignments.size(); ++i)
    {
        const auto& a = assignments[(size_t) i];
        for (const auto& target : targets)
            if (target.component != nullptr && target.paramId == a.target && target.component->isShowing())
                entries.push_back ({ i, target.component, a.source != highlightedSource });
    }
    return entries;
}
} // namespace vesk
