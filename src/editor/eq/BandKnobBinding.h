#pragma once

#include "editor/eq/BandApply.h"
#include "editor/eq/Selection.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace vesk
{
class VeskEQProcessor;

/** A band knob bound to one parameter of the primary selected band through a
    juce::ParameterAttachment, made anew when the primary band changes. The knob takes its range,
    skew and default from the parameter table (unless its owner sets the range, as the time knob's
    follows the band's vesk range). A knob held by the mouse belongs to the user: the parameter
    moving meanwhile leaves it alone. A move of the knob goes to the primary band through the
    attachment and to the other selected bands by the knob's rule. */
class BandKnobBinding
{
public:
    /** held tells whether the knob belongs to the user now; by default, while the mouse holds it. */
    BandKnobBinding (VeskEQProcessor&, juce::Slider&, const char* suffix, BandApplyMode, bool rangeFromTable,
                     std::function<bool()> held = {});
    ~BandKnobBinding();

    /** Follows the band's parameter from now on (−1: none), and shows its value unless the knob is
        held (as after the owner changed the knob's range, or the user let go of it). */
    void bind (int band);
    /** Writes the user's move of the knob: the primary band of `bands` through the attachment, the
        other selected bands by the rule, from the value the knob showed before the move. */
    void knobMoved (const Selection& bands);

    /** Gives the knob its parameter's range, skew and step from the table again. */
    void applyTableRange();

    int boundBand() const noexcept { return band; }

private:
    /** Makes the attachment for the band when it has none for it; false when there is no such parameter. */
    bool attach (int band);
    void show (float value);

    VeskEQProcessor& processor;
    juce::Slider& knob;
    const char* suffix;
    BandApplyMode mode;
    int band = -1;
    double previous = 0.0;
    std::function<bool()> held;
    std::unique_ptr<juce::ParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (BandKnobBinding)
};
} // namespace vesk
