#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** A knob that modulation can be assigned to, and the parameter it stands for. */
struct ModTarget
{
    juce::Component* component = nullptr; // not owned: every knob lives as long as the content
    juce::String paramId;
};
} // namespace vesk
