#pragma once

#include "editor/eq/BandKnobBinding.h"
#include "editor/eq/Selection.h"
#include "processor/BandSnapshot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace vesk
{
class VeskEQProcessor;

/** The four knobs over the band strip on the primary band's frequency, gain, Q and time. A turn
    moves the parameter on every selected band, each in its own way (ratio, added, range-relative);
    the time knob spans the band's own vesk range. They sit on the component they are added to. */
class StripKnobs
{
public:
    enum Knob
    {
        freq,
        gain,
        q,
        time,
        knobCount
    };

    StripKnobs (VeskEQProcessor&, const Selection&, juce::LookAndFeel& look);
    ~StripKnobs();

    /** Puts the knobs, hidden, on a component, after what it holds already. */
    void addTo (juce::Component& parent);
    /** Places the knobs over the strip's bounds. */
    void layout (juce::Rectangle<int> strip);
    void setVisible (bool);
    void toFront();
    /** Binds the knobs to a band and takes its colour and vesk range. */
    void follow (int band, const BandSnapshot&);

    juce::Slider& getKnob (Knob k) noexcept { return knobs[(size_t) k]; }

private:
    void knobMoved (Knob);

    VeskEQProcessor& processor;
    const Selection& selection;
    std::array<juce::Slider, knobCount> knobs;
    std::array<std::unique_ptr<BandKnobBinding>, knobCount> bindings;
    bool syncing = false;
    int primaryVeskMode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StripKnobs)
};
} // namespace vesk
