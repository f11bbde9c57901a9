/*
 * Maps any window width onto the seven snap widths, gives the height that keeps the design's
 * proportions, and picks the width a new editor opens at from the stored value.
 */
#include "editor/WindowSizing.h"

#include <cmath>
#include <cstdlib>

namespace vesk::window
{
int nearestSnapWidth (int width) noexcept
{
    int best = snapWidths.front();
    // The strict < keeps the earlier, smaller candidate on a tie: 1485 lies 135 from both 1350 and
    // 1620 and gives 1350.
    for (int candidate : snapWidths)
        if (std::abs (candidate - width) < std::abs (best - width))
            best = candidate;
    return best;
}

int heightForWidth (int width) noexcept
{
    return (int) std::lround (width * 705.0 / 1080.0);
}

int openingWidth (const juce::var& storedWidth) noexcept
{
    const int stored = (int) storedWidth;
    if (stored < 900)
        return defaultWidth;
    return nearestSnapWidth (std::min (stored, maxWidth));
}
} // namespace vesk::window
