#include "editor/presets/NamePrompt.h"

#include "editor/look/PopInAnimation.h"
#include "editor/look/LookHelpers.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/UiFont.h"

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
    stopHoldingFocus();
}

void NamePrompt::show()
{
    nameField.setText ({}, true);
    setVisible (true);
    toFront (false);
    nameField.grabKeyboardFocus();
    // The menu that asked for the prompt hands the keyboard back to what had it before once its
    // window has gone, and the window getting its focus back from the menu's window does the same,
    // whenever that reaches us: the name typed next would miss the field. Until the user clicks
    // somewhere, any such move is undone.
    lastPressBeforeShow = latestMousePress();
    if (! holdingFocus)
        juce::Desktop::getInstance().addFocusChangeListener (this);
    holdingFocus = true;
}

void NamePrompt::globalFocusChanged (juce::Component* focused)
{
    if (! isShowing() || focused == nullptr || focused == this || isParentOf (focused))
        return;
    if (latestMousePress() > lastPressBeforeShow)
        return;
    nameField.grabKeyboardFocus();
}

juce::Time NamePrompt::latestMousePress()
{
    // Press times are in the windowing system's event clock, so they are only compared with each
    // other.
    juce::Time latest;
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        latest = juce::jmax (latest, source.getLastMouseDownTime());
    return latest;
}

void NamePrompt::stopHoldingFocus()
{
    if (holdingFocus)
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    holdingFocus = false;
}

void NamePrompt::visibilityChanged()
{
    if (! isVisible())
        stopHoldingFocus();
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
