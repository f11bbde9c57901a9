/*
 * Computes the response in dB that the editor draws: each enabled band is evaluated at one
 * frequency and the results are summed. Cuts and notches go to their own dB formulas. Every other
 * shape is gain times a curve of x, which is the band's distance from its centre in octaves scaled
 * by its q. setShapeTerms turns a band's two aux controls into ring count, cut slope and flatness.
 */
#include "processor/dsp/ResponseModel.h"

#include "processor/dsp/BandKinds.h"
#include "processor/dsp/ResponseFormulas.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk
{
namespace
{
using Math = formulas::LibraryMath;

double bandResponseDb (double frequency, const ResponseBand& band) noexcept
{
    // Frequencies below 1 Hz are treated as 1 Hz, so the ratios and the log2 below never see zero.
    const double f = std::max (frequency, 1.0);
    switch (band.shape)
    {
        case BandShape::lowCut:
        case BandShape::highCut:
        {
            // c is above 1 on the stopband side for both cut types, so one formula serves both.
            const double c = band.shape == BandShape::lowCut ? band.freq / f : f / band.freq;
            const double order = formulas::cutOrder (band.slope);
            switch (formulas::cutKind (order))
            {
                case formulas::CutKind::firstOrder:
                    return formulas::cutDb<Math, formulas::CutKind::firstOrder> (c * c, band.q, order);
                case formulas::CutKind::secondOrder:
                    return formulas::cutDb<Math, formulas::CutKind::secondOrder> (c * c, band.q, order);
                // The higher-order case falls through to the return after the switch.
                case formulas::CutKind::higherOrder: break;
            }
            return formulas::cutDb<Math, formulas::CutKind::higherOrder> (c * c, band.q, order);
        }
        case BandShape::notch:
        {
            const double ratio = f / band.freq;
            return formulas::notchDb<Math> (ratio * ratio, band.q);
        }
        // The shape curves span 0..1, or -1..1 for tilt, and the band's gain scales them.
        default: return band.gain * shapeResponse (f, band);
    }
}
} // namespace

double cutSlopeForAux (double aux2) noexcept
{
    static constexpr std::array<double, 9> slopes { 6.0, 12.0, 18.0, 24.0, 30.0, 36.0, 48.0, 72.0, 96.0 };
    // aux2 from 0 to 1 maps to nine steps; for example, 0.5 rounds to index 4, which gives 30 dB
    // per octave. Values out of range clamp to 6 or 96.
    const long index = std::clamp (std::lround (aux2 * 8.0), 0L, 8L);
    return slopes[(size_t) index];
}

void setShapeTerms (ResponseBand& band, double aux1, double aux2, double unmodulatedAux2) noexcept
{
    band.rings = aux1 * 5.0 + 1.0;
    // The slope follows the unmodulated aux2, while flatness follows the modulated value.
    band.slope = cutSlopeForAux (unmodulatedAux2);
    band.flatness = aux2;
}

double octaveScale (const ResponseBand& band) noexcept
{
    // With q = 1, one octave above the centre gives x = 2. The 0.05 floor keeps the scale from
    // reaching zero.
    return 2.0 * std::max (band.q, 0.05);
}

double shapeResponse (double frequency, const ResponseBand& band) noexcept
{
    const double x = std::log2 (std::max (frequency, 1.0) / band.freq) * octaveScale (band);
    switch (band.shape)
    {
        case BandShape::flatBell: return formulas::flatBell<Math> (x, formulas::flatBellExponent (band.flatness));
        case BandShape::ripple: return formulas::ripple<Math> (x, band.rings);
        case BandShape::lowShelf: return formulas::lowShelf<Math> (x);
        case BandShape::highShelf: return formulas::highShelf<Math> (x);
        case BandShape::tilt: return formulas::tilt<Math> (x);
        default: return formulas::gaussian<Math> (x);
    }
}

double totalResponseDb (double frequency, const ResponseBand* bands, int count) noexcept
{
    double sum = 0.0;
    // Disabled bands add nothing; with no enabled bands the result is 0 dB.
    for (int i = 0; i < count; ++i)
        if (bands[i].enabled)
            sum += bandResponseDb (frequency, bands[i]);
    return sum;
}
} // namespace vesk
