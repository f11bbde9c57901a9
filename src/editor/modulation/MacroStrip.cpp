/*
 * Owns one knob, one name label and one drag chip per macro without being a component itself.
 * addTo adds them to a parent, layout places them, and setVisible shows or hides them together.
 * Each knob is bound to its "macro" + n parameter by an attachment. Knob drags and chip presses
 * report the source firstMacroSource + i through onSourcePressed, and chip drags go through
 * onSourceDrag. Names live in the editor state: an edit writes the name, and refreshNames reads it
 * back and brightens each macro that drives something.
 */
#include "editor/modulation/MacroStrip.h"

#include "editor/look/SkinPalette.h"
#include "editor/look/UiFont.h"
#include "processor/EditorStateProperties.h"
#include "processor/ModulationModel.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>

namespace vesk
{
namespace
{
using Props = EditorStateProperties;
constexpr int maxMacroNameLength = 12;
} // namespace

MacroStrip::MacroStrip (VeskEQProcessor& p, juce::LookAndFeel& knobLook) : processor (p)
{
    for (int i = 0; i < numMacros; ++i)
    {
        auto& knob = knobs[(size_t) i];
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setColour (juce::Slider::rotarySliderFillColourId, SkinPalette::accentWarm);
        knob.setColour (juce::Slider::trackColourId, SkinPalette::accentWarm);
        knob.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        knob.setDoubleClickReturnValue (true, 0.0);
        knob.setLookAndFeel (&knobLook);
        knob.setTooltip ("Macro: drag the + chip onto a knob to assign");

        // Parameter ids count from 1, so knob 0 is bound to "macro1"; the attachment keeps the
        // knob and the parameter in step both ways.
        attachments[(size_t) i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.getParameterState(), "macro" + juce::String (i + 1), knob);
        // Starting to turn a knob reports its macro as the pressed source, the same as pressing
        // its chip.
        knob.onDragStart = [this, i]
        {
            if (onSourcePressed)
                onSourcePressed (firstMacroSource + i);
        };

        auto& label = labels[(size_t) i];
        label.setFont (makeUiFont (12.0f));
        label.setColour (juce::Label::textColourId, SkinPalette::barTextDim);
        label.setJustificationType (juce::Justification::centred);
        // A label goes into editing on a double-click, not a single click; losing focus keeps the
        // typed text.
        label.setEditable (false, true, false);
        label.setText (Props::read (processor, Props::macroName (i), "MACRO " + juce::String (i + 1)).toString(),
                       juce::dontSendNotification);
        label.onTextChange = [this, i] { nameEdited (i); };

        auto& chip = chips[(size_t) i];
        chip.onPress = [this, i]
        {
            if (onSourcePressed)
                onSourcePressed (firstMacroSource + i);
        };
        chip.onDrag = [this, i] (juce::Point<int> at, bool isUp)
        {
            if (onSourceDrag)
                onSourceDrag (firstMacroSource + i, chips[(size_t) i], at, isUp);
        };
    }
}

MacroStrip::~MacroStrip()
{
    // The knobs are drawn with a look the strip does not own.
    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
}

void MacroStrip::addTo (juce::Component& parent)
{
    for (int i = 0; i < numMacros; ++i)
    {
        parent.addAndMakeVisible (knobs[(size_t) i]);
        parent.addAndMakeVisible (labels[(size_t) i]);
        parent.addAndMakeVisible (chips[(size_t) i]);
    }
}

void MacroStrip::nameEdited (int macroIndex)
{
    if (macroIndex < 0 || macroIndex >= numMacros)
        return;
    auto& label = labels[(size_t) macroIndex];
    // The name is cut to 12 characters, and an empty name falls back to the default; for macro 0
    // that is "MACRO 1". The text is written back without notification, so this handler is not
    // re-entered.
    auto name = label.getText().substring (0, maxMacroNameLength);
    if (name.isEmpty())
        name = "MACRO " + juce::String (macroIndex + 1);
    label.setText (name, juce::dontSendNotification);
    Props::write (processor, Props::macroName (macroIndex), name);
}

void MacroStrip::refreshNames (const std::vector<ModAssignment>& assignments)
{
    for (int n = 0; n < numMacros; ++n)
    {
        auto& label = labels[(size_t) n];
        // A label being edited is skipped, so a refresh cannot overwrite what is being typed.
        if (label.isBeingEdited())
            continue;
        const auto name =
            EditorStateProperties::read (processor, EditorStateProperties::macroName (n), "MACRO " + juce::String (n + 1))
                .toString();
        if (name != label.getText())
            label.setText (name, juce::dontSendNotification);
        // A macro that drives something reads brighter.
        const bool drives =
            std::any_of (assignments.begin(), assignments.end(),
                         [n] (const ModAssignment& a) { return a.source == firstMacroSource + n && a.depth != 0.0f; });
        label.setColour (juce::Label::textColourId, drives ? SkinPalette::barText : SkinPalette::barTextDim);
    }
}

void MacroStrip::layout (int parentHeight)
{
    const int H = parentHeight;
    for (int c = 0; c < numMacros; ++c)
    {
        // Columns are 92 px apart from x 12. For example, macro 1 starts at x0 = 104, with its
        // knob at x 128 and its chip at x 178, both measured up from the parent's bottom.
        const int x0 = 12 + 92 * c;
        knobs[(size_t) c].setBounds (x0 + 24, H - 92, 46, 46);
        labels[(size_t) c].setBounds (x0, H - 44, 94, 15);
        chips[(size_t) c].setBounds (x0 + 74, H - 77, 16, 16);
    }
}

void MacroStrip::setVisible (bool shown)
{
    // Shows or hides the knob, label and chip of every macro together.
    for (int i = 0; i < numMacros; ++i)
    {
        knobs[(size_t) i].setVisible (shown);
        labels[(size_t) i].setVisible (shown);
        chips[(size_t) i].setVisible (shown);
    }
}
} // namespace vesk
