/*
 * Implements ring sizing and freeing, a stretch write that bypasses the caches, and the debt
 * bookkeeping that lets a line skip writes it shares with a lender ring. borrow advances like
 * advanceBy and records which lender samples the skipped stretch stands for. ageDebt, run from
 * advance and advanceBy, ages that record and drops what the ring has since overwritten. repay
 * copies owed samples from the lender before a read. Only one contiguous stretch is owed, so
 * borrow may extend it only where canBorrow holds.
 */
#include "processor/dsp/DelayStorage.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk
{
int nextPowerOfTwoAtLeast (int n) noexcept
{
    // n of 0 or less gives 1; n 5 gives 8.
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

void DelayStorage::allocate (int minLength)
{
    length = nextPowerOfTwoAtLeast (minLength);
    // The length is a power of two, so `& mask` wraps positions.
    mask = length - 1;
    for (auto& line : lines)
        line.assign ((size_t) length, 0.0f);
    writePos = 0;
    fresh = 0;
    debt = {};
}

void DelayStorage::borrow (std::int64_t lenderClock, int n) noexcept
{
    // A new debt starts at the current write position, before it moves.
    if (debt.count == 0)
        debt = { lenderClock, writePos, 0, 0 };
    debt.count += n;
    writePos = (writePos + n) & mask;
    fresh = fresh + n < length ? fresh + n : length;
    // Length 8 with 10 owed gives lost 2: the two oldest are overwritten.
    if (debt.count > length)
    {
        // What falls off the end of the ring is not owed any more.
        const int lost = debt.count - length;
        debt.lenderClock += lost;
        debt.oldestPos = (debt.oldestPos + lost) & mask;
        debt.count = length;
    }
}

void DelayStorage::ageDebt (int n) noexcept
{
    debt.newestAge += n;
    // Owed samples now older than the ring reaches: length 8, count 3, newestAge 6 gives 1.
    const int lost = debt.newestAge + debt.count - length;
    if (lost <= 0)
        return;
    if (lost >= debt.count)
    {
        debt = {};
        return;
    }
    debt.lenderClock += lost;
    debt.oldestPos = (debt.oldestPos + lost) & mask;
    debt.count -= lost;
}

void DelayStorage::repay (const DelayStorage& lender, std::int64_t lenderWritten, int reach, int extra) noexcept
{
    if (debt.count == 0)
        return;
    // The newest owed samples within reach, plus extra: count 10, newestAge 2, reach 5 and extra 0
    // give due 3.
    const int due = std::min (debt.count, std::max (0, reach - debt.newestAge) + std::max (0, extra));
    if (due == 0)
        return;

    // The newest `due` owed samples: ring positions from `pos`, lender clocks from `clock`.
    const int first = debt.count - due;
    const int pos = (debt.oldestPos + first) & mask;
    const std::int64_t clock = debt.lenderClock + first;
    for (int c = 0; c < numChannels; ++c)
    {
        float* to = lines[c].data();
        const float* from = lender.lines[c].data();
        for (int i = 0; i < due;)
        {
            const int at = (pos + i) & mask;
            const std::int64_t t = clock + i;
            // Each run stops at the wrap of either ring, so it is one straight copy.
            int run = std::min ({ due - i, length - at, lender.length - (int) (t & lender.mask) });
            // Lender clocks below oldestHeld have been overwritten in the lender.
            if (const std::int64_t oldestHeld = lenderWritten - lender.length; t < oldestHeld)
            {
                // Overwritten in the lender since: only a line left unread for longer than the
                // lender's length gets here.
                run = (int) std::min<std::int64_t> (run, oldestHeld - t);
                std::fill (to + at, to + at + run, 0.0f);
            }
            else
            {
                std::copy (from + (t & lender.mask), from + (t & lender.mask) + run, to + at);
            }
            i += run;
        }
    }
    // The newest samples were repaid, so the oldest `first` stay owed, their newest now `due`
    // samples older.
    debt.count = first;
    debt.newestAge += due;
    if (debt.count == 0)
        debt = {};
}

namespace
{
void copyPastCaches (const float* from, float* to, int n) noexcept
{
#if defined(__SSE2__)
    // Plain stores up to the first 16-byte boundary, streamed vectors, plain stores after.
    int i = 0;
    // _mm_stream_ps needs a 16-byte-aligned address.
    for (; i < n && (reinterpret_cast<std::uintptr_t> (to + i) & 15) != 0; ++i)
        to[i] = from[i];
    for (; i + 4 <= n; i += 4)
        _mm_stream_ps (to + i, _mm_loadu_ps (from + i));
    for (; i < n; ++i)
        to[i] = from[i];
#else
    std::copy (from, from + n, to);
#endif
}
} // namespace

void DelayStorage::writeStretchForLater (int channel, const float* input, int n) noexcept
{
    float* buf = lines[channel].data();
    // The stretch splits where the ring wraps.
    const int first = std::min (n, length - writePos);
    copyPastCaches (input, buf + writePos, first);
    copyPastCaches (input + first, buf, n - first);
}

void DelayStorage::release()
{
    for (auto& line : lines)
        std::vector<float>().swap (line);
    length = mask = writePos = fresh = 0;
    debt = {};
}
} // namespace vesk
