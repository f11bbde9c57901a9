#include "editor/NamePrompt.h"

#include "editor/PopInAnimation.h"
#include "editor/LookHelpers.h"
#include "editor/SkinPalette.h"
#include "editor/UiFont.h"

namespace vesk
{
NamePrompt::NamePrompt()
{
    nameField.setFont (makeUiFont (16.0f));
    nameField.onReturnKey = [this] { saveButton.triggerClick(); };
    nameField.onEscapeKey = [this] { setVisible (false); };
    saveButton.onClick = [this] { saveClicked(); };
    cancelButton.onClick = [this] { setVisible (false); };

    for (auto* child : std::initializer_list<juce::Component*> { &nameField, &saveButton, &cancelButton })
        addAndMakeVisible (*child);
    setSize (promptWidth, promptHeight);
}

NamePrompt::~NamePrompt() = default;

void NamePrompt::show()
{
    nameField.setText ({}, true);
    setVisible (true);
    toFront (false);
    nameField.grabKeyboardFocus();
}

void NamePrompt::popIn (juce::Rectangle<int> start, juce::Rectangle<int> final)
{
    animatePopIn (*this, start, final);
    show();
}

void NamePrompt::saveClicked()
{
    // Return pressed twice, or Return and then a click, queue two clicks for one prompt: only the
    // first one, while the prompt is still open, saves.
    if (! isVisible())
        return;

    const auto name = nameField.getText().trim();
    setVisible (false);
    if (onSave != nullptr && name.isNotEmpty())
        onSave (name);
}

void NamePrompt::resized()
{
    const int w = getWidth();
    nameField.setBounds (14, 32, w - 28, 28);
    saveButton.setBounds (w - 170, 72, 74, 26);
    cancelButton.setBounds (w - 90, 72, 76, 26);
}

void NamePrompt::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    look::drawFloatingPanelFrame (g, w, h);

    g.setColour (SkinPalette::textHint);
    g.setFont (makeUiBoldFont (14.0f));
    g.drawText ("SAVE PRESET AS", 14, 8, 240, 18, juce::Justification::centredLeft);
}
} // namespace vesk
