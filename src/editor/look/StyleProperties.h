#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace vesk
{
/** Named entries of a component's property set that choose how VeskLNF draws it. Panels set them
    (`button.getProperties().set (StyleProperties::danger, true)`); the look reads them while
    drawing. Flags count by presence, whatever their value; the others are read by value. */
struct StyleProperties
{
    // Flags (text buttons, toggle buttons, rotary sliders).
    static inline const juce::Identifier danger { "danger" }; // body turns danger while hovered or pressed
    static inline const juce::Identifier flat { "flat" }; // no body, faint wash, dim left text
    static inline const juce::Identifier accentPill { "accentPill" }; // accent-tinted pill (bar look)
    static inline const juce::Identifier menu { "menu" }; // small bold text and a chevron
    static inline const juce::Identifier undoIcon { "undoIcon" };
    static inline const juce::Identifier redoIcon { "redoIcon" };
    static inline const juce::Identifier lockIcon { "lockIcon" }; // closed while toggled on
    static inline const juce::Identifier routeIcon { "routeIcon" }; // serial chain on, parallel fan off
    static inline const juce::Identifier gearIcon { "gearIcon" };
    static inline const juce::Identifier footArrow { "footArrow" }; // up for the text "^", else down
    static inline const juce::Identifier cell { "cell" }; // rotary slider drawn as a value cell

    // Values.
    static inline const juce::Identifier segTab { "segTab" }; // int: 1 first, 2 middle, 3 last
    static inline const juce::Identifier warnText { "warnText" }; // bool: cell text in danger
    static inline const juce::Identifier modNorm { "modNorm" }; // double: modulation offset, 0..1 units
    static inline const juce::Identifier ptrGlow { "ptrGlow" }; // double 0..1: pointer towards white
    static inline const juce::Identifier centreLabel { "centreLabel" }; // String: caption inside a knob

    static bool has (const juce::Component& component, const juce::Identifier& flag);

    /** The "segTab" segment, or 0 when the button is no segment. */
    static int segment (const juce::Component& component);

    /** True only when "warnText" is present and true. */
    static bool warnTextOn (const juce::Component& component);

    /** The "modNorm" offset; 0 when absent. */
    static double modulationOffset (const juce::Component& component);

    /** The "ptrGlow" amount when present. */
    static std::optional<double> pointerGlow (const juce::Component& component);

    /** The "centreLabel" caption when present. */
    static std::optional<juce::String> centreCaption (const juce::Component& component);
};
} // namespace vesk
