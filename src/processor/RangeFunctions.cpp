/*
 * Turns a band's "range" choice into the concrete value each vesk mode uses. Choices 1 to 3 (0 to
 * 3 for FFT, 0 to 3 except 1 for Shep) pick a fixed entry. Choice 4 takes the custom value and
 * clamps it.
 */
#include "processor/RangeFunctions.h"

#include <algorithm>

namespace vesk
{
double timeMsForRange (int choice, double rangeMs) noexcept
{
    switch (choice)
    {
        case 1: return 10.0;
        case 2: return 20.0;
        case 3: return 100.0;
        case 4: return std::clamp (rangeMs, 1.0, 1000.0);
        default: return 5.0;
    }
}

double shiftHzForRange (int choice, double rangeHz) noexcept
{
    switch (choice)
    {
        case 1: return 20.0;
        case 2: return 100.0;
        case 3: return 200.0;
        case 4: return std::clamp (rangeHz, 1.0, 2000.0);
        default: return 5.0;
    }
}

double shepRateForRange (int choice, double rangeHz) noexcept
{
    switch (choice)
    {
        case 0: return 0.05;
        case 2: return 0.4;
        case 3: return 1.0;
        // The custom value is stored in hundredths of a cycle per second, so 40 gives 0.4.
        case 4: return std::clamp (rangeHz / 100.0, 0.01, 5.0);
        default: return 0.15;
    }
}

int fftOrderForRange (int choice, double rangeHz) noexcept
{
    switch (choice)
    {
        case 0: return 9;
        case 1: return 10;
        case 2: return 11;
        case 3: return 12;
        case 4:
        {
            if (! (rangeHz >= 128.0)) // NaN counts as small
                return 7;
            // This finds the smallest order from 7 to 14 whose power of two reaches the size. For
            // example, 300 gives order 9 (512), 1000 gives 10 (1024), and anything from 16384 up
            // gives 14.
            const int size = (int) std::min (rangeHz, 16384.0);
            int order = 7;
            while (order < 14 && (1 << order) < size)
                ++order;
            return order;
        }
        default: return 11;
    }
}
} // namespace vesk
