#pragma once

#include "processor/dsp/DesignMath.h"

#include <algorithm>
#include <cmath>

/** The band-response formulas, written once for two kinds of math: the library functions (the
    response model the editor draws with) and the vectorisable ones of the FIR designer's per-bin
    loops. Math provides exp, log, log10, pow, tanh and cos. */
namespace vesk::formulas
{
struct LibraryMath
{
    static double exp (double x) noexcept { return std::exp (x); }
    static double log10 (double x) noexcept { return std::log10 (x); }
    static double pow (double x, double y) noexcept { return std::pow (x, y); }
    static double tanh (double x) noexcept { return std::tanh (x); }
    static double cos (double x) noexcept { return std::cos (x); }
};

struct VectorMath
{
    [[gnu::always_inline]] static double exp (double x) noexcept { return designmath::exp (x); }
    [[gnu::always_inline]] static double log10 (double x) noexcept { return designmath::log (x) * 0.43429448190325182765; }
    [[gnu::always_inline]] static double pow (double x, double y) noexcept { return designmath::exp (y * designmath::log (x)); }
    [[gnu::always_inline]] static double tanh (double x) noexcept { return designmath::tanh (x); }
    [[gnu::always_inline]] static double cos (double x) noexcept { return designmath::cos (x); }
};

inline constexpr double cutFloorDb = -120.0;
inline constexpr double notchFloorDb = -90.0;

template <typename Math>
[[gnu::always_inline]] inline double gaussian (double x) noexcept
{
    return Math::exp (-0.5 * x * x);
}

/** 1..2 over the lower half of the flatness, 2..8 over the upper. */
inline double flatBellExponent (double flatness) noexcept
{
    const double p = std::clamp (flatness, 0.0, 1.0);
    return p < 0.5 ? 2.0 * p + 1.0 : (p - 0.5) * 12.0 + 2.0;
}

template <typename Math>
[[gnu::always_inline]] inline double flatBell (double x, double exponent) noexcept
{
    return Math::exp (-0.5 * Math::pow (x * x, exponent));
}

template <typename Math>
[[gnu::always_inline]] inline double ripple (double x, double rings) noexcept
{
    const double r = std::clamp (rings, 1.0, 6.0);
    const double spread = x / ((r - 1.0) * 0.5 + 1.0);
    return Math::cos (r * 2.2 * x) * Math::exp (-0.5 * spread * spread);
}

template <typename Math>
[[gnu::always_inline]] inline double lowShelf (double x) noexcept
{
    return (1.0 - Math::tanh (1.2 * x)) * 0.5;
}

template <typename Math>
[[gnu::always_inline]] inline double highShelf (double x) noexcept
{
    return (Math::tanh (1.2 * x) + 1.0) * 0.5;
}

template <typename Math>
[[gnu::always_inline]] inline double tilt (double x) noexcept
{
    return Math::tanh (1.2 * x);
}

/** Cut order in 6 dB steps for a slope in dB per octave. */
inline double cutOrder (double slope) noexcept
{
    return std::min (std::max (slope, 6.0), 96.0) / 6.0;
}

enum class CutKind
{
    firstOrder,
    secondOrder, // one resonant second-order section
    higherOrder // the section, then plain first-order roll-off for the rest
};

inline CutKind cutKind (double order) noexcept
{
    if (order <= 1.5)
        return CutKind::firstOrder;
    return order - 2.0 > 0.01 ? CutKind::higherOrder : CutKind::secondOrder;
}

/** A cut in dB for c² = (corner / f)² (Low Cut) or (f / corner)² (High Cut). */
template <typename Math, CutKind kind>
[[gnu::always_inline]] inline double cutDb (double c2, double q, double order) noexcept
{
    double dB;
    if constexpr (kind == CutKind::firstOrder)
    {
        dB = -10.0 * Math::log10 (c2 + 1.0);
    }
    else
    {
        const double d = std::max (q, 0.3);
        const double oneMinus = 1.0 - c2;
        double power = c2 * (1.0 / (d * d)) + oneMinus * oneMinus;
        if constexpr (kind == CutKind::higherOrder)
            power *= Math::pow (c2, order - 2.0) + 1.0;
        dB = -10.0 * Math::log10 (power);
    }
    return std::max (dB, cutFloorDb);
}

/** A notch in dB for e = (f / centre)². */
template <typename Math>
[[gnu::always_inline]] inline double notchDb (double e, double q) noexcept
{
    const double num = (1.0 - e) * (1.0 - e);
    const double d = std::max (q, 0.3) * 1.2;
    return std::max (10.0 * Math::log10 (std::max (num, 1e-9) / (e * (1.0 / (d * d)) + num)), notchFloorDb);
}
} // namespace vesk::formulas
