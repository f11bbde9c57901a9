#pragma once

#include "processor/dsp/DelayStorage.h"

namespace vesk
{
/** Asks for the cache line of p, about to be written, where the compiler can ask. */
inline void prefetchForWrite (const float* p) noexcept
{
#if defined(__GNUC__)
    __builtin_prefetch (p, 1);
#else
    (void) p;
#endif
}

/** Two-channel delay line written once per sample and read at four gliding, linearly interpolated
    taps. Each tap's delay follows the same glide as FracDelayLine: at most
    |target - current| * glideRate + 0.05 samples per sample. Length is a power of two. */
class MultiTapDelay
{
public:
    static constexpr int numChannels = DelayStorage::numChannels;
    static constexpr int numTaps = 4;

    /** setSampleRate, then allocate. */
    void prepare (double sampleRate, int minLength);

    /** Sets the glide rate to 13 / sampleRate and zeroes the tap delays; the storage is given by
        allocate(). */
    void setSampleRate (double sampleRate) noexcept;

    /** Sizes the line to the next power of two of at least minLength, empty. The tap delays are
        kept, so this may run while another thread snaps them. Allocates. */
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

    /** Some tap is still on its way to its target. */
    bool isGliding() const noexcept { return gliding; }

    /** Target delay of a tap in samples, clamped to 0..length - 4. */
    void setTargetDelay (int tap, float samples) noexcept;
    float getCurrentDelay (int tap) const noexcept { return currentDelay[tap]; }

    void snapToTargets() noexcept;

    void write (int channel, float input) noexcept { storage.write (channel, input); }

    /** write() of n samples of a channel with advances between them, for audio no tap reads soon
        (DelayStorage::writeStretchForLater) and taps that do not glide; then advanceStretch (n)
        once for all channels. */
    void writeStretchForLater (int channel, const float* input, int n) noexcept
    {
        storage.writeStretchForLater (channel, input, n);
    }

    /** write() of n samples of a channel with advances between them, the first at the write
        position; then advanceStretch (n) once for all channels. */
    void writeStretch (int channel, const float* input, int n) noexcept { storage.writeStretch (channel, input, n); }

    /** Asks for the cache lines that writes samplesAhead .. samplesAhead + n - 1 samples from now
        will go to. The line is long and its write position was last touched long ago: a write
        that waits for its line to come in is slow, one that finds it there is not. */
    void prefetchWrites (int samplesAhead, int n) const noexcept
    {
        constexpr int samplesPerCacheLine = 16;
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; i += samplesPerCacheLine)
                prefetchForWrite (storage.lines[c].data() + ((storage.writePos + samplesAhead + i) & storage.mask));
    }

    /** advance() n times, for taps that do not glide. */
    void advanceStretch (int n) noexcept { storage.advanceBy (n); }

    /** Writes the sample of the position the line had samplesAgo advances back, for callers that
        read a stretch of samples first and write them afterwards. */
    void writeAgo (int channel, int samplesAgo, float input) noexcept
    {
        storage.lines[channel][(std::size_t) ((storage.writePos - samplesAgo) & storage.mask)] = input;
    }

    /** DelayStorage's borrowing, for taps that do not glide while they borrow. */
    bool canBorrow (std::int64_t lenderClock) const noexcept { return storage.canBorrow (lenderClock); }
    void borrow (std::int64_t lenderClock, int n) noexcept { storage.borrow (lenderClock, n); }

    /** Before a block of n samples reads the line: copies back from the lender what the taps can
        reach in it, and `extra` samples more. */
    void repay (const DelayStorage& lender, std::int64_t lenderWritten, int n, int extra) noexcept;

    /** The shortest delay any tap has now or will glide through toward its target. */
    float getMinimumDelay() const noexcept;

    /** Fills out[c][tap] for channels 0..channels-1 with the sample `current delay of tap`
        samples before the one last written on that channel, linearly interpolated. */
    void readTaps (float* const* out, int channels) const noexcept
    {
        int newer[numTaps];
        tapPositions (newer);
        for (int c = 0; c < channels; ++c)
            interpolate (c, newer, out[c]);
    }

    /** readTaps (channel, out + numTaps * i) for n samples with an advance() between them, for
        taps that do not glide; then advanceStretch (n) once for all channels. */
    void readStretch (int channel, float* out, int n) const noexcept
    {
        for (int t = 0; t < numTaps; ++t)
            storage.readStretch (channel, out + t, numTaps, n, whole[t], fraction[t]);
    }

    /** readStretch of one tap alone, into out[0 .. n - 1]. */
    void readTapStretch (int channel, int tap, float* out, int n) const noexcept
    {
        storage.readStretch (channel, out, 1, n, whole[tap], fraction[tap]);
    }

    /** readTaps for one channel. */
    void readTaps (int channel, float* out) const noexcept
    {
        int newer[numTaps];
        tapPositions (newer);
        interpolate (channel, newer, out);
    }

    /** Moves the write position on and glides every tap toward its target. */
    void advance() noexcept
    {
        storage.advance();
        if (! gliding)
            return;
        glideTaps();
    }

private:
    void tapPositions (int* newer) const noexcept
    {
        for (int t = 0; t < numTaps; ++t)
            newer[t] = storage.positionOf (whole[t]);
    }

    void interpolate (int channel, const int* newer, float* out) const noexcept
    {
        for (int t = 0; t < numTaps; ++t)
            out[t] = storage.readAt (channel, newer[t], whole[t], fraction[t]);
    }

    void glideTaps() noexcept;
    void updateReadPositions() noexcept;

    DelayStorage storage;
    float currentDelay[numTaps] {}, targetDelay[numTaps] {};
    float glideRate = 0.0f;
    bool gliding = false; // some tap is not yet at its target
    // The current delays split into whole samples and fraction, shared by both channels.
    int whole[numTaps] {};
    float fraction[numTaps] {};
};
} // namespace vesk
