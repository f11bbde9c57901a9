/*
 * Writes parameter values as text and reads typed text back, chosen by ValueTextKind and the
 * band's vesk mode. Writing goes through a few snprintf-based number formats. Reading goes through
 * one scanner that takes a number and then looks up its unit in a table of unit texts and scales.
 * Custom range values lean on the range functions, so in FFT mode the user sees and types a frame
 * size.
 */
#include "processor/ValueText.h"

#include "processor/ParameterLayout.h"
#include "processor/RangeFunctions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace vesk
{
namespace
{
/** The default formatting of a double: at most six significant digits, no trailing zeros. */
juce::String general (double v)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", v + 0.0); // + 0.0 turns -0 into 0
    return text;
}

juce::String fixed (double v, int decimals)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%.*f", decimals, v + 0.0);
    return text;
}

juce::String signedFixed (double v, int decimals)
{
    // Zero gets "+" too, and a negative value already carries its own minus from fixed.
    return (v >= 0.0 ? "+" : "") + fixed (v, decimals);
}

struct Unit
{
    const char* text; // lower case, without spaces; "" for a bare number
    // This multiplies the parsed number, so "k" with 1000 turns "1.5k" into 1500.
    double scale;
};

/** A number, then optionally one of the units (any case, spaces anywhere after the number). */
std::optional<double> parse (const juce::String& text, std::initializer_list<Unit> units)
{
    const auto t = text.trim();
    // Only one leading sign, digits and a single point belong to the number. A second point, an
    // "e" exponent or any letter ends it and is then read as the unit, so "1e3" finds no unit and
    // fails.
    int end = t[0] == '+' || t[0] == '-' ? 1 : 0;
    bool digits = false, point = false;
    for (; end < t.length(); ++end)
    {
        const auto c = t[end];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && ! point)
            point = true;
        else
            break;
    }
    // A lone sign or point holds no digit and reads as nothing.
    if (! digits)
        return std::nullopt;

    const double number = t.substring (t[0] == '+' ? 1 : 0, end).getDoubleValue();
    // Spaces and tabs are dropped anywhere in the unit, and case is ignored, so "1.5 K Hz" has the
    // unit "khz" and gives 1500.
    const auto unit = t.substring (end).removeCharacters (" \t").toLowerCase();
    for (const auto& u : units)
        if (unit == u.text)
            return number * u.scale;
    // Text whose unit matches no entry of the table is refused rather than read as a bare number.
    return std::nullopt;
}

/** The time amount is milliseconds only in Time mode; the other modes drive their own effect. */
std::optional<double> parseTime (const juce::String& text, int veskMode)
{
    switch (veskMode)
    {
        case VeskMode::freqShift: return parse (text, { { "", 1.0 }, { "hz", 1.0 } });
        case VeskMode::shep: return parse (text, { { "", 1.0 }, { "c/s", 1.0 } });
        case VeskMode::fft:
        // These amounts are fractions, so a typed "45" or "45 %" gives 0.45.
        case VeskMode::transient: return parse (text, { { "", 0.01 }, { "%", 0.01 } });
        default: return parse (text, { { "", 1.0 }, { "ms", 1.0 } });
    }
}

juce::String formatCustomVeskValue (double value, int veskMode)
{
    switch (veskMode)
    {
        case VeskMode::shep: return formatRangeValue (value / 100.0) + " c/s";
        // FFT mode shows the frame size the custom value leads to, not the value itself. For
        // example, a stored 1000 reads "1024", and typing "1024" stores 1024, which gives the same
        // frame.
        case VeskMode::fft: return juce::String (1 << fftOrderForRange (VeskRange::custom, value));
        default: return formatRangeValue (value) + " Hz";
    }
}

std::optional<double> parseCustomVeskValue (const juce::String& text, int veskMode)
{
    switch (veskMode)
    {
        // Shep reads the value as cycles per second, a hundredth of the stored one.
        case VeskMode::shep: return parse (text, { { "", 100.0 }, { "c/s", 100.0 } });
        case VeskMode::fft: return parse (text, { { "", 1.0 } });
        default: return parse (text, { { "", 1.0 }, { "hz", 1.0 } });
    }
}
} // namespace

juce::String formatFrequency (double hz)
{
    // Everything that would round to "1000 Hz" (a float 1000 Hz is often 999.99994) reads in kHz.
    return hz >= 999.9995 ? fixed (hz / 1000.0, 2) + " kHz" : general (hz) + " Hz";
}

juce::String formatGain (double dB)
{
    return fixed (dB, 1) + " dB";
}

juce::String formatQ (double q)
{
    return fixed (q, 2);
}

juce::String formatTime (double amount, int veskMode)
{
    switch (veskMode)
    {
        case VeskMode::freqShift: return signedFixed (amount, 1) + " Hz";
        case VeskMode::shep: return signedFixed (amount, 2) + " c/s";
        // Both amounts are fractions of the mode's full effect.
        case VeskMode::fft:
        case VeskMode::transient: return general (amount * 100.0) + " %";
        default: return signedFixed (amount, 2) + " ms";
    }
}

juce::String formatWholePercent (double percent)
{
    // A float parameter holds 0.29 as 0.2899999...: truncate what it stands for, not its last bit.
    return juce::String ((int) std::floor (percent + 1.0e-5)) + " %";
}

juce::String formatRangeValue (double value)
{
    // For example, 5 reads "5.0" and 250 reads "250".
    return value < 10.0 ? fixed (value, 1) : general (value);
}

juce::String valueToText (ValueTextKind kind, double value, int veskMode)
{
    switch (kind)
    {
        case ValueTextKind::frequency: return formatFrequency (value);
        case ValueTextKind::gain: return formatGain (value);
        case ValueTextKind::q: return formatQ (value);
        case ValueTextKind::time: return formatTime (value, veskMode);
        // A fraction is scaled to percent first, so 0.8 reads "80 %". The percent kind is already
        // in percent.
        case ValueTextKind::wholePercent: return formatWholePercent (value * 100.0);
        case ValueTextKind::percent: return formatWholePercent (value);
        case ValueTextKind::rate: return fixed (value, 2) + " Hz";
        case ValueTextKind::rangeMs: return formatRangeValue (value) + " ms";
        case ValueTextKind::rangeValue: return formatCustomVeskValue (value, veskMode);
        case ValueTextKind::plain:
        case ValueTextKind::fraction: break;
    }
    // Plain and fraction values use the general format. For bools and choices this is only the
    // bare number.
    return general (value);
}

std::optional<double> textToValue (ValueTextKind kind, const juce::String& text, int veskMode)
{
    switch (kind)
    {
        // Both "k" and "khz" scale by 1000, so "1k" and "1 kHz" both give 1000.
        case ValueTextKind::frequency: return parse (text, { { "", 1.0 }, { "hz", 1.0 }, { "k", 1000.0 }, { "khz", 1000.0 } });
        case ValueTextKind::gain: return parse (text, { { "", 1.0 }, { "db", 1.0 } });
        case ValueTextKind::time: return parseTime (text, veskMode);
        case ValueTextKind::wholePercent: return parse (text, { { "", 0.01 }, { "%", 0.01 } });
        case ValueTextKind::percent: return parse (text, { { "", 1.0 }, { "%", 1.0 } });
        case ValueTextKind::rate: return parse (text, { { "", 1.0 }, { "hz", 1.0 } });
        case ValueTextKind::rangeMs: return parse (text, { { "", 1.0 }, { "ms", 1.0 } });
        case ValueTextKind::rangeValue: return parseCustomVeskValue (text, veskMode);
        case ValueTextKind::plain:
        case ValueTextKind::q:
        case ValueTextKind::fraction: break;
    }
    // Plain, Q and fraction take a bare number only, so any unit after it is refused.
    return parse (text, { { "", 1.0 } });
}

double asDecimalDouble (float value) noexcept
{
    char text[32];
    // to_chars without a format writes the shortest text that reads back as the same float, and
    // from_chars then reads that text as a double. For example, 0.01f becomes exactly the double
    // 0.01. When parsing fails, result keeps the float's own value.
    const auto written = std::to_chars (text, text + sizeof (text), value);
    double result = value;
    std::from_chars (text, written.ptr, result);
    return result;
}
} // namespace vesk
