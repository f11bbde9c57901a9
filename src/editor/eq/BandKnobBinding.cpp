/*
 * Ties one knob to one parameter of the primary band. attach makes the ParameterAttachment; show
 * copies parameter changes into the knob unless the knob is held. knobMoved sends the user's move
 * to the followers through applyToSelectedBands and to the primary through the attachment.
 * previous holds the value the knob last showed, which the followers' rules start from.
 */
#include "editor/eq/BandKnobBinding.h"

#include "editor/look/PointerGlow.h"
#include "processor/ValueText.h"
#include "processor/VeskEQProcessor.h"

#include <utility>

namespace vesk
{
BandKnobBinding::BandKnobBinding (VeskEQProcessor& p, juce::Slider& k, const char* parameterSuffix, BandApplyMode m,
                                  bool rangeFromTable, std::function<bool()> isHeld)
    : processor (p), knob (k), suffix (parameterSuffix), mode (m), held (std::move (isHeld))
{
    // Without a rule from the owner, the knob counts as held only while the mouse holds this knob.
    if (! held)
        held = [this] { return isHeldByMouse (knob); };
    if (rangeFromTable)
        applyTableRange();
    // Alt + double-click returns the knob to band 0's default, converted from its normalised form.
    if (auto* parameter = processor.getParameterState().getParameter (bandParamId (0, suffix)))
        knob.setDoubleClickReturnValue (
            true, asDecimalDouble (parameter->getNormalisableRange().convertFrom0to1 (parameter->getDefaultValue())),
            juce::ModifierKeys::altModifier);
}

void BandKnobBinding::applyTableRange()
{
    // Every band's parameter of a suffix has the same row in the table: band 0's stands for all.
    if (auto* parameter = processor.getParameterState().getParameter (bandParamId (0, suffix)))
    {
        const auto& range = parameter->getNormalisableRange();
        knob.setNormalisableRange ({ asDecimalDouble (range.start), asDecimalDouble (range.end), asDecimalDouble (range.interval),
                                     asDecimalDouble (range.skew) });
    }
}

BandKnobBinding::~BandKnobBinding() = default;

bool BandKnobBinding::attach (int newBand)
{
    // Rebinding the same band keeps the attachment and previous as they are.
    if (newBand == band && attachment != nullptr)
        return true;
    band = newBand;
    // Reset before the lookup, so a band with no parameter is left with no attachment.
    attachment.reset();
    auto* parameter = band >= 0 ? processor.getParameterState().getParameter (bandParamId (band, suffix)) : nullptr;
    if (parameter == nullptr)
        return false;
    attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float value) { show (value); });
    // The rule for the other bands starts from the new band's own value.
    previous = parameter->getNormalisableRange().convertFrom0to1 (parameter->getValue());
    return true;
}

void BandKnobBinding::bind (int newBand)
{
    if (attach (newBand))
        attachment->sendInitialUpdate();
}

void BandKnobBinding::show (float value)
{
    if (held())
        return;
    // Clamped to the knob's own range, which may be narrower than the parameter's (as with the
    // time knob).
    knob.setValue (juce::jlimit (knob.getMinimum(), knob.getMaximum(), (double) value), juce::dontSendNotification);
    previous = knob.getValue();
}

void BandKnobBinding::knobMoved (const Selection& bands)
{
    if (bands.primary < 0 || ! attach (bands.primary))
        return;
    const double value = knob.getValue();
    // old is the value shown before the move; previous becomes the new value for the next move.
    const double old = std::exchange (previous, value);
    // withPrimary is false because the attachment below writes the primary band. The followers are
    // written first.
    applyToSelectedBands (processor, bands, suffix, mode, value, old, false);
    if (attachment != nullptr)
        attachment->setValueAsPartOfGesture ((float) value);
}
} // namespace vesk
