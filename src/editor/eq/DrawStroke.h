#pragma once

#include "editor/eq/DisplayGeometry.h"

#include <array>
#include <vector>

namespace vesk
{
/** Number of columns (and fit points) a drawn stroke is read into across the frequency axis. */
inline constexpr int fitPointCount = 256;

/** Adds a pen position to a stroke: held inside the plot (edges included) and skipped when it lies
    within 3 px of the previous point, so a resting pen adds nothing. Returns whether the point was
    appended (the display repaints then). */
bool addDrawPoint (std::vector<juce::Point<float>>& stroke, juce::Point<float> point, const juce::Rectangle<float>& plot);

/** A place where the pen doubled back on itself horizontally: not part of the target curve but a
    band to be moved in time. */
struct StrokeLoop
{
    float depth = 0.0f; // largest backward travel, px
    float minX = 0.0f, maxX = 0.0f;
    int orientation = 1; // +1 late, -1 early (tip left of its base)
    float farY = 0.0f; // y of the loop point farthest from the 0 dB line
};

/** The loops of a stroke, in the order drawn, and which points belong to one. */
struct StrokeLoops
{
    std::vector<StrokeLoop> loops;
    std::vector<bool> isLoopPoint;
};

/** Finds loops: backward travel of more than 12 px against the direction from the first point to the
    last. `zeroDbY` is the y of the 0 dB line, which tells a loop's tip from its base. */
StrokeLoops findStrokeLoops (const std::vector<juce::Point<float>>& stroke, float zeroDbY);

/** Loops sorted by their left edge, those at most 8 px apart merged into one (the deeper one decides
    the orientation). */
std::vector<StrokeLoop> mergeStrokeLoops (std::vector<StrokeLoop> loops);

/** The stroke read as a target response: per column the dB of largest magnitude (±30 at most) the
    pen passed, loop points left out. `sampled` marks the columns the pen itself reached; `mask` also
    covers the gaps between them, filled by straight lines. */
struct StrokeTarget
{
    std::array<double, fitPointCount> db {};
    std::array<bool, fitPointCount> mask {};
    std::array<bool, fitPointCount> sampled {};
};

StrokeTarget sampleStrokeTarget (const std::vector<juce::Point<float>>& stroke, const std::vector<bool>& isLoopPoint,
                                 const juce::Rectangle<float>& plot, const DisplayRange& range);

/** The stroke column an x falls into; the plot must not be empty. */
int strokeColumnFor (float x, const juce::Rectangle<float>& plot) noexcept;

/** A loop stands alone when no column within 12 of its x range received a target from the pen. */
bool isLoopIsolated (const StrokeLoop& loop, const StrokeTarget& target, const juce::Rectangle<float>& plot) noexcept;
} // namespace vesk
