#pragma once

// Floats side by side in 256- or 512-bit vectors, for the banks that run many bands' sections at
// once. Only on x86-64 with GNU compilers. The helpers below are written once in GNU vector
// arithmetic and always inlined: each is built into its caller, for that caller's instructions,
// which must be those of its width (wideLanesAvailable() for 8 lanes, widestLanesAvailable() for
// 16). They take and return vectors: an includer silences GCC's note on how such values would
// cross a real call (-Wpsabi).

#include <atomic>

namespace vesk::wide
{
/** The widest vectors, in floats (8 or 16), the banks may use from now on, so that tests can
    check each width where the processor has the wider one; a limit below 8 turns the banks off. */
inline std::atomic<int> laneLimit { 16 };

inline void limitLanesForTesting (int lanes) noexcept
{
    laneLimit.store (lanes);
}
} // namespace vesk::wide

#if defined(__GNUC__) && defined(__x86_64__)
#define VESK_WIDE_LANES 1

#include "processor/dsp/BandOutputShaping.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vesk::wide
{
/** 256-bit vectors with fused multiply-adds. */
inline bool wideLanesAvailable() noexcept
{
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

/** 512-bit vectors as well. */
inline bool widestLanesAvailable() noexcept
{
    return wideLanesAvailable() && __builtin_cpu_supports ("avx512f");
}

/** The most floats a vector of this processor holds, 16 or 8, within the tests' limit; 0 where
    it has neither width or the banks are off. */
inline int widestLanesAllowed() noexcept
{
    const int limit = laneLimit.load (std::memory_order_relaxed);
    if (limit >= 16 && widestLanesAvailable())
        return 16;
    if (limit >= 8 && wideLanesAvailable())
        return 8;
    return 0;
}

typedef float Lanes4 __attribute__ ((vector_size (16)));
typedef float Lanes8 __attribute__ ((vector_size (32)));
typedef float Lanes16 __attribute__ ((vector_size (64)));

template <typename V>
inline constexpr int lanesIn = (int) (sizeof (V) / sizeof (float));

template <typename V>
[[gnu::always_inline]] inline V load (const float* p) noexcept
{
    V v;
    std::memcpy (&v, p, sizeof (V));
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void store (float* p, V v) noexcept
{
    std::memcpy (p, &v, sizeof (V));
}

// Lane by lane: the larger (smaller) of a and b, b where they compare equal.
[[gnu::always_inline]] inline Lanes8 maxLanes (Lanes8 a, Lanes8 b) noexcept
{
    return __builtin_ia32_maxps256 (a, b);
}

[[gnu::always_inline]] inline Lanes8 minLanes (Lanes8 a, Lanes8 b) noexcept
{
    return __builtin_ia32_minps256 (a, b);
}

[[gnu::always_inline]] inline Lanes16 maxLanes (Lanes16 a, Lanes16 b) noexcept
{
    return __builtin_ia32_maxps512_mask (a, b, a, (unsigned short) 0xffff, _MM_FROUND_CUR_DIRECTION);
}

[[gnu::always_inline]] inline Lanes16 minLanes (Lanes16 a, Lanes16 b) noexcept
{
    return __builtin_ia32_minps512_mask (a, b, a, (unsigned short) 0xffff, _MM_FROUND_CUR_DIRECTION);
}

/** Every lane of v held between low and high. */
template <typename V>
[[gnu::always_inline]] inline V clampLanes (V v, float low, float high) noexcept
{
    return minLanes (maxLanes (v, V {} + low), V {} + high);
}

/** fastTanh of every lane, exactly as the engine's where the caller does not fuse products into
    sums. */
template <typename V>
[[gnu::always_inline]] inline V exactTanh (V v) noexcept
{
    const V x = clampLanes (v, -9.0f, 9.0f);
    return clampLanes (detail::tanhRatio (x, x * x), -1.0f, 1.0f);
}

/** exactTanh of lanes that all lie within +-1, as an odd polynomial fitted to it: within 3.4e-7
    of it there (a few float roundings), at a third of the cost. A band's shaper mostly sees values
    this small; allWithinUnity() says where it may stand in. */
template <typename V>
[[gnu::always_inline]] inline V tanhWithinUnity (V x) noexcept
{
    const V y = x * x;
    return x
           * (1.0f
              + y
                    * (-3.333298678e-01f
                       + y
                             * (1.332640888e-01f
                                + y
                                      * (-5.349870830e-02f
                                         + y * (2.035976125e-02f + y * (-6.259341353e-03f + y * 1.058265405e-03f))))));
}

/** Whether every lane of every value lies within +-1. */
template <typename V>
[[gnu::always_inline]] inline bool allWithinUnity (const V* values, int numValues) noexcept
{
    typedef std::int32_t Bits8 __attribute__ ((vector_size (32)));
    typedef std::int32_t Bits16 __attribute__ ((vector_size (64)));
    using Bits = std::conditional_t<sizeof (V) == sizeof (Lanes16), Bits16, Bits8>;
    Bits peak {};
    for (int i = 0; i < numValues; ++i)
    {
        const Bits magnitude = (Bits) values[i] & 0x7fffffff; // the bits, less the sign
        peak = magnitude > peak ? magnitude : peak;
    }
    for (int j = 0; j < lanesIn<V>; ++j)
        if (peak[j] > 0x3f800000) // 1.0f, and anything larger, infinite or not a number
            return false;
    return true;
}

[[gnu::always_inline]] inline Lanes8 reciprocalEstimate (Lanes8 v) noexcept
{
    return __builtin_ia32_rcpps256 (v);
}

[[gnu::always_inline]] inline Lanes16 reciprocalEstimate (Lanes16 v) noexcept
{
    return __builtin_ia32_rcp14ps512_mask (v, v, (unsigned short) 0xffff);
}

/** a b + c, rounded once. */
[[gnu::always_inline]] inline Lanes8 fusedMultiplyAdd (Lanes8 a, Lanes8 b, Lanes8 c) noexcept
{
    return __builtin_ia32_vfmaddps256 (a, b, c);
}

[[gnu::always_inline]] inline Lanes16 fusedMultiplyAdd (Lanes16 a, Lanes16 b, Lanes16 c) noexcept
{
    return __builtin_ia32_vfmaddps512_mask (a, b, c, (unsigned short) 0xffff, _MM_FROUND_CUR_DIRECTION);
}

namespace detail
{
/** Lanes whose every product is fused into the sum it goes into, whatever the compiler would
    contract: the engine's polynomials evaluated on them use fused multiply-adds throughout. */
template <typename V>
struct Fused
{
    V v;
};

template <typename V>
struct FusedProduct
{
    V a, b;
};

template <typename V>
[[gnu::always_inline]] inline Fused<V> operator+ (Fused<V> a, float k) noexcept
{
    return { a.v + k };
}

template <typename V>
[[gnu::always_inline]] inline FusedProduct<V> operator* (Fused<V> a, Fused<V> b) noexcept
{
    return { a.v, b.v };
}

template <typename V>
[[gnu::always_inline]] inline Fused<V> operator+ (Fused<V> c, FusedProduct<V> p) noexcept
{
    return { fusedMultiplyAdd (p.a, p.b, c.v) };
}
} // namespace detail

/** fastTanh of every lane, the cheaper way: the polynomials with fused multiply-adds, the
    division a refined reciprocal estimate, as exact as the approximant. */
template <typename V>
[[gnu::always_inline]] inline V tanh (V v) noexcept
{
    const V one = V {} + 1.0f, x = clampLanes (v, -9.0f, 9.0f);
    detail::Fused<V> num, den;
    vesk::detail::tanhTerms (detail::Fused<V> { x * x }, num, den);
    V r = reciprocalEstimate (den.v);
    r = fusedMultiplyAdd (r, fusedMultiplyAdd (-den.v, r, one), r);
    return clampLanes (x * num.v * r, -1.0f, 1.0f);
}

/** Rows r[0..7] become columns: afterwards r[j][i] is what r[i][j] was. */
[[gnu::always_inline]] inline void transpose8 (Lanes8* r) noexcept
{
    typedef int Order __attribute__ ((vector_size (32)));
    constexpr Order unpackLow { 0, 8, 1, 9, 4, 12, 5, 13 }, unpackHigh { 2, 10, 3, 11, 6, 14, 7, 15 };
    constexpr Order pairsLow { 0, 1, 8, 9, 4, 5, 12, 13 }, pairsHigh { 2, 3, 10, 11, 6, 7, 14, 15 };
    constexpr Order halvesLow { 0, 1, 2, 3, 8, 9, 10, 11 }, halvesHigh { 4, 5, 6, 7, 12, 13, 14, 15 };
    Lanes8 t[8], s[8];
    for (int i = 0; i < 8; i += 2)
    {
        t[i] = __builtin_shuffle (r[i], r[i + 1], unpackLow);
        t[i + 1] = __builtin_shuffle (r[i], r[i + 1], unpackHigh);
    }
    for (int i = 0; i < 8; i += 4)
        for (int j = 0; j < 2; ++j)
        {
            s[i + 2 * j] = __builtin_shuffle (t[i + j], t[i + j + 2], pairsLow);
            s[i + 2 * j + 1] = __builtin_shuffle (t[i + j], t[i + j + 2], pairsHigh);
        }
    for (int i = 0; i < 4; ++i)
    {
        r[i] = __builtin_shuffle (s[i], s[i + 4], halvesLow);
        r[i + 4] = __builtin_shuffle (s[i], s[i + 4], halvesHigh);
    }
}

/** The sums of the even lanes and of the odd lanes, pairwise from the halves down. */
template <typename V>
[[gnu::always_inline]] inline void sumEvenAndOdd (V v, float& even, float& odd) noexcept
{
    if constexpr (sizeof (V) == sizeof (Lanes4))
    {
        even = v[0] + v[2];
        odd = v[1] + v[3];
    }
    else
    {
        using Half = std::conditional_t<sizeof (V) == sizeof (Lanes16), Lanes8, Lanes4>;
        const float* lanes = reinterpret_cast<const float*> (&v);
        sumEvenAndOdd (load<Half> (lanes) + load<Half> (lanes + lanesIn<Half>), even, odd);
    }
}
} // namespace vesk::wide
#else
#define VESK_WIDE_LANES 0
#endif
