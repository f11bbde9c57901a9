#pragma once

#include "editor/modulation/MacroChip.h"
#include "processor/ModulationTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace vesk
{
class VeskEQProcessor;

/** The footer's four macros: knobs bound to "macro1".."macro4", renamable labels and the chips
    that drag a macro onto a knob. Its controls sit on the component it is added to, beside the
    footer's other sections. */
class MacroStrip
{
public:
    MacroStrip (VeskEQProcessor&, juce::LookAndFeel& knobLook);
    ~MacroStrip();

    /** Puts the knobs, labels and chips on a component, after what it holds already. */
    void addTo (juce::Component& parent);
    /** Places the strip at the bottom left of a parent of the given height. */
    void layout (int parentHeight);
    void setVisible (bool);

    /** Takes a label's edited text as the macro's name, cut to its length and stored. */
    void nameEdited (int macroIndex);
    /** Takes the stored names (except in a label being edited) and lights the labels of macros
        that drive something. */
    void refreshNames (const std::vector<ModAssignment>& assignments);

    juce::Slider& getKnob (int macroIndex) { return knobs[(size_t) macroIndex]; }
    juce::Label& getLabel (int macroIndex) { return labels[(size_t) macroIndex]; }
    const juce::Label& getLabel (int macroIndex) const { return labels[(size_t) macroIndex]; }
    MacroChip& getChip (int macroIndex) { return chips[(size_t) macroIndex]; }

    /** A macro's knob starts a drag or its chip is pressed: the macro's source. */
    std::function<void (int source)> onSourcePressed;
    /** A macro's chip dragged: the macro's source, the chip, and the pointer as SourceDragHandle reports it. */
    std::function<void (int source, MacroChip&, juce::Point<int>, bool isUp)> onSourceDrag;

private:
    VeskEQProcessor& processor;
    std::array<juce::Slider, numMacros> knobs;
    std::array<juce::Label, numMacros> labels;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, numMacros> attachments;
    std::array<MacroChip, numMacros> chips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroStrip)
};
} // namespace vesk
