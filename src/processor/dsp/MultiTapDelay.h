#pragma once

#include <cstddef>
#include <vector>

namespace vesk
{
/** Two-channel delay line written once per sample and read at four gliding, linearly interpolated
    taps. Each tap's delay follows the same glide as FracDelayLine: at most
    |target - current| * glideRate + 0.05 samples per sample. Length is a power of two. */
class MultiTapDelay
{
public:
    static constexpr int numChannels = 2;
    static constexpr int numTaps = 4;

    /** Sizes the line to the next power of two of at least minLength, clears it, zeroes the tap
        delays and sets the glide rate to 13 / sampleRate. Allocates. */
    void prepare (double sampleRate, int minLength);

    /** Zeroes the stored audio; delays and write position are kept. */
    void clear() noexcept;

    int getLength() const noexcept { return length; }

    /** Target delay of a tap in samples, clamped to 0..length - 4. */
    void setTargetDelay (int tap, float samples) noexcept;
    float getCurrentDelay (int tap) const noexcept { return currentDelay[tap]; }

    void snapToTargets() noexcept;

    void write (int channel, float input) noexcept { lines[channel][(std::size_t) writePos] = input; }

    /** Fills out[tap] with, for every tap, the sample `current delay of tap` samples before the
        one last written on this channel, linearly interpolated. */
    void readTaps (int channel, float* out) const noexcept
    {
        const float* buf = lines[channel].data();
        for (int t = 0; t < numTaps; ++t)
        {
            const int r = (writePos + length - whole[t]) & mask;
            out[t] = (1.0f - fraction[t]) * buf[r] + fraction[t] * buf[(r - 1) & mask];
        }
    }

    /** Moves the write position on and glides every tap toward its target. */
    void advance() noexcept
    {
        writePos = (writePos + 1) & mask;
        if (! gliding)
            return;
        glideTaps();
    }

private:
    void glideTaps() noexcept;
    void updateReadPositions() noexcept;

    std::vector<float> lines[numChannels];
    int length = 0, mask = 0, writePos = 0;
    float currentDelay[numTaps] {}, targetDelay[numTaps] {};
    float glideRate = 0.0f;
    bool gliding = false; // some tap is not yet at its target
    // The current delays split into whole samples and fraction, shared by both channels.
    int whole[numTaps] {};
    float fraction[numTaps] {};
};
} // namespace vesk
