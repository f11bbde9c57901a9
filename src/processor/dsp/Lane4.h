#pragma once

#include <cstring>

namespace vesk
{
/** Four floats worked on as one SIMD vector where the compiler offers GNU vector extensions, and
    element by element elsewhere. Only what the four-lane filters and the tanh need. */
#if defined(__GNUC__)
using Lane4 = float __attribute__ ((vector_size (16)));

inline Lane4 lane4Min (Lane4 a, Lane4 b) noexcept { return b < a ? b : a; }
inline Lane4 lane4Max (Lane4 a, Lane4 b) noexcept { return a < b ? b : a; }
#else
struct Lane4
{
    float v[4];

    float& operator[] (int i) noexcept { return v[i]; }
    float operator[] (int i) const noexcept { return v[i]; }

    template <typename Op>
    static Lane4 zip (const Lane4& a, const Lane4& b, Op op) noexcept
    {
        return { { op (a.v[0], b.v[0]), op (a.v[1], b.v[1]), op (a.v[2], b.v[2]), op (a.v[3], b.v[3]) } };
    }
    friend Lane4 operator+ (Lane4 a, Lane4 b) noexcept { return zip (a, b, [] (float x, float y) { return x + y; }); }
    friend Lane4 operator- (Lane4 a, Lane4 b) noexcept { return zip (a, b, [] (float x, float y) { return x - y; }); }
    friend Lane4 operator* (Lane4 a, Lane4 b) noexcept { return zip (a, b, [] (float x, float y) { return x * y; }); }
    friend Lane4 operator/ (Lane4 a, Lane4 b) noexcept { return zip (a, b, [] (float x, float y) { return x / y; }); }
    friend Lane4 operator- (Lane4 a) noexcept { return zip (a, a, [] (float x, float) { return -x; }); }
};

inline Lane4 lane4Min (Lane4 a, Lane4 b) noexcept { return Lane4::zip (a, b, [] (float x, float y) { return y < x ? y : x; }); }
inline Lane4 lane4Max (Lane4 a, Lane4 b) noexcept { return Lane4::zip (a, b, [] (float x, float y) { return x < y ? y : x; }); }
#endif

inline Lane4 lane4Fill (float x) noexcept { return Lane4 { x, x, x, x }; }

inline Lane4 lane4Load (const float* p) noexcept
{
    Lane4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void lane4Store (float* p, Lane4 v) noexcept { std::memcpy (p, &v, sizeof (v)); }

inline bool lane4Equal (Lane4 a, Lane4 b) noexcept { return std::memcmp (&a, &b, sizeof (a)) == 0; }
} // namespace vesk
