#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace vesk::window
{
/** The window widths the editor shows itself at, smallest first (scales 0.75 to 2 of 1080). */
inline constexpr std::array<int, 7> snapWidths { 810, 945, 1080, 1215, 1350, 1620, 2160 };
inline constexpr int minWidth = 810, maxWidth = 2160, minHeight = 529, maxHeight = 1410;
inline constexpr int defaultWidth = 945;

/** The snap width nearest to a width; a width exactly between two steps takes the smaller. */
int nearestSnapWidth (int width) noexcept;

/** The height that keeps the design's 1080 × 705 proportions, rounded. */
int heightForWidth (int width) noexcept;

/** The snap width a new editor opens at for a stored "editorW2": widths below 900 (also a missing
    or unreadable value) open at 945, larger ones at their snap width, at most 2160. */
int openingWidth (const juce::var& storedWidth) noexcept;
} // namespace vesk::window
