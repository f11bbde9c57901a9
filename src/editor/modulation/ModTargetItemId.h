#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace vesk
{
/** The integer id of a modulation target in the matrix panel's target lists and its "+ ADD" menu
    (a menu result is an int, so every target the editor offers needs one); 0 stands for none. */
using ModTargetItemId = int;

namespace ModTargetItems
{
constexpr ModTargetItemId none = 0;
constexpr ModTargetItemId outGain = 1;
constexpr ModTargetItemId mix = 2;
constexpr ModTargetItemId macroBase = 9; // + macro number 1..4
constexpr ModTargetItemId lfoRateBase = 20; // + LFO index 0..4
constexpr ModTargetItemId envAttackBase = 30; // + follower index 0..2
constexpr ModTargetItemId envReleaseBase = 40; // + follower index 0..2
constexpr ModTargetItemId bandBase = 1000; // + 10 * band + k
constexpr int bandStride = 10;
constexpr int numBandTargets = 7;
constexpr int feedbackTarget = 6; // k of band feedback

/** Band target k: the parameter suffix it modulates, and the name the lists and menus show. */
inline constexpr std::array<const char*, numBandTargets> bandSuffixes { "freq", "gain", "q", "time", "aux1", "aux2", "fb" };
inline constexpr std::array<const char*, numBandTargets> bandItemNames { "FREQ", "GAIN", "Q", "VESK", "AUX 1", "AUX 2", "FDBK" };
} // namespace ModTargetItems

/** The parameter id an item id stands for, or empty text for an id that names no target. */
juce::String modTargetParamId (ModTargetItemId id);

/** The item id of a target the editor offers, or 0 (band "lfoRate" and "lfoDepth" targets, and
    anything the processor would not modulate). */
ModTargetItemId modTargetItemId (const juce::String& paramId);

/** A target's label where the lists have no item for it (a band no longer in use, for instance):
    "BAND 9  GAIN" for "b8_gain"; unknown text is shown as it is. */
juce::String modTargetLabel (const juce::String& paramId);
} // namespace vesk
