/*
 * Pops a component in: placed faint and visible at the start rectangle, it is then animated by
 * JUCE's desktop animator to its final bounds, fully opaque.
 */
#include "editor/look/PopInAnimation.h"

namespace vesk
{
void animatePopIn (juce::Component& component, juce::Rectangle<int> start, juce::Rectangle<int> final)
{
    auto& animator = juce::Desktop::getInstance().getAnimator();
    animator.cancelAnimation (&component, false);
    component.setBounds (start);
    component.setAlpha (0.35f);
    component.setVisible (true);
    animator.animateComponent (&component, final, 1.0f, 140, false, 2.0, 0.3);
}
} // namespace vesk
