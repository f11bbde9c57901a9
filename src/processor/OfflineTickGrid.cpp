/*
 * Places control ticks in the host blocks of an export. beginBlock records each block's timeline
 * and forces a tick after a discontinuity. The renderer then asks isTickAt and samplesToNextTick
 * per offset, calls ticked at each tick and calls advance as it renders.
 */
#include "processor/OfflineTickGrid.h"

#include <algorithm>

namespace vesk
{
void OfflineTickGrid::beginBlock (Timeline timeline, int numSamples, int periodSamples) noexcept
{
    period = std::max (1, periodSamples);
    // E.g. a 512-sample block at 512 followed by one at 1024 continues; a second block at 512 does
    // not.
    const bool continues = timeline.known && previousKnown && timeline.start == previousEnd;
    if (timeline.known && ! continues)
        tickDue = true;
    block = timeline;
    previousKnown = timeline.known;
    previousEnd = timeline.start + numSamples;
}

std::int64_t OfflineTickGrid::phaseAt (int offset) const noexcept
{
    // Floor modulo: a pre-roll runs through negative timeline positions.
    const std::int64_t r = (block.start + offset) % period;
    // E.g. position -3 with period 4: -3 % 4 is -3, which gives phase 1.
    return r < 0 ? r + period : r;
}

bool OfflineTickGrid::isTickAt (int offset) const noexcept
{
    if (tickDue)
        return true;
    return block.known ? phaseAt (offset) == 0 : samplesSinceTick >= period;
}

std::optional<std::int64_t> OfflineTickGrid::ticked (int offset) noexcept
{
    tickDue = false;
    samplesSinceTick = 0;
    if (! block.known || phaseAt (offset) != 0)
        return std::nullopt;
    // E.g. start 1024, offset 0, period 512: grid index 2.
    return (block.start + offset - phaseAt (offset)) / period;
}

int OfflineTickGrid::samplesToNextTick (int offset) const noexcept
{
    if (block.known)
        return (int) (period - phaseAt (offset));
    return (int) std::max<std::int64_t> (1, period - samplesSinceTick);
}

std::optional<std::int64_t> OfflineTickGrid::timelineSampleAt (int offset) const noexcept
{
    if (! block.known)
        return std::nullopt;
    return block.start + offset;
}
} // namespace vesk
