#pragma once

#include <bit>
#include <cstdint>

/** Double-precision exp, log, tanh and sin/cos for the FIR designer's per-bin loops, which evaluate
    the response model millions of times per design. They are branch-free arithmetic and integer
    bit work, without calls or errno, and evaluate their polynomials in Estrin form (short
    dependency chains), so the loops that use them vectorise and pipeline. Accuracy is within
    about 1e-14 of the library functions on the ranges noted. */
namespace vesk::designmath
{
#define VESK_DESIGN_INLINE [[gnu::always_inline]] inline

// 1.5 × 2^52: adding it rounds a double to an integer held in the low mantissa bits.
inline constexpr double roundingMagic = 6755399441055744.0;
inline constexpr double ln2Hi = 6.93147180369123816490e-01; // trailing zeros: k × ln2Hi is exact
inline constexpr double ln2Lo = 1.90821492927058770002e-10;
inline constexpr double log2e = 1.4426950408889634074;

VESK_DESIGN_INLINE std::int64_t bitsOf (double x) noexcept
{
    return std::bit_cast<std::int64_t> (x);
}
VESK_DESIGN_INLINE double fromBits (std::int64_t b) noexcept
{
    return std::bit_cast<double> (b);
}

/** e^x; results below e^−700 (about 1e−304) are flushed to zero, x above 700 is taken as 700. */
VESK_DESIGN_INLINE double exp (double x) noexcept
{
    const bool tiny = x < -700.0;
    x = x < -700.0 ? -700.0 : (x > 700.0 ? 700.0 : x);
    const double shifted = x * log2e + roundingMagic;
    const double k = shifted - roundingMagic;
    const double r = (x - k * ln2Hi) - k * ln2Lo; // |r| ≤ ln2 / 2

    // Taylor series to r^12 / 12!, within 2e−16 of e^r on |r| ≤ ln2 / 2.
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double p01 = 1.0 + r, p23 = 1.0 / 2.0 + r * (1.0 / 6.0), p45 = 1.0 / 24.0 + r * (1.0 / 120.0);
    const double p67 = 1.0 / 720.0 + r * (1.0 / 5040.0), p89 = 1.0 / 40320.0 + r * (1.0 / 362880.0);
    const double pAB = 1.0 / 3628800.0 + r * (1.0 / 39916800.0), pC = 1.0 / 479001600.0;
    const double p = (p01 + r2 * p23) + r4 * (p45 + r2 * p67) + r8 * ((p89 + r2 * pAB) + r4 * pC);

    // Multiply by 2^k through the exponent bits.
    const std::int64_t k64 = bitsOf (shifted) - bitsOf (roundingMagic);
    const double result = fromBits (bitsOf (p) + (k64 << 52));
    return tiny ? 0.0 : result;
}

/** Natural logarithm of a positive normal x (zero gives about −709). */
VESK_DESIGN_INLINE double log (double x) noexcept
{
    const std::int64_t bits = bitsOf (x);
    std::int64_t e = (bits >> 52) - 1023;
    double m = fromBits ((bits & 0x000FFFFFFFFFFFFFLL) | 0x3FF0000000000000LL); // 1 ≤ m < 2
    const bool high = m > 1.4142135623730951;
    m = high ? m * 0.5 : m;
    e = high ? e + 1 : e;
    const double ed = fromBits (e + bitsOf (roundingMagic)) - roundingMagic;

    // log m = 2 atanh s with |s| ≤ 0.1716: the odd series to s^19 is below 1e−16.
    const double s = (m - 1.0) / (m + 1.0);
    const double t = s * s, t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
    const double a01 = 1.0 + t * (1.0 / 3.0), a23 = 1.0 / 5.0 + t * (1.0 / 7.0), a45 = 1.0 / 9.0 + t * (1.0 / 11.0);
    const double a67 = 1.0 / 13.0 + t * (1.0 / 15.0), a89 = 1.0 / 17.0 + t * (1.0 / 19.0);
    const double series = (a01 + t2 * a23) + t4 * (a45 + t2 * a67) + t8 * a89;
    return ed * ln2Hi + (ed * ln2Lo + 2.0 * s * series);
}

VESK_DESIGN_INLINE double tanh (double x) noexcept
{
    // Beyond ±20 tanh is ±1 to double precision.
    x = x < -20.0 ? -20.0 : (x > 20.0 ? 20.0 : x);
    const double e2 = exp (2.0 * x);
    return (e2 - 1.0) / (e2 + 1.0);
}

/** The angle reduced to |r| ≤ π; exact enough for angles up to about 1e6 rad. */
VESK_DESIGN_INLINE double reduceAngle (double a) noexcept
{
    constexpr double invTwoPi = 0.15915494309189533577;
    constexpr double twoPiHi = 6.28318530717958623200;
    constexpr double twoPiLo = 2.44929359829470635445e-16;
    const double k = (a * invTwoPi + roundingMagic) - roundingMagic;
    return (a - k * twoPiHi) - k * twoPiLo;
}

// Taylor series of cos and sin to r^26 / 26! and r^27 / 27!, in t = r²: below 1e−15 on |r| ≤ π.
VESK_DESIGN_INLINE double cosReduced (double r) noexcept
{
    const double t = r * r, t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
    const double c01 = 1.0 - t * (1.0 / 2.0), c23 = 1.0 / 24.0 - t * (1.0 / 720.0);
    const double c45 = 1.0 / 40320.0 - t * (1.0 / 3628800.0), c67 = 1.0 / 479001600.0 - t * (1.0 / 87178291200.0);
    const double c89 = 1.0 / 20922789888000.0 - t * (1.0 / 6402373705728000.0);
    const double cAB = 1.0 / 2432902008176640000.0 - t * (1.0 / 1124000727777607680000.0);
    const double cCD = 1.0 / 620448401733239439360000.0 - t * (1.0 / 403291461126605635584000000.0);
    return (c01 + t2 * c23) + t4 * (c45 + t2 * c67) + t8 * ((c89 + t2 * cAB) + t4 * cCD);
}

VESK_DESIGN_INLINE double sinReduced (double r) noexcept
{
    const double t = r * r, t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
    const double s01 = 1.0 - t * (1.0 / 6.0), s23 = 1.0 / 120.0 - t * (1.0 / 5040.0);
    const double s45 = 1.0 / 362880.0 - t * (1.0 / 39916800.0), s67 = 1.0 / 6227020800.0 - t * (1.0 / 1307674368000.0);
    const double s89 = 1.0 / 355687428096000.0 - t * (1.0 / 121645100408832000.0);
    const double sAB = 1.0 / 51090942171709440000.0 - t * (1.0 / 25852016738884976640000.0);
    const double sCD = 1.0 / 15511210043330985984000000.0 - t * (1.0 / 10888869450418352160768000000.0);
    return r * ((s01 + t2 * s23) + t4 * (s45 + t2 * s67) + t8 * ((s89 + t2 * sAB) + t4 * sCD));
}

/** Absolute error below 1e−13 for angles up to about 1e6 rad. */
VESK_DESIGN_INLINE double cos (double a) noexcept
{
    return cosReduced (reduceAngle (a));
}

VESK_DESIGN_INLINE double sin (double a) noexcept
{
    return sinReduced (reduceAngle (a));
}

#undef VESK_DESIGN_INLINE
} // namespace vesk::designmath
