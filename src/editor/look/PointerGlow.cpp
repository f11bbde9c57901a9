/*
 * Eases a glow value per component towards 1 while a mouse source drags on it and towards 0
 * otherwise. The value is stored in the component's properties, and the component repaints only
 * when the value has visibly changed.
 */
#include "editor/look/PointerGlow.h"

#include "editor/look/StyleProperties.h"

#include <cmath>

namespace vesk
{
bool isHeldByMouse (const juce::Component& component)
{
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        if (source.isDragging() && source.getComponentUnderMouse() == &component)
            return true;
    return false;
}

double nextPointerGlow (double glow, bool held) noexcept
{
    // Each step covers 45% of the remaining distance: from 0 while held the value goes 0.45, then
    // 0.6975; after release from 1 it goes 0.55, then 0.3025.
    return glow + ((held ? 1.0 : 0.0) - glow) * 0.45;
}

bool updatePointerGlow (juce::Component& component)
{
    const double old = StyleProperties::pointerGlow (component).value_or (0.0);
    const double next = nextPointerGlow (old, isHeldByMouse (component));
    // Below this step the change is invisible; stopping there lets an idle editor repaint nothing.
    if (std::abs (next - old) <= 0.005)
        return false;
    component.getProperties().set (StyleProperties::ptrGlow, next);
    component.repaint();
    return true;
}
} // namespace vesk
