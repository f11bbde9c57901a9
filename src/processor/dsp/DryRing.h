#pragma once

#include <cstddef>
#include <vector>

namespace vesk
{
/** The dry signal after input gain, kept long enough to be read back at the reported latency
    (bypass, the FIR path's dry blend and the dry/wet mix all read it). Power-of-two length. */
class DryRing
{
public:
    static constexpr int numChannels = 2;

    /** Sizes the ring to the next power of two of at least minLength and zeroes it. Allocates. */
    void prepare (int minLength);
    void clear() noexcept;

    int getLength() const noexcept { return length; }
    int getWritePos() const noexcept { return writePos; }

    void write (int channel, float x) noexcept { lines[(size_t) channel][(size_t) writePos] = x; }
    void advance() noexcept { writePos = (writePos + 1) & mask; }

    /** Writes n samples of each of numChannels channels and advances past them: the same as n
        rounds of write and advance, copied in at most two runs. n is at most the ring's length. */
    void write (const float* const* source, int numChannels, int n) noexcept;

    /** The sample at ring position `pos` (any integer; wrapped by masking). */
    float readAt (int channel, int pos) const noexcept { return lines[(size_t) channel][(size_t) (pos & mask)]; }

    /** Sample j of the block of n just written, `latency` samples back: the input aligned with the
        reported latency. */
    float aligned (int channel, int latency, int n, int j) const noexcept
    {
        return readAt (channel, 2 * length + writePos - latency - n + j);
    }

    /** aligned (channel, latency, n, j) for every j of the block, into dest; n + latency is at
        most the ring's length. */
    void copyAligned (int channel, int latency, int n, float* dest) const noexcept;

private:
    std::vector<float> lines[numChannels];
    int length = 0, mask = 0, writePos = 0;
};
} // namespace vesk
