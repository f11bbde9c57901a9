#pragma once

#include "processor/dsp/DelayStorage.h"

namespace vesk
{
/** Two-channel delay line with a linearly interpolated, gliding read position.

    The read delay moves toward its target by at most |target - current| * glideRate + 0.05 samples
    per sample, so a changing delay bends pitch smoothly instead of jumping. Length is a power of
    two so indices wrap by masking. */
class FracDelayLine
{
public:
    static constexpr int numChannels = DelayStorage::numChannels;

    /** setSampleRate, then allocate. */
    void prepare (double sampleRate, int minLength);

    /** Sets the glide rate to 13 / sampleRate per sample and zeroes the delays; the storage is
        given by allocate(). */
    void setSampleRate (double sampleRate) noexcept;

    /** Sizes the line to the next power of two of at least minLength, empty. The delays are kept,
        so this may run while another thread snaps or glides them. Allocates. */
    void allocate (int minLength) { storage.allocate (minLength); }

    /** Frees the storage. The line must not be written or read until allocated again. */
    void release() { storage.release(); }

    /** Forgets the stored audio: what was written before reads as silence. Costs nothing in
        proportion to the length. Delays and write position are kept. */
    void clear() noexcept { storage.clear(); }

    int getLength() const noexcept { return storage.length; }

    /** Samples written since the last clear, up to the length: reads reaching further back give
        silence. */
    int getHeldSamples() const noexcept { return storage.fresh; }

    /** Target delay in samples, clamped to 0..length - 4. */
    void setTargetDelay (float samples) noexcept;
    float getTargetDelay() const noexcept { return targetDelay; }
    float getCurrentDelay() const noexcept { return currentDelay; }

    /** The current delay jumps to the target (no glide). */
    void snapToTarget() noexcept { currentDelay = targetDelay; }

    /** Writes one sample of a channel at the write position and returns the sample `current delay`
        samples back. Call for every channel, then advance(). */
    float writeAndRead (int channel, float input) noexcept
    {
        storage.write (channel, input);
        const int i = (int) currentDelay;
        return storage.readAt (channel, storage.positionOf (i), i, currentDelay - (float) i);
    }

    /** writeAndRead over n samples of a channel whose delay is at its target (so it does not
        glide); then advanceStretch (n) once for all channels. */
    void writeAndReadStretch (int channel, const float* input, float* output, int n) noexcept
    {
        const int i = (int) currentDelay;
        storage.writeAndReadStretch (channel, input, output, n, i, currentDelay - (float) i);
    }

    /** The writes of writeAndReadStretch without its reads, for audio not read soon
        (DelayStorage::writeStretchForLater); then advanceStretch (n) once for all channels. */
    void writeStretchForLater (int channel, const float* input, int n) noexcept
    {
        storage.writeStretchForLater (channel, input, n);
    }

    /** DelayStorage's borrowing, for a delay at its target while it borrows. */
    bool canBorrow (std::int64_t lenderClock) const noexcept { return storage.canBorrow (lenderClock); }
    void borrow (std::int64_t lenderClock, int n) noexcept { storage.borrow (lenderClock, n); }

    /** Before a block of n samples reads the line: copies back from the lender what the delay can
        reach in it, and `extra` samples more. */
    void repay (const DelayStorage& lender, std::int64_t lenderWritten, int n, int extra) noexcept
    {
        if (storage.owes())
            storage.repay (lender, lenderWritten, (int) delayReachWithin (currentDelay, targetDelay, glideRate, n) + 2, extra);
    }

    /** advance() n times, for a delay at its target. */
    void advanceStretch (int n) noexcept { storage.advanceBy (n); }

    /** Moves the write position on by one sample and glides the delay toward its target. */
    void advance() noexcept
    {
        storage.advance();
        currentDelay = glideDelay (currentDelay, targetDelay, glideRate);
    }

private:
    DelayStorage storage;
    float currentDelay = 0.0f, targetDelay = 0.0f, glideRate = 0.0f;
};
} // namespace vesk
