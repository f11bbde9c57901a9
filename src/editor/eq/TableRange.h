#pragma once

#include <algorithm>

namespace vesk
{
/** A parameter's plain span, step, skew and default as the parameter table declares them, each
    number as the decimal written there (0.98, not the float nearest to it), so that the editor's
    limits and knob ranges match what the table says to the last digit. */
struct TableRange
{
    double start = 0.0, end = 1.0, interval = 0.0, skew = 1.0, defaultValue = 0.0;

    double clip (double value) const noexcept { return std::clamp (value, start, end); }
};

/** The range of a band parameter by its slot (BandParameterIds). */
TableRange bandRange (int slot) noexcept;

/** The range of a global parameter by its id; a default range for an id the table lacks. */
TableRange globalRange (const char* id) noexcept;
} // namespace vesk
