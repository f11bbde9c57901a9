#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** True while some mouse input source has a button down with the component under it. */
bool isHeldByMouse (const juce::Component& component);

/** One easing step of a pointer glow towards 1 (held) or 0 (released). */
double nextPointerGlow (double glow, bool held) noexcept;

/** Eases the component's "ptrGlow" towards whether a mouse button is held on it; sets it and
    repaints the component only when it moves by more than 0.005. True when it did. */
bool updatePointerGlow (juce::Component& component);
} // namespace vesk
