#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk
{
/** Smallest power of two that is at least n (and at least 1). */
int nextPowerOfTwoAtLeast (int n) noexcept;

/** The storage of a two-channel delay line: power-of-two rings written once per sample, which
    know how much was written since they were last cleared, so that forgetting the audio costs
    nothing in proportion to the length. */
struct DelayStorage
{
    static constexpr int numChannels = 2;

    /** Sizes the rings to the next power of two of at least minLength, empty. Allocates. */
    void allocate (int minLength);

    /** Frees the rings. Nothing may be written or read until allocated again. */
    void release();

    /** What was written before reads as silence; the write position is kept. */
    void clear() noexcept
    {
        fresh = 0;
        debt = {};
    }

    void write (int channel, float input) noexcept { lines[channel][(std::size_t) writePos] = input; }

    void advance() noexcept
    {
        writePos = (writePos + 1) & mask;
        fresh += fresh < length ? 1 : 0;
        if (debt.count > 0)
            ageDebt (1);
    }

    /** advance() n times. */
    void advanceBy (int n) noexcept
    {
        writePos = (writePos + n) & mask;
        fresh = fresh + n < length ? fresh + n : length;
        if (debt.count > 0)
            ageDebt (n);
    }

    //==============================================================================
    // Lines that receive the same audio as another ring (the lender) may skip writing it and take
    // it from the lender once something reads it: see borrow() and repay().

    /** Whether n samples the lender received from `lenderClock` on may be borrowed now: nothing
        is owed, or what is owed ends just before them. */
    bool canBorrow (std::int64_t lenderClock) const noexcept
    {
        return debt.count == 0 || (debt.newestAge == 0 && debt.lenderClock + debt.count == lenderClock);
    }

    /** advanceBy (n) without writing: the n samples are those the lender received from
        `lenderClock` on (both channels), to be copied here by repay() before anything reads them.
        Only where canBorrow (lenderClock). */
    void borrow (std::int64_t lenderClock, int n) noexcept;

    /** Copies owed samples back from the lender, newest first: every one younger than `reach`
        samples (counted back from the one last written), and `extra` more. Samples the lender no
        longer holds come back as silence. */
    void repay (const DelayStorage& lender, std::int64_t lenderWritten, int reach, int extra) noexcept;

    bool owes() const noexcept { return debt.count > 0; }

    /** write() of n samples of one channel, the first at the write position, as n calls with an
        advance() between them would; the caller advances once for all channels. */
    void writeStretch (int channel, const float* input, int n) noexcept
    {
        float* buf = lines[channel].data();
        const int first = std::min (n, length - writePos);
        std::copy (input, input + first, buf + writePos);
        std::copy (input + first, input + n, buf);
    }

    /** writeStretch for audio that will not be read soon: it goes past the caches (non-temporal
        stores where the processor has them), which saves reading every line of a long ring into
        the cache only to overwrite it. The values stored are the same. */
    void writeStretchForLater (int channel, const float* input, int n) noexcept;

    /** For each of n samples of one channel: write it, then read `whole + fraction` samples
        before it, as write() and readAt() with an advance() between samples would. The caller
        advances once for all channels. */
    void writeAndReadStretch (int channel, const float* input, float* output, int n, int whole, float fraction) noexcept
    {
        writeStretch (channel, input, n);
        readStretch (channel, output, 1, n, whole, fraction);
    }

    /** readAt() of `whole + fraction` samples before each of the next n write positions, as if
        advance() ran between the reads, into output[i * stride]. */
    void readStretch (int channel, float* output, int stride, int n, int whole, float fraction) const noexcept
    {
        const float* buf = lines[channel].data();
        if (whole < fresh)
        {
            // Everything read was written since the last clear: the read runs through the ring
            // in at most two straight pieces.
            int newer = (writePos + length - whole) & mask;
            for (int i = 0; i < n;)
            {
                const int older = (newer - 1) & mask;
                const int run = std::min (n - i, length - newer);
                const int straight = older + 1 == newer ? run : 1;
                for (int j = 0; j < straight; ++j)
                    output[(i + j) * stride] = (1.0f - fraction) * buf[newer + j] + fraction * buf[older + j];
                i += straight;
                newer = (newer + straight) & mask;
            }
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            const int now = fresh + i < length ? fresh + i : length;
            const int newer = (writePos + i + length - whole) & mask;
            output[i * stride] = (1.0f - fraction) * (whole <= now ? buf[newer] : 0.0f)
                                 + fraction * (whole < now ? buf[(newer - 1) & mask] : 0.0f);
        }
    }

    /** Where the sample `whole` samples before the one last written sits in the ring. */
    int positionOf (int whole) const noexcept { return (writePos + length - whole) & mask; }

    /** The sample `whole + fraction` samples before the one last written, linearly interpolated
        from the ring positions of `whole` and `whole + 1`; samples from before the last clear
        are silence. */
    float readAt (int channel, int newer, int whole, float fraction) const noexcept
    {
        const float* buf = lines[channel].data();
        return (1.0f - fraction) * (whole <= fresh ? buf[newer] : 0.0f)
               + fraction * (whole < fresh ? buf[(newer - 1) & mask] : 0.0f);
    }

    std::vector<float> lines[numChannels];
    int length = 0, mask = 0, writePos = 0;
    int fresh = 0; // samples written since the last clear, up to the length

private:
    void ageDebt (int n) noexcept;

    // The borrowed stretch not yet repaid: `count` samples from ring position `oldestPos` on, which
    // the lender received from `lenderClock` on; the newest of them is `newestAge` samples older
    // than the one last written.
    struct Debt
    {
        std::int64_t lenderClock = 0;
        int oldestPos = 0, count = 0, newestAge = 0;
    } debt;
};

/** The longest delay a delay gliding as glideDelay() can have within the next n samples. */
inline float delayReachWithin (float current, float target, float glideRate, int n) noexcept
{
    if (target <= current)
        return current;
    return std::min (target, current + (float) n * ((target - current) * glideRate + 0.05f));
}

/** One sample's glide of a delay time toward its target: at most |target - current| * glideRate
    + 0.05 samples, so a changing delay bends pitch smoothly instead of jumping. */
inline float glideDelay (float current, float target, float glideRate) noexcept
{
    const float delta = target - current;
    const float limit = (delta < 0 ? -delta : delta) * glideRate + 0.05f;
    return current + (delta > limit ? limit : (delta < -limit ? -limit : delta));
}
} // namespace vesk
