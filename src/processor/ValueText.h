#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace vesk
{
/** How a parameter's value reads as text. The same functions write the host's value texts and
    the editor's, and read back what a user types in either. */
enum class ValueTextKind
{
    plain, // bools and choices: the parameter's own on/off and choice names
    frequency, // Hz
    gain, // dB
    q, // no unit
    time, // the band's vesk amount, in the unit of its vesk mode
    fraction, // 0..1, no unit
    wholePercent, // a fraction shown as whole percent (the feedback)
    percent, // a value that already is a percentage (the mix)
    rate, // Hz, of an LFO
    rangeMs, // the custom time range
    rangeValue // the custom vesk value, in the unit of the band's vesk mode
};

/** "440 Hz", "62.5 Hz"; from 1000 Hz on "1.23 kHz". */
juce::String formatFrequency (double hz);
/** One decimal and " dB", no plus sign: "3.0 dB", "-3.0 dB". */
juce::String formatGain (double dB);
/** Two decimals, no unit: "0.71". */
juce::String formatQ (double q);
/** A band's vesk amount in the unit of its vesk mode (`VeskMode`): "+1.50 ms", "-12.0 Hz",
    "+0.10 c/s", "45 %". Signed amounts show "+" from 0 up. */
juce::String formatTime (double amount, int veskMode);
/** A percentage truncated to a whole number: "80 %". */
juce::String formatWholePercent (double percent);
/** A custom range value: one decimal below 10, general format from 10 up ("5.0", "250"). */
juce::String formatRangeValue (double value);

/** The text of a parameter value; veskMode is the mode of the parameter's band (Time for the
    global parameters). */
juce::String valueToText (ValueTextKind kind, double value, int veskMode);

/** The value of a typed text, or nothing when it holds no number or a unit that does not fit:
    "1k", "1 kHz" and "1000" are all 1000 Hz, "-3 dB" is -3, "45 %" in FFT mode is 0.45. */
std::optional<double> textToValue (ValueTextKind kind, const juce::String& text, int veskMode);
/** The float as the double its shortest decimal text means, so a stored 0.01 reads 0.01 rather
    than 0.009999999776482582. */
double asDecimalDouble (float value) noexcept;
} // namespace vesk
