#include "processor/dsp/ResponseModel.h"

#include "processor/ParameterLayout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk
{
namespace
{
constexpr double cutFloorDb = -120.0;
constexpr double notchFloorDb = -90.0;

double cutDb (double f, const ResponseBand& band) noexcept
{
    const double c = band.shape == BandShape::lowCut ? band.freq / f : f / band.freq;
    const double c2 = c * c;
    const double order = std::min (std::max (band.slope, 6.0), 96.0) / 6.0;

    double dB;
    if (order <= 1.5)
    {
        dB = -10.0 * std::log10 (c2 + 1.0);
    }
    else
    {
        // A resonant second-order section, then plain first-order roll-off for the rest.
        const double d = std::max (band.q, 0.3);
        const double oneMinus = 1.0 - c2;
        dB = -10.0 * std::log10 (c2 / (d * d) + oneMinus * oneMinus);
        if (order - 2.0 > 0.01)
            dB -= 10.0 * std::log10 (std::pow (c2, order - 2.0) + 1.0);
    }
    return std::max (dB, cutFloorDb);
}

double notchDb (double f, const ResponseBand& band) noexcept
{
    const double ratio = f / band.freq;
    const double e = ratio * ratio;
    const double num = (1.0 - e) * (1.0 - e);
    const double d = std::max (band.q, 0.3) * 1.2;
    return std::max (10.0 * std::log10 (std::max (num, 1e-9) / (e / (d * d) + num)), notchFloorDb);
}
} // namespace

double cutSlopeForAux (double aux2) noexcept
{
    static constexpr std::array<double, 9> slopes { 6.0, 12.0, 18.0, 24.0, 30.0, 36.0, 48.0, 72.0, 96.0 };
    const long index = std::clamp (std::lround (aux2 * 8.0), 0L, 8L);
    return slopes[(size_t) index];
}

double octaveScale (const ResponseBand& band) noexcept
{
    return 2.0 * std::max (band.q, 0.05);
}

double shapeAtDistance (double x, const ResponseBand& band) noexcept
{
    switch (band.shape)
    {
        case BandShape::flatBell:
        {
            const double p = std::clamp (band.flatness, 0.0, 1.0);
            const double e = p < 0.5 ? 2.0 * p + 1.0 : (p - 0.5) * 12.0 + 2.0;
            return std::exp (-0.5 * std::pow (x * x, e));
        }
        case BandShape::ripple:
        {
            const double r = std::clamp (band.rings, 1.0, 6.0);
            const double spread = x / ((r - 1.0) * 0.5 + 1.0);
            return std::cos (r * 2.2 * x) * std::exp (-0.5 * spread * spread);
        }
        case BandShape::lowShelf:
            return (1.0 - std::tanh (1.2 * x)) * 0.5;
        case BandShape::highShelf:
            return (std::tanh (1.2 * x) + 1.0) * 0.5;
        case BandShape::tilt:
            return std::tanh (1.2 * x);
        default:
            return std::exp (-0.5 * x * x);
    }
}

double shapeResponse (double frequency, const ResponseBand& band) noexcept
{
    const double f = std::max (frequency, 1.0);
    return shapeAtDistance (std::log2 (f / band.freq) * octaveScale (band), band);
}

double bandResponseDb (double frequency, const ResponseBand& band) noexcept
{
    if (! band.enabled)
        return 0.0;

    const double f = std::max (frequency, 1.0);
    switch (band.shape)
    {
        case BandShape::lowCut:
        case BandShape::highCut:
            return cutDb (f, band);
        case BandShape::notch:
            return notchDb (f, band);
        default:
            return band.gain * shapeResponse (f, band);
    }
}

double totalResponseDb (double frequency, const ResponseBand* bands, int count) noexcept
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += bandResponseDb (frequency, bands[i]);
    return sum;
}
} // namespace vesk
