/*
 * Sets up the four rotary knobs for the primary band and gives each one a BandKnobBinding that
 * applies a turn to the selected bands. follow() points the knobs at a band: it recolours them,
 * resets the time knob's range and rebinds them, all under the syncing flag so the value changes
 * it causes are not sent back as edits. The selection is held by reference, so knobMoved and the
 * drag gestures see whatever is selected at the moment they run.
 */
#include "editor/eq/StripKnobs.h"

#include "editor/eq/BandApply.h"
#include "editor/eq/BandControlPlacement.h"
#include "editor/eq/BandGestures.h"
#include "editor/eq/TableRange.h"
#include "editor/look/SkinPalette.h"
#include "processor/ValueText.h"
#include "processor/VeskEQProcessor.h"

#include <cmath>

namespace vesk
{
StripKnobs::StripKnobs (VeskEQProcessor& p, const Selection& s, juce::LookAndFeel& look) : processor (p), selection (s)
{
    struct KnobSetup
    {
        Knob knob;
        const char* suffix;
        BandApplyMode mode;
        const char* tooltip;
    };
    // Frequency and Q scale by a ratio, gain adds an offset, and time moves relative to each
    // band's range.
    const KnobSetup setups[] = {
        { freq, "freq", BandApplyMode::Ratio, "Band frequency" },
        { gain, "gain", BandApplyMode::Additive, "Band gain" },
        { q, "q", BandApplyMode::Ratio, "Band width (Q)" },
        { time, "time", BandApplyMode::RangeRelative, "Vesk: early / late arrival" },
    };
    for (const auto& k : setups)
    {
        auto& knob = getKnob (k.knob);
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Range, skew and default from the parameter table; the time knob's range is the band's own.
        bindings[(size_t) k.knob] = std::make_unique<BandKnobBinding> (processor, knob, k.suffix, k.mode, k.knob != time);
        knob.setMouseDragSensitivity (120);
        knob.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        knob.setLookAndFeel (&look);
        knob.setTooltip (k.tooltip);
        // `which` is captured by value, so each lambda reports its own knob.
        knob.onValueChange = [this, which = k.knob] { knobMoved (which); };
        // The band list is rebuilt from the referenced selection on every call, so a gesture acts
        // on the bands selected when it runs.
        attachBandDragGestures (knob, processor, k.suffix,
                                [this]
                                {
            std::vector<int> bands;
            for (int band = 0; band < numBands; ++band)
                if (selection.selected[(size_t) band])
                    bands.push_back (band);
            return bands;
        });
    }
    getKnob (freq).textFromValueFunction = [] (double v) { return formatFrequency (v); };
    getKnob (gain).textFromValueFunction = [] (double v) { return formatGain (v); };
    getKnob (q).textFromValueFunction = [] (double v) { return formatQ (v); };
    // The time text depends on primaryVeskMode, which follow() updates.
    getKnob (time).textFromValueFunction = [this] (double v) { return formatTime (v, primaryVeskMode); };
}

StripKnobs::~StripKnobs()
{
    // JUCE holds looks weakly, but the knobs are drawn with a look they do not own.
    for (auto& knob : knobs)
        knob.setLookAndFeel (nullptr);
}

void StripKnobs::addTo (juce::Component& parent)
{
    // addChildComponent adds the knobs hidden; setVisible shows them.
    for (auto& knob : knobs)
        parent.addChildComponent (knob);
}

void StripKnobs::layout (juce::Rectangle<int> strip)
{
    const auto b = bandKnobBounds (strip);
    getKnob (freq).setBounds (b.freq);
    getKnob (gain).setBounds (b.gain);
    getKnob (time).setBounds (b.time);
    getKnob (q).setBounds (b.q);
}

void StripKnobs::setVisible (bool shown)
{
    for (auto& knob : knobs)
        knob.setVisible (shown);
}

void StripKnobs::toFront()
{
    // Each knob is brought above the one before it, so q ends up on top.
    for (auto k : { freq, gain, time, q })
        getKnob (k).toFront (false);
}

void StripKnobs::follow (int band, const BandSnapshot& s)
{
    // The setter puts syncing back when follow returns, and knobMoved ignores every value change
    // until then.
    const juce::ScopedValueSetter<bool> guard (syncing, true);
    const auto colour = SkinPalette::bandColours[band % 5];
    for (auto& knob : knobs)
    {
        knob.setColour (juce::Slider::trackColourId, colour);
        knob.setColour (juce::Slider::rotarySliderFillColourId, colour);
    }

    primaryVeskMode = s.veskMode;
    // The time knob spans the band's own vesk range, which its mode and range choice set.
    auto& timeKnob = getKnob (time);
    const double r = s.rangeValue;
    // The range is reset only when it differs by more than 0.001: a band range of 10 gives
    // -10..10, and an unchanged range leaves the knob's value alone.
    if (std::abs (timeKnob.getMaximum() - r) > 0.001)
        timeKnob.setRange (-r, r, bandRange (BandParameterIds::time).interval);
    // Rebinding runs after the range change and still inside the guard.
    for (auto& binding : bindings)
        binding->bind (band);
}

void StripKnobs::knobMoved (Knob k)
{
    // Changes made while syncing come from follow(), not from the user.
    if (! syncing)
        bindings[(size_t) k]->knobMoved (selection);
}
} // namespace vesk
