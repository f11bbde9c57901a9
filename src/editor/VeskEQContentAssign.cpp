// The content's side of assigning modulation: which knobs are targets, the sources' names and
// where a drag from the source section starts.
#include "editor/VeskEQContent.h"

#include "processor/ModulationModel.h"
#include "processor/VeskEQProcessor.h"

namespace vesk
{
// Appends each knob that modulation can drive, paired with its parameter id. The master, macro and
// modulation-section knobs are always added, and band knobs only while a primary band is in range.
// The section's ids carry the LFO or follower selected at call time, so the list changes with that
// selection. Macro ids count from 1: n = 0 gives "macro1".
void VeskEQContent::collectTargets (std::vector<ModTarget>& modTargets)
{
    modTargets.push_back ({ &masterSection.outKnob, "outGain" });
    modTargets.push_back ({ &masterSection.mixKnob, "mix" });
    for (int n = 0; n < numMacros; ++n)
        modTargets.push_back ({ &macroStrip.getKnob (n), "macro" + juce::String (n + 1) });
    auto& section = modulationSection;
    modTargets.push_back ({ &section.rateKnob, "grate" + juce::String (section.selectedLfo) });
    modTargets.push_back ({ &section.attackKnob, "envatk" + juce::String (section.selectedFollower) });
    modTargets.push_back ({ &section.releaseKnob, "envrel" + juce::String (section.selectedFollower) });

    // A primary of -1 (no band) or any out-of-range value adds no band knobs.
    if (const int p = selection.primary; p >= 0 && p < numBands)
    {
        // Panel lookups can return null for a name the panel lacks, and those names are skipped.
        // "fb" is tried in both lists, so one parameter id can be pushed twice, once for each
        // knob.
        for (const char* name : { "freq", "gain", "q", "time", "fb" })
            if (auto* knob = bandPanel.getSliderFor (name))
                modTargets.push_back ({ knob, bandParamId (p, name) });
        for (const char* name : { "aux1", "aux2", "fb" })
            if (auto* knob = bottomStrip.getSliderFor (name))
                modTargets.push_back ({ knob, bandParamId (p, name) });
        // The strip's knobs are fixed members, so they are added without a null check.
        const std::pair<StripKnobs::Knob, const char*> bandKnobs[] {
            { StripKnobs::freq, "freq" }, { StripKnobs::gain, "gain" }, { StripKnobs::q, "q" }, { StripKnobs::time, "time" }
        };
        for (const auto& [knob, name] : bandKnobs)
            modTargets.push_back ({ &stripKnobs.getKnob (knob), bandParamId (p, name) });
    }
}

// LFOs use the raw source index, so source 0 gives "Grand LFO 1". Macros show their label's
// current text, including a user's rename. Followers count from firstFollowerSource, so
// firstFollowerSource + 1 gives "Env Follower 2". Any other index gives an empty string.
juce::String VeskEQContent::getSourceName (int source) const
{
    if (isLfoSource (source))
        return "Grand LFO " + juce::String (source + 1);
    if (isMacroSource (source))
        return macroStrip.getLabel (source - firstMacroSource).getText();
    if (isFollowerSource (source))
        return "Env Follower " + juce::String (source - firstFollowerSource + 1);
    return {};
}

void VeskEQContent::refreshMacroNames()
{
    macroStrip.refreshNames (processor.getAssignments());
}

void VeskEQContent::rebuildModRings()
{
    // The place is recorded first, so refreshRings can tell when the layout drifts from what these
    // rings were built for.
    builtRingPlace = ringPlace();
    assigner.rebuildTargets();
    // A highlighted source (zero or above) wins; a negative one falls back to the section's
    // current source.
    const int highlight = highlightedSource >= 0 ? highlightedSource : modulationSection.currentSource();
    assigner.rebuildRings (highlight, { &bandPanel, &bottomStrip });
}

void VeskEQContent::assignmentsEdited()
{
    rebuildModRings();
}

int VeskEQContent::getSectionDragSource() const
{
    // A follower-tab drag is checked before an LFO-tab drag. Follower tabs are offset by
    // firstFollowerSource, while an LFO tab's index is already its source. getSectionDragOrigin
    // checks in the same order, so the source and its origin component agree.
    if (modulationSection.draggedFollowerTab >= 0)
        return firstFollowerSource + modulationSection.draggedFollowerTab;
    if (modulationSection.draggedLfoTab >= 0)
        return modulationSection.draggedLfoTab;
    return modulationSection.currentSource();
}

juce::Component& VeskEQContent::getSectionDragOrigin()
{
    auto& section = modulationSection;
    if (section.draggedFollowerTab >= 0)
        return section.envelopeTabs[(size_t) section.draggedFollowerTab];
    if (section.draggedLfoTab >= 0)
        return section.lfoTabs[(size_t) section.draggedLfoTab];
    return section.dragChip;
}
} // namespace vesk
