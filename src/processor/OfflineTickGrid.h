#pragma once

#include <cstdint>
#include <optional>

namespace vesk
{
/** Where the control ticks of a host's export fall. While the host's transport plays and says
    where it is, ticks fall on the timeline samples that are whole multiples of the control period,
    so an export ticks at the same places however the host starts it (pre-roll, latency pre-roll,
    preparing before or after its first block) and whatever its block size. A block that does not
    continue the timeline where the last one ended (the first, a jump, a pre-roll that repeats one
    position) also starts with a tick, so it begins on current targets. Where the timeline does not
    move (transport stopped, no position) ticks fall every period of audio.

    Used by the rendering thread only, under the control lock. */
class OfflineTickGrid
{
public:
    /** Where a host block lies on the host's timeline, as far as the host says. */
    struct Timeline
    {
        bool known = false; // the transport plays and reports its position
        std::int64_t start = 0; // the block's first sample on the timeline
    };

    /** The next offline block starts with a tick (the rendering thread has just taken the ticks). */
    void startWithTick() noexcept { tickDue = true; }

    /** A host block of numSamples at a period of `period` samples (at least 1). */
    void beginBlock (Timeline timeline, int numSamples, int period) noexcept;

    /** Whether a tick falls at this offset into the block. */
    bool isTickAt (int offset) const noexcept;
    /** The tick at this offset is done. Returns the tick's index on the timeline's grid (timeline
        sample / period) when it fell on the grid. */
    std::optional<std::int64_t> ticked (int offset) noexcept;
    /** Samples from the offset to the next tick after it (at least 1). */
    int samplesToNextTick (int offset) const noexcept;
    /** Samples rendered. */
    void advance (int samples) noexcept { samplesSinceTick += samples; }

    /** The timeline sample at an offset into the block, when the host said where the block is. */
    std::optional<std::int64_t> timelineSampleAt (int offset) const noexcept;

private:
    std::int64_t phaseAt (int offset) const noexcept;

    Timeline block;
    int period = 1;
    bool tickDue = true;
    bool previousKnown = false; // the last block was on the timeline (none was: false)
    std::int64_t previousEnd = 0;
    std::int64_t samplesSinceTick = 0;
};
} // namespace vesk
