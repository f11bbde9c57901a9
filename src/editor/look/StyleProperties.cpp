/*
 * Reads style entries from a component's property set with one lookup each; an absent entry gives
 * a neutral result: 0, false or an empty optional.
 */
#include "editor/look/StyleProperties.h"

namespace vesk
{
bool StyleProperties::has (const juce::Component& component, const juce::Identifier& flag)
{
    // Presence alone counts: a flag stored as false still reads as set.
    return component.getProperties().contains (flag);
}

int StyleProperties::segment (const juce::Component& component)
{
    const auto* value = component.getProperties().getVarPointer (segTab);
    // The stored value goes through juce::var's own conversion, so a value of another type is
    // converted rather than rejected.
    return value != nullptr ? (int) *value : 0;
}

bool StyleProperties::warnTextOn (const juce::Component& component)
{
    const auto* value = component.getProperties().getVarPointer (warnText);
    return value != nullptr && (bool) *value;
}

double StyleProperties::modulationOffset (const juce::Component& component)
{
    const auto* value = component.getProperties().getVarPointer (modNorm);
    return value != nullptr ? (double) *value : 0.0;
}

std::optional<double> StyleProperties::pointerGlow (const juce::Component& component)
{
    if (const auto* value = component.getProperties().getVarPointer (ptrGlow))
        return (double) *value;
    return std::nullopt;
}

std::optional<juce::String> StyleProperties::centreCaption (const juce::Component& component)
{
    if (const auto* value = component.getProperties().getVarPointer (centreLabel))
        return value->toString();
    return std::nullopt;
}
} // namespace vesk
