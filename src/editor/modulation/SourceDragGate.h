#pragma once

#include <utility>

namespace vesk
{
/** Decides when pressing a modulation source (a chip or a tab) becomes a drag: only once the pointer
    has moved more than 6 px from the press. A release before that is a click and drops nothing, so
    a click on a chip beside a knob never assigns to the knob. */
struct SourceDragGate
{
    static constexpr int threshold = 6;

    void press() noexcept { dragging = false; }

    /** Whether the press is a drag now, given how far the pointer is from where it went down. */
    bool moved (int distanceFromPress) noexcept
    {
        dragging = dragging || distanceFromPress > threshold;
        return dragging;
    }

    /** Whether the release ends a drag (and so may drop); the gate is ready for the next press. */
    bool release() noexcept { return std::exchange (dragging, false); }

    bool dragging = false;
};
} // namespace vesk
