#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace vesk
{
/** Shows a menu asynchronously at its target component, drawn with a look (null: the default).
    The result reaches the handler only while the target still exists, so a menu left open when
    the window closes answers nobody. */
template <typename Handler>
void showMenuAt (juce::PopupMenu menu, juce::Component& target, juce::LookAndFeel* look, Handler handler)
{
    menu.setLookAndFeel (look);
    menu.showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&target),
        [safeTarget = juce::Component::SafePointer<juce::Component> (&target), handler = std::move (handler)] (int result)
        {
        if (safeTarget != nullptr)
            handler (result);
        });
}
} // namespace vesk
