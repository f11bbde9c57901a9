#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** The small floating prompt that asks for a preset name: a text field, SAVE and CANCEL. Return in
    the field saves, Escape cancels. While it is open the keyboard stays with it, unless the user
    clicks elsewhere. */
class NamePrompt : public juce::Component, private juce::FocusChangeListener
{
public:
    static constexpr int promptWidth = 340;
    static constexpr int promptHeight = 112;

    NamePrompt();
    ~NamePrompt() override;

    /** Fired with the entered name, trimmed and never blank, when the user saves. */
    std::function<void (const juce::String&)> onSave;

    /** Clears the name field, shows the prompt in front and focuses the field. */
    void show();

    /** Grows the prompt from start (the button that asked for it) to final while fading it in,
        then does what show does. */
    void popIn (juce::Rectangle<int> start, juce::Rectangle<int> final);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void saveClicked();
    void globalFocusChanged (juce::Component* focused) override;
    void visibilityChanged() override;
    void stopHoldingFocus();
    static juce::Time latestMousePress();

    bool holdingFocus = false;
    juce::Time lastPressBeforeShow;
    juce::TextEditor nameField;
    juce::TextButton saveButton { "SAVE" }, cancelButton { "CANCEL" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NamePrompt)
};
} // namespace vesk
