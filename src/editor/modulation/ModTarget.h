#pragma once

#include "processor/BandSnapshot.h"
#include "processor/ModulationTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vesk
{
/** A knob that modulation can be assigned to, and the parameter it stands for. */
struct ModTarget
{
    juce::Component* component = nullptr; // not owned: every knob lives as long as the content
    juce::String paramId;
};

/** The colour a modulation source is drawn in: the LFO's own colour, the warm accent for the
    macros, the fixed green of each envelope follower. */
juce::Colour modSourceColour (int source);

/** Each of red, green and blue replaced by 255 − (255 − c) × keep, truncated; alpha kept. */
juce::Colour liftedTowardWhite (juce::Colour colour, float keep);

/** The light end of a source's gradients: the colour lifted a third of the way to white. */
juce::Colour modSourceLightColour (juce::Colour colour);

/** Whether a band's shape has the control "aux1" or "aux2" that modulating it would move; true for
    every other parameter name. "aux2" counts only where its modulated value is used. */
bool isAuxTargetAvailable (const BandSnapshot& band, const juce::String& name);

/** "_" + the parameter name of a band parameter id ("_gain" for "b3_gain"); empty for an id that
    does not begin with "b" or has no "_". */
juce::String bandTargetSuffix (const juce::String& paramId);

/** The band number of a target id that begins with "b" and ends with suffix, read as the decimal
    number after the "b"; -1 when it does not have that form or the band is outside 0..19. */
int bandOfTarget (const juce::String& targetId, const juce::String& suffix);

/** One ring to show: the assignment, the knob it sits on and whether it only marks the place. */
struct ModRingEntry
{
    int assignment = -1;
    juce::Component* knob = nullptr;
    bool passive = false;
};

/** Every assignment on every showing knob of its parameter, in assignment order and then target
    order; rings of sources other than the highlighted one are passive. */
std::vector<ModRingEntry> modRingEntries (const std::vector<ModAssignment>& assignments, const std::vector<ModTarget>& targets,
                                          int highlightedSource);
} // namespace vesk
