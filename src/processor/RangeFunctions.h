#pragma once

namespace vesk
{
/** What a band's "range" choice means in each vesk mode. A choice outside 0..4 counts as the
    first entry (Time, Freq Shift) or the second (Shep). */
double timeMsForRange (int choice, double rangeMs) noexcept;
double shiftHzForRange (int choice, double rangeHz) noexcept;
double shepRateForRange (int choice, double rangeHz) noexcept;
/** FFT order (frame size 2^order) of a band in FFT mode. */
int fftOrderForRange (int choice, double rangeHz) noexcept;
} // namespace vesk
