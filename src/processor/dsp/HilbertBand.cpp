#include "processor/dsp/HilbertBand.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Lowest frequency the quadrature must hold at; 100 Hz is the lowest that has to be clean, the
// margin keeps the ripple at the edge small.
constexpr double quadratureLowEdgeHz = 80.0;

/** Coefficients of a polyphase pair of all-pass chains in quadrature over [t, 0.5 - t] x rate
    (t = transition as a fraction of the rate), from the closed-form elliptic half-band design.
    Coefficients alternate between the two chains, smallest first. */
void designQuadraturePair (double transition, float (&first)[HilbertBand::stagesPerPath],
                           float (&second)[HilbertBand::stagesPerPath]) noexcept
{
    constexpr int numCoefs = 2 * HilbertBand::stagesPerPath;
    constexpr int order = 2 * numCoefs + 1;

    double k = std::tan ((1.0 - 2.0 * transition) * pi / 4.0);
    k *= k;
    const double kk = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - kk) / (1.0 + kk);
    const double e4 = e * e * e * e;
    const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));

    for (int index = 0; index < numCoefs; ++index)
    {
        const int c = index + 1;
        double num = 0.0, den = 0.0;
        for (int i = 0, sign = 1; i < 40; ++i, sign = -sign)
            num += std::pow (q, i * (i + 1)) * std::sin ((2 * i + 1) * c * pi / order) * sign;
        for (int i = 1, sign = -1; i < 40; ++i, sign = -sign)
            den += std::pow (q, i * i) * std::cos (2 * i * c * pi / order) * sign;
        num *= std::pow (q, 0.25);
        den += 0.5;

        const double ww = num / den;
        const double wwsq = ww * ww;
        const double x = std::sqrt ((1.0 - wwsq * k) * (1.0 - wwsq / k)) / (1.0 + wwsq);
        const auto coef = (float) ((1.0 - x) / (1.0 + x));
        (index % 2 == 0 ? first : second)[index / 2] = coef;
    }
}
} // namespace

void HilbertBand::prepare (double newRate) noexcept
{
    sampleRate = newRate;
    designQuadraturePair (std::clamp (quadratureLowEdgeHz / sampleRate, 1.0e-5, 0.05), inPhaseCoefs, quadratureCoefs);
    reset();
}

void HilbertBand::reset() noexcept
{
    for (auto& s : state)
        s = {};
    bp = BandpassCoefficients::design (frequency, bandQ, sampleRate);
}

void HilbertBand::setBand (float frequencyHz, float q) noexcept
{
    frequency = std::clamp (frequencyHz, 20.0f, (float) (0.45 * sampleRate));
    bandQ = std::clamp (q, 0.3f, 12.0f);
    bp = BandpassCoefficients::design (frequency, bandQ, sampleRate);
}
} // namespace vesk
