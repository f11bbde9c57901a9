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

    /** Sizes the line to the next power of two of at least minLength, clears it and sets the
        glide rate to 13 / sampleRate per sample. Allocates. */
    void prepare (double sampleRate, int minLength);

    /** Zeroes the stored audio; delays and write position are kept. */
    void clear() noexcept;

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
        return (1.0f - f) * buf[r] + f * buf[(r - 1) & mask];
    }

    /** Moves the write position on by one sample and glides the delay toward its target. */
    void advance() noexcept
    {
        writePos = (writePos + 1) & mask;
        float delta = targetDelay - currentDelay;
        const float limit = (delta < 0 ? -delta : delta) * glideRate + 0.05f;
        delta = delta > limit ? limit : (delta < -limit ? -limit : delta);
        currentDelay += delta;
    }

private:
    std::vector<float> lines[numChannels];
    int length = 0, mask = 0, writePos = 0;
    float currentDelay = 0.0f, targetDelay = 0.0f, glideRate = 0.0f;
};

/** Smallest power of two that is at least n (and at least 1). */
int nextPowerOfTwoAtLeast (int n) noexcept;
} // namespace vesk
