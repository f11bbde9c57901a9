/*
 * Gives four floats a common interface of arithmetic, min, max, fill, unaligned load and store,
 * bitwise equality and a 4x4 transpose. With GNU vector extensions the operators are built in;
 * elsewhere a struct applies each one lane by lane.
 */
#pragma once

#include <cstring>
#include <utility>

namespace vesk
{
/** Four floats worked on as one SIMD vector where the compiler offers GNU vector extensions, and
    element by element elsewhere. Only what the four-lane filters and the tanh need. */
#if defined(__GNUC__)
using Lane4 = float __attribute__ ((vector_size (16)));

// The comparison gives a per-lane mask that selects b only where b < a. So a comparison involving
// NaN keeps a's lane.
inline Lane4 lane4Min (Lane4 a, Lane4 b) noexcept
{
    return b < a ? b : a;
}
// As in lane4Min, a's lane is kept unless a < b holds in that lane.
inline Lane4 lane4Max (Lane4 a, Lane4 b) noexcept
{
    return a < b ? b : a;
}
#else
struct Lane4
{
    float v[4];

    float& operator[] (int i) noexcept { return v[i]; }
    float operator[] (int i) const noexcept { return v[i]; }

    // Applies op to matching lanes of a and b. Unary minus passes a twice and ignores the second
    // value.
    template <typename Op>
    static Lane4 zip (const Lane4& a, const Lane4& b, Op op) noexcept
    {
        return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
    }
    friend Lane4 operator+ (Lane4 a, Lane4 b) noexcept
    {
        return zip (a, b, [] (float x, float y) { return x + y; });
    }
    friend Lane4 operator- (Lane4 a, Lane4 b) noexcept
    {
        return zip (a, b, [] (float x, float y) { return x - y; });
    }
    friend Lane4 operator* (Lane4 a, Lane4 b) noexcept
    {
        return zip (a, b, [] (float x, float y) { return x * y; });
    }
    friend Lane4 operator/ (Lane4 a, Lane4 b) noexcept
    {
        return zip (a, b, [] (float x, float y) { return x / y; });
    }
    friend Lane4 operator- (Lane4 a) noexcept
    {
        return zip (a, a, [] (float x, float) { return -x; });
    }
};

inline Lane4 lane4Min (Lane4 a, Lane4 b) noexcept
{
    return Lane4::zip (a, b, [] (float x, float y) { return y < x ? y : x; });
}
inline Lane4 lane4Max (Lane4 a, Lane4 b) noexcept
{
    return Lane4::zip (a, b, [] (float x, float y) { return x < y ? y : x; });
}
#endif

inline Lane4 lane4Fill (float x) noexcept
{
    return Lane4 { x, x, x, x };
}

inline Lane4 lane4Load (const float* p) noexcept
{
    Lane4 v;
    // memcpy allows p to have any alignment, but it must point to four readable floats.
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void lane4Store (float* p, Lane4 v) noexcept
{
    std::memcpy (p, &v, sizeof (v));
}

// Compares bytes rather than float values. So -0.0f and 0.0f count as different, while two
// identical NaNs count as equal.
inline bool lane4Equal (Lane4 a, Lane4 b) noexcept
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

/** Rows r[0..3] become columns: afterwards r[j][i] is what r[i][j] was. */
inline void lane4Transpose (Lane4* r) noexcept
{
#if defined(__clang__)
    // Interleaves pairs of rows: t0 is r0[0], r1[0], r0[1], r1[1]. Joining the low halves of t0
    // and t2 then gives r0[0], r1[0], r2[0], r3[0], which is the new row 0.
    const Lane4 t0 = __builtin_shufflevector (r[0], r[1], 0, 4, 1, 5), t1 = __builtin_shufflevector (r[0], r[1], 2, 6, 3, 7);
    const Lane4 t2 = __builtin_shufflevector (r[2], r[3], 0, 4, 1, 5), t3 = __builtin_shufflevector (r[2], r[3], 2, 6, 3, 7);
    r[0] = __builtin_shufflevector (t0, t2, 0, 1, 4, 5);
    r[1] = __builtin_shufflevector (t0, t2, 2, 3, 6, 7);
    r[2] = __builtin_shufflevector (t1, t3, 0, 1, 4, 5);
    r[3] = __builtin_shufflevector (t1, t3, 2, 3, 6, 7);
#elif defined(__GNUC__)
    using Mask = int __attribute__ ((vector_size (16)));
    const Mask lowPairs { 0, 4, 1, 5 }, highPairs { 2, 6, 3, 7 }, lowHalves { 0, 1, 4, 5 }, highHalves { 2, 3, 6, 7 };
    const Lane4 t0 = __builtin_shuffle (r[0], r[1], lowPairs), t1 = __builtin_shuffle (r[0], r[1], highPairs);
    const Lane4 t2 = __builtin_shuffle (r[2], r[3], lowPairs), t3 = __builtin_shuffle (r[2], r[3], highPairs);
    r[0] = __builtin_shuffle (t0, t2, lowHalves);
    r[1] = __builtin_shuffle (t0, t2, highHalves);
    r[2] = __builtin_shuffle (t1, t3, lowHalves);
    r[3] = __builtin_shuffle (t1, t3, highHalves);
#else
    // j starts past i, so each off-diagonal pair is swapped exactly once.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            std::swap (r[i][j], r[j][i]);
#endif
}
} // namespace vesk
