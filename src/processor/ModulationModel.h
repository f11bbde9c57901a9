#pragma once

#include "processor/ModulationTypes.h"

#include <juce_core/juce_core.h>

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
} // namespace vesk
