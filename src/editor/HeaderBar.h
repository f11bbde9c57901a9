#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace vesk
{
class VeskEQProcessor;

/** The header's buttons: undo and redo, the preset row (previous, name, next, save), help and the
    settings gear. They sit on the component they are added to, which paints the bar under them. */
class HeaderBar
{
public:
    enum Button
    {
        undo,
        redo,
        help,
        settings,
        previousPreset,
        nextPreset,
        save,
        presetName,
        buttonCount
    };

    HeaderBar (VeskEQProcessor&, juce::LookAndFeel& look);
    ~HeaderBar();

    /** Puts the buttons on a component, after what it holds already. */
    void addTo (juce::Component& parent);
    /** Places the buttons in a parent of the given width. */
    void layout (int parentWidth);
    /** Undo and redo are enabled while the processor's undo history allows them. */
    void followUndoHistory();
    void showPresetName (const juce::String& name);

    juce::TextButton& getButton (Button b) noexcept { return buttons[(size_t) b]; }
    const juce::TextButton& getButton (Button b) const noexcept { return buttons[(size_t) b]; }

    /** What the buttons other than undo and redo do when clicked. */
    std::function<void()> onPresetMenu, onSaveMenu, onPreviousPreset, onNextPreset, onHelpMenu, onSettingsMenu;

private:
    VeskEQProcessor& processor;
    std::array<juce::TextButton, buttonCount> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderBar)
};
} // namespace vesk
