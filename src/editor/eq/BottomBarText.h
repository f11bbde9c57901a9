#pragma once

#include "processor/BandSnapshot.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace vesk
{
/** One item of a combo box or menu: its text and its id (the "range" choice + 1). */
struct RangeItem
{
    juce::String text;
    int id = 0;
};

/** The vesk range choices a vesk mode offers, in list order. Freq Shift has no fourth choice and
    Transient no Custom one: a band whose choice is missing from its list shows none selected. */
std::vector<RangeItem> veskRangeItems (int veskMode);

/** The mode combo's id of a vesk mode: 1 Time, 2 Freq Shift, 3 FFT, 4 Transient, and 0 (nothing
    shown) for Shep, which has no item, so that "Time" stays a change the user can pick. */
int veskModeComboId (int veskMode) noexcept;
/** The vesk mode a mode combo id stands for, or -1 for an id without one. */
int veskModeForComboId (int id) noexcept;

/** What the custom range field shows for a band: the FFT size in FFT mode, cycles per second in
    Shep mode at the parameter's own resolution, else the range value (one decimal below 10). */
juce::String customRangeText (const BandSnapshot&);

/** The bar's frequency readout: whole hertz below 1 kHz, kilohertz with two decimals from there. */
juce::String barFrequencyText (double hz);

/** The values under the band knobs, in knob order: frequency, gain, vesk amount (in its mode's
    unit, as the time knob and the band panel show it) and Q. */
std::array<juce::String, 4> barReadoutValues (const BandSnapshot&);

/** The auxiliary section of the bar for a band shape: caption, readouts and the aux2 tooltip; an
    empty readout means that knob is hidden. */
struct AuxSectionText
{
    juce::String shapeName, aux1, aux2, aux2Tooltip;
    bool aux2Danger = false;
};
AuxSectionText auxSectionText (int shape, double aux1, double aux2);

/** The latency and mode warning under the band title. */
juce::String barStatusText (const BandSnapshot&, double latencyMs, bool zeroLatency);

/** Whether the band's engine switch and parallel switch apply: Time mode, not Brownian, Runaway
    Res or Notch. */
bool showsEngineSection (const BandSnapshot&) noexcept;
/** Whether the band's feedback applies: Time mode, not Brownian or Runaway Res. */
bool showsFeedbackSection (const BandSnapshot&) noexcept;
} // namespace vesk
