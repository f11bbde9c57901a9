#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** The small floating prompt that asks for a preset name. */
class NamePrompt : public juce::Component
{
public:
    NamePrompt();
    ~NamePrompt() override;

    /** Fired with the entered name when the user saves. */
    std::function<void (const juce::String&)> onSave;

    /** Clears the name field, shows the prompt in front and focuses the field. */
    void show();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NamePrompt)
};
} // namespace vesk
