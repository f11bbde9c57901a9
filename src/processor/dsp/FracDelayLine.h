#pragma once

#include <cstddef>
#include <vector>

namespace vesk
{
/** Two-channel delay line with a linearly interpolated, gliding read position.

    The read delay moves toward its target by at most |target - current| * glideRate + 0.05 samples
    per sample, so a changing delay bends pitch smoothly instead of jumping. Length is a power of
    two so indices wrap by masking. */
class FracDelayLine
{
public:
    static constexpr int numChannels = 2;

    /** setSampleRate, then allocate. */
    void prepare (double sampleRate, int minLength);

    /** Sets the glide rate to 13 / sampleRate per sample and zeroes the delays; the storage is
        given by allocate(). */
    void setSampleRate (double sampleRate) noexcept;

    /** Sizes the line to the next power of two of at least minLength, empty. The delays are kept,
        so this may run while another thread snaps or glides them. Allocates. */
    void allocate (int minLength);

    /** Frees the storage. The line must not be written or read until allocated again. */
    void release();

    /** Forgets the stored audio: what was written before reads as silence. Costs nothing in
        proportion to the length. Delays and write position are kept. */
    void clear() noexcept { fresh = 0; }

    int getLength() const noexcept { return length; }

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
        auto* buf = lines[(size_t) channel].data();
        buf[writePos] = input;
        const int i = (int) currentDelay;
        const float f = currentDelay - (float) i;
        const int r = (writePos + length - i) & mask;
        // Samples from before the last clear are silence.
        const float newer = i <= fresh ? buf[r] : 0.0f;
        const float older = i < fresh ? buf[(r - 1) & mask] : 0.0f;
        return (1.0f - f) * newer + f * older;
    }

    /** Moves the write position on by one sample and glides the delay toward its target. */
    void advance() noexcept
    {
        writePos = (writePos + 1) & mask;
        fresh += fresh < length ? 1 : 0;
        float delta = targetDelay - currentDelay;
        const float limit = (delta < 0 ? -delta : delta) * glideRate + 0.05f;
        delta = delta > limit ? limit : (delta < -limit ? -limit : delta);
        currentDelay += delta;
    }

private:
    std::vector<float> lines[numChannels];
    int length = 0, mask = 0, writePos = 0;
    int fresh = 0; // samples written since the last clear, up to the length
    float currentDelay = 0.0f, targetDelay = 0.0f, glideRate = 0.0f;
};

/** Smallest power of two that is at least n (and at least 1). */
int nextPowerOfTwoAtLeast (int n) noexcept;
} // namespace vesk
