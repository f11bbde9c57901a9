#pragma once

#include "processor/dsp/DelayStorage.h"

#include <cstdint>

namespace vesk
{
/** The band input of the last few seconds, for bands that all read the same input (parallel
    routing). A smooth Bell at rest writes nothing but that input into its delay lines, so while it
    rests its lines borrow the samples from here (DelayStorage::borrow) and copy back what they
    read once the Bell moves (DelayStorage::repay): one write per block instead of two per Bell. */
struct SharedBandInput
{
    /** Sizes the ring to hold at least minLength samples, empty. Allocates. */
    void allocate (int minLength)
    {
        ring.allocate (minLength);
        written = 0;
    }

    void release()
    {
        ring.release();
        written = 0;
    }

    bool isAllocated() const noexcept { return ring.length > 0; }

    /** Appends n samples of both channels (the same pointer twice for mono). */
    void write (const float* const* input, int n) noexcept
    {
        for (int c = 0; c < DelayStorage::numChannels; ++c)
            ring.writeStretchForLater (c, input[c], n);
        ring.advanceBy (n);
        written += n;
    }

    DelayStorage ring;
    std::int64_t written = 0; // samples appended since allocated: the clock borrowers count by
};
} // namespace vesk
