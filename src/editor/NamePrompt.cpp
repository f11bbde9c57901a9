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

NamePrompt::~NamePrompt()
{
    stopTimer();
}

void NamePrompt::show()
{
    nameField.setText ({}, true);
    setVisible (true);
    toFront (false);
    nameField.grabKeyboardFocus();
    // The menu that asked for the prompt hands the keyboard back to what had it before once it
    // has gone, and a window that is only getting its focus back from the menu's own window passes
    // it to its previous owner when it arrives: either way the name typed next would miss the
    // field. The field takes the focus back until it has kept it for a moment in a focused window.
    focusTicksHeld = 0;
    startTimer (30);
}

void NamePrompt::timerCallback()
{
    auto* peer = getPeer();
    if (! isShowing() || peer == nullptr)
    {
        stopTimer();
        return;
    }
    if (! peer->isFocused())
        return;
    if (! nameField.hasKeyboardFocus (false))
    {
        focusTicksHeld = 0;
        nameField.grabKeyboardFocus();
    }
    else if (++focusTicksHeld >= focusTicksToSettle)
    {
        stopTimer();
    }
}

void NamePrompt::visibilityChanged()
{
    if (! isVisible())
        stopTimer();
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
