// The footer's four macros: knobs bound to "macro1".."macro4", renamable labels and the chips
// that drag a macro onto a knob.
#include "processor/EditorStateProperties.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/UiFont.h"
#include "editor/VeskEQContent.h"
#include "processor/ModulationModel.h"
#include "processor/VeskEQProcessor.h"

namespace vesk
{
namespace
{
using Props = EditorStateProperties;
// Edited macro names are cut to this many characters.
constexpr int maxMacroNameLength = 12;
} // namespace

// Builds, for each index i, a knob attached to parameter "macro{i+1}", a renamable label and a
// drag chip. A knob's drag start and a chip's press both highlight that macro's source and rebuild
// the rings. The knob's mouse listener includes its children, so the content also gets their
// mouse-ups.
void VeskEQContent::buildMacroStrip()
{
    for (int i = 0; i < numMacros; ++i)
    {
        auto& knob = macroKnobs[(size_t) i];
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setColour (juce::Slider::rotarySliderFillColourId, SkinPalette::accentWarm);
        knob.setColour (juce::Slider::trackColourId, SkinPalette::accentWarm);
        knob.setMouseCursor (juce::MouseCursor::PointingHandCursor);
        knob.setDoubleClickReturnValue (true, 0.0);
        knob.setLookAndFeel (&barLook);
        knob.setTooltip ("Macro: drag the + chip onto a knob to assign");
        addAndMakeVisible (knob);

        // Each attachment is stored per index; assigning a new one releases the one held before.
        macroAttachments[(size_t) i] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.getParameterState(), "macro" + juce::String (i + 1), knob);
        knob.onDragStart = [this, i]
        {
            highlightedSource = firstMacroSource + i;
            rebuildModRings();
        };
        knob.addMouseListener (this, true);

        auto& label = macroLabels[(size_t) i];
        label.setFont (makeUiFont (12.0f));
        label.setColour (juce::Label::textColourId, SkinPalette::barTextDim);
        label.setJustificationType (juce::Justification::centred);
        // The label edits on a double-click, not a single one, and keeps the typed text when focus
        // is lost.
        label.setEditable (false, true, false);
        // The saved name is read from the editor state, falling back to "MACRO n".
        label.setText (Props::read (processor, Props::macroName (i), "MACRO " + juce::String (i + 1)).toString(),
                       juce::dontSendNotification);
        label.onTextChange = [this, i] { macroNameEdited (i); };
        addAndMakeVisible (label);

        auto& chip = macroChips[(size_t) i];
        chip.onPress = [this, i]
        {
            highlightedSource = firstMacroSource + i;
            rebuildModRings();
        };
        chip.onDrag = [this, i] (juce::Point<int> at, bool isUp)
        {
            // The source and chip are set before each call, so dragSourceToTarget sees this macro
            // on every move and on the release (isUp).
            dragSource = firstMacroSource + i;
            dragChip = &macroChips[(size_t) i];
            dragSourceToTarget (at, isUp);
        };
        addAndMakeVisible (chip);
    }
}

// An index out of range is ignored. The text is cut to 12 characters, and an empty name goes back
// to "MACRO n". setText sends no notification, so onTextChange does not fire again. The result is
// written to the editor state.
void VeskEQContent::macroNameEdited (int macroIndex)
{
    if (macroIndex < 0 || macroIndex >= numMacros)
        return;
    auto& label = macroLabels[(size_t) macroIndex];
    auto name = label.getText().substring (0, maxMacroNameLength);
    if (name.isEmpty())
        name = "MACRO " + juce::String (macroIndex + 1);
    label.setText (name, juce::dontSendNotification);
    Props::write (processor, Props::macroName (macroIndex), name);
}

void VeskEQContent::layoutMacroStrip()
{
    const int H = getHeight();
    for (int c = 0; c < numMacros; ++c)
    {
        // Columns sit 92 px apart from x = 12; c = 1 gives x0 = 104, the knob at 128 and the chip
        // at 178. Rows are anchored to the content's bottom edge.
        const int x0 = 12 + 92 * c;
        macroKnobs[(size_t) c].setBounds (x0 + 24, H - 92, 46, 46);
        macroLabels[(size_t) c].setBounds (x0, H - 44, 94, 15);
        macroChips[(size_t) c].setBounds (x0 + 74, H - 77, 16, 16);
    }
}
} // namespace vesk
