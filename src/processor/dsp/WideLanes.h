#pragma once

// Eight floats as one 256-bit vector, for the banks that run many bands' sections side by side.
// Only on x86-64 with GNU compilers, and only where the processor has AVX2 and fused
// multiply-adds (wideLanesAvailable()); the functions below are built for those instructions and
// must not be reached elsewhere. They take and return 256-bit vectors and are always inlined: an
// includer silences GCC's note on how such values would cross a real call (-Wpsabi).

#if defined(__GNUC__) && defined(__x86_64__)
#define VESK_WIDE_LANES 1

#include "processor/dsp/BandOutputShaping.h"

#include <immintrin.h>

namespace vesk::wide
{
inline bool wideLanesAvailable() noexcept
{
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

#pragma GCC push_options
#pragma GCC target("avx2,fma")

using Lane8 = __m256;

/** fastTanh of eight values; the division is a refined reciprocal estimate, as exact as the
    approximant. */
[[gnu::always_inline]] inline Lane8 tanh8 (Lane8 v) noexcept
{
    const Lane8 one = _mm256_set1_ps (1.0f), limit = _mm256_set1_ps (9.0f);
    const Lane8 x = _mm256_min_ps (_mm256_max_ps (v, -limit), limit), y = x * x;
    Lane8 num, den;
    detail::tanhTerms (y, num, den);
    Lane8 r = _mm256_rcp_ps (den);
    r = r + r * (one - den * r);
    return _mm256_min_ps (_mm256_max_ps (x * num * r, -one), one);
}

/** Rows r[0..7] become columns: afterwards r[j][i] is what r[i][j] was. */
[[gnu::always_inline]] inline void transpose8 (Lane8* r) noexcept
{
    const Lane8 t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
    const Lane8 t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
    const Lane8 t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
    const Lane8 t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
    const Lane8 s0 = _mm256_shuffle_ps (t0, t2, 0x44), s1 = _mm256_shuffle_ps (t0, t2, 0xee);
    const Lane8 s2 = _mm256_shuffle_ps (t1, t3, 0x44), s3 = _mm256_shuffle_ps (t1, t3, 0xee);
    const Lane8 s4 = _mm256_shuffle_ps (t4, t6, 0x44), s5 = _mm256_shuffle_ps (t4, t6, 0xee);
    const Lane8 s6 = _mm256_shuffle_ps (t5, t7, 0x44), s7 = _mm256_shuffle_ps (t5, t7, 0xee);
    r[0] = _mm256_permute2f128_ps (s0, s4, 0x20);
    r[1] = _mm256_permute2f128_ps (s1, s5, 0x20);
    r[2] = _mm256_permute2f128_ps (s2, s6, 0x20);
    r[3] = _mm256_permute2f128_ps (s3, s7, 0x20);
    r[4] = _mm256_permute2f128_ps (s0, s4, 0x31);
    r[5] = _mm256_permute2f128_ps (s1, s5, 0x31);
    r[6] = _mm256_permute2f128_ps (s2, s6, 0x31);
    r[7] = _mm256_permute2f128_ps (s3, s7, 0x31);
}

#pragma GCC pop_options
} // namespace vesk::wide
#else
#define VESK_WIDE_LANES 0
#endif
