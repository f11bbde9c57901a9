/*
 * Builds every header button from one setup table with its text, tooltip, shared look and cursor,
 * and routes clicks to the bar's public callbacks. Undo and redo instead call the processor, and
 * followUndoHistory enables them from its history. layout anchors help and settings to the right
 * edge and the preset row to fixed geometry.
 */
#include "editor/HeaderBar.h"

#include "editor/look/PanelGeometry.h"
#include "editor/look/StyleProperties.h"
#include "processor/EditorStateProperties.h"
#include "processor/VeskEQProcessor.h"

namespace vesk
{
namespace
{
using Props = EditorStateProperties;
} // namespace

HeaderBar::HeaderBar (VeskEQProcessor& p, juce::LookAndFeel& look) : processor (p)
{
    // One table row: the button, its text and tooltip, and the member callback its click fires, or
    // null for none.
    struct ButtonSetup
    {
        Button button;
        const char* text;
        const char* tooltip;
        std::function<void()> HeaderBar::*onClick;
    };
    const ButtonSetup setups[] = {
        { undo, "", "Undo", nullptr },
        { redo, "", "Redo", nullptr },
        { help, "HELP", "Help", &HeaderBar::onHelpMenu },
        { settings, "", "Settings", &HeaderBar::onSettingsMenu },
        { previousPreset, "<", "Previous preset", &HeaderBar::onPreviousPreset },
        { nextPreset, ">", "Next preset", &HeaderBar::onNextPreset },
        { save, "SAVE", "Save preset", &HeaderBar::onSaveMenu },
        { presetName, "", "Preset browser", &HeaderBar::onPresetMenu },
    };
    for (const auto& s : setups)
    {
        auto& b = getButton (s.button);
        b.setButtonText (s.text);
        b.setTooltip (s.tooltip);
        b.setLookAndFeel (&look);
        b.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        if (s.onClick != nullptr)
            b.onClick = [this, onClick = s.onClick]
            {
                // The member pointer is read at click time, so a callback set after construction
                // runs, and an empty one does nothing.
                if (this->*onClick)
                    (this->*onClick)();
            };
    }
    getButton (undo).getProperties().set (StyleProperties::undoIcon, true);
    getButton (redo).getProperties().set (StyleProperties::redoIcon, true);
    getButton (settings).getProperties().set (StyleProperties::gearIcon, true);
    getButton (save).getProperties().set (StyleProperties::accentPill, true);
    // Undo and redo have no table callback, so these are their only click handlers.
    getButton (undo).onClick = [this] { processor.undo(); };
    getButton (redo).onClick = [this] { processor.redo(); };
    // The arrows and SAVE have no icon: their text is their name too.
    for (auto b : { previousPreset, nextPreset, save })
        getButton (b).setName (getButton (b).getButtonText());
    // Shows the stored preset name, or Default when the state holds none.
    showPresetName (Props::read (processor, Props::presetName, "Default").toString());
}

HeaderBar::~HeaderBar()
{
    // JUCE holds looks weakly, but the buttons are drawn with a look the bar does not own.
    for (auto& b : buttons)
        b.setLookAndFeel (nullptr);
}

void HeaderBar::addTo (juce::Component& parent)
{
    for (auto& b : buttons)
        parent.addAndMakeVisible (b);
}

void HeaderBar::layout (int parentWidth)
{
    const int W = parentWidth;
    getButton (undo).setBounds (geometry::header::undo);
    getButton (redo).setBounds (geometry::header::redo);
    getButton (previousPreset).setBounds (geometry::header::previousPreset);
    getButton (presetName).setBounds (geometry::header::presetName);
    getButton (nextPreset).setBounds (geometry::header::nextPreset);
    getButton (save).setBounds (geometry::header::save);
    // Settings ends 16 px from the right edge and help sits 6 px left of it: width 900 puts them
    // at x 854 and 794.
    getButton (settings).setBounds (W - 46, 12, 30, 24);
    getButton (help).setBounds (W - 106, 12, 54, 24);
}

void HeaderBar::followUndoHistory()
{
    getButton (undo).setEnabled (processor.canUndo());
    getButton (redo).setEnabled (processor.canRedo());
}

void HeaderBar::showPresetName (const juce::String& name)
{
    getButton (presetName).setButtonText (name);
}
} // namespace vesk
