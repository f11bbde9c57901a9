#include "processor/dsp/DelayStorage.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk
{
int nextPowerOfTwoAtLeast (int n) noexcept
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

void DelayStorage::allocate (int minLength)
{
    length = nextPowerOfTwoAtLeast (minLength);
    mask = length - 1;
    for (auto& line : lines)
        line.assign ((size_t) length, 0.0f);
    writePos = 0;
    fresh = 0;
}

namespace
{
void copyPastCaches (const float* from, float* to, int n) noexcept
{
#if defined(__SSE2__)
    // Plain stores up to the first 16-byte boundary, streamed vectors, plain stores after.
    int i = 0;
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
    const int first = std::min (n, length - writePos);
    copyPastCaches (input, buf + writePos, first);
    copyPastCaches (input + first, buf, n - first);
}

void DelayStorage::release()
{
    for (auto& line : lines)
        std::vector<float>().swap (line);
    length = mask = writePos = fresh = 0;
}
} // namespace vesk
