/*
 * Fits bell bands to a drawn target response sampled at log-spaced points. The constructor copies
 * the target and mask. pickResidualPeaks seeds bands on the residual's peaks. solveFitGains solves
 * every gain at once from a ridge-regularised normal system, and refineQ nudges each Q and keeps
 * only changes that lower the error. Each band's basis row (its bell at gain 1, zero at masked-out
 * points), its dot products with every other row and its projection onto the target are refreshed
 * whenever a band is added or its Q changes, so a solve only has to eliminate. The residual is
 * shared state: it starts as the target, peak picking subtracts each new band from it, and every
 * solve rewrites it.
 */
#include "editor/eq/FitSolver.h"

#include "editor/eq/TableRange.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
constexpr double ridge = 0.02; // keeps two bands on the same spot from making the system singular
// A pivot smaller than this counts as zero: elimination skips that column and back substitution
// gives the band a gain of 0. The negated comparisons also catch NaN.
constexpr double pivotFloor = 1.0e-9;
// Returned by solveFitGains when there is no band.
constexpr double noFitError = 1.0e12;
// refineQ multiplies a band's Q by this factor and then divides by it.
constexpr double qStep = 1.45;
// Q estimates are clipped to the Q parameter's range, and the fit points span the frequency
// parameter's range.
const TableRange qRange = bandRange (BandParameterIds::q);
const TableRange frequencyRange = bandRange (BandParameterIds::freq);

// For example, a gain of 45 with a limit of 30 becomes 30, and NaN or infinity becomes 0.
double clampGain (double gain) noexcept
{
    // A non-finite value must never reach a gain parameter.
    return std::isfinite (gain) ? std::clamp (gain, -FitSolver::gainLimitDb, FitSolver::gainLimitDb) : 0.0;
}

// The solver treats a band's contribution as this unit-gain shape times its solved gain.
ResponseBand bellAtUnitGain (const FitBand& band) noexcept
{
    ResponseBand b;
    b.enabled = true;
    b.shape = BandShape::bell;
    b.freq = band.freq;
    b.q = band.q;
    b.gain = 1.0;
    return b;
}
} // namespace

double FitSolver::fitFrequency (int k) noexcept
{
    // Geometric spacing: k = 0 gives start and k = fitPointCount - 1 gives end. With 20 Hz to 20
    // kHz, the middle of the range falls near sqrt(20 × 20000) ≈ 632 Hz.
    return frequencyRange.start * std::pow (frequencyRange.end / frequencyRange.start, (double) k / (fitPointCount - 1));
}

FitSolver::FitSolver (const StrokeTarget& t) noexcept
{
    for (int k = 0; k < fitPointCount; ++k)
    {
        const auto i = (size_t) k;
        mask[i] = t.mask[i];
        // Masked-out points get a target of 0, so they add nothing to projections or error.
        target[i] = t.mask[i] ? t.db[i] : 0.0;
        residual[i] = target[i];
        frequency[i] = fitFrequency (k);
        log2Frequency[i] = std::log2 (frequency[i]);
    }
}

bool FitSolver::addBand (const FitBand& band) noexcept
{
    // When full, the band is dropped and no state changes.
    if (numBands >= maxBands)
        return false;
    bands[(size_t) numBands] = band;
    // The post-increment happens before updateBasisRow runs, so its loop over bands includes the
    // new band itself and fills the diagonal entry.
    updateBasisRow (numBands++);
    return true;
}

void FitSolver::setBandQ (int index, double q) noexcept
{
    // index must name an existing band; there is no range check.
    bands[(size_t) index].q = q;
    updateBasisRow (index);
}

void FitSolver::updateBasisRow (int index) noexcept
{
    const auto i = (size_t) index;
    const auto shape = bellAtUnitGain (bands[i]);
    auto& row = basis[i];
    double along = 0.0;
    for (int k = 0; k < fitPointCount; ++k)
    {
        // Zero at masked-out points keeps them out of every dot product and out of the fitted sum.
        row[(size_t) k] = mask[(size_t) k] ? shapeResponse (frequency[(size_t) k], shape) : 0.0;
        along += row[(size_t) k] * target[(size_t) k];
    }
    projection[i] = along;

    for (int j = 0; j < numBands; ++j)
    {
        double dot = 0.0;
        for (int k = 0; k < fitPointCount; ++k)
            dot += row[(size_t) k] * basis[(size_t) j][(size_t) k];
        // Written both ways to keep the matrix symmetric. Only this band's row and column change.
        gram[i][(size_t) j] = gram[(size_t) j][i] = dot;
    }
}

void FitSolver::pickResidualPeaks (double threshold) noexcept
{
    while (numBands < maxBands)
    {
        int peak = -1;
        for (int k = 0; k < fitPointCount; ++k)
            if (mask[(size_t) k] && (peak < 0 || std::abs (residual[(size_t) k]) > std::abs (residual[(size_t) peak])))
                peak = k;
        // The negated test also stops on a NaN residual. Each pass adds one band, so the loop ends
        // by maxBands at the latest.
        if (peak < 0 || ! (std::abs (residual[(size_t) peak]) >= threshold))
            return;

        const double peakValue = residual[(size_t) peak];
        // A neighbour joins the peak while it is masked in, has the peak's sign and exceeds half
        // the peak's magnitude.
        const auto belongs = [&] (int k)
        {
            const double v = residual[(size_t) k];
            return mask[(size_t) k] && std::abs (v) > 0.5 * std::abs (peakValue) && (v > 0.0) == (peakValue > 0.0);
        };
        int left = peak, right = peak;
        while (left > 0 && belongs (left - 1))
            --left;
        while (right < fitPointCount - 1 && belongs (right + 1))
            ++right;
        // Width is measured in octaves. A span from 1 kHz to 4 kHz gives halfWidth 1 and Q 0.589.
        // A single-point peak is floored at 0.05, which gives Q 11.78 before clipping.
        const double halfWidth = (log2Frequency[(size_t) right] - log2Frequency[(size_t) left]) / 2.0;

        // 0.589 makes a bell's half-height width match the peak's span.
        addBand ({ frequency[(size_t) peak], qRange.clip (0.589 / std::max (halfWidth, 0.05)), peakValue, false });
        // The seeded gain is the raw peak value; the next solveFitGains replaces it. Subtracting
        // the row lets the next pass find the next-largest peak.
        const auto& row = basis[(size_t) numBands - 1];
        for (int k = 0; k < fitPointCount; ++k)
            residual[(size_t) k] -= row[(size_t) k] * peakValue;
    }
}

double FitSolver::solveFitGains() noexcept
{
    const int n = numBands;
    if (n == 0)
        return noFitError;

    // Works on copies so gram and projection stay intact for later solves.
    std::array<std::array<double, maxBands>, maxBands> m;
    std::array<double, maxBands> r;
    for (int i = 0; i < n; ++i)
    {
        m[(size_t) i] = gram[(size_t) i];
        m[(size_t) i][(size_t) i] += ridge;
        r[(size_t) i] = projection[(size_t) i];
    }

    for (int c = 0; c < n; ++c)
    {
        int pivot = c;
        for (int row = c + 1; row < n; ++row)
            if (std::abs (m[(size_t) row][(size_t) c]) > std::abs (m[(size_t) pivot][(size_t) c]))
                pivot = row;
        // Partial pivoting: the row with the largest entry in column c is swapped up.
        std::swap (m[(size_t) c], m[(size_t) pivot]);
        std::swap (r[(size_t) c], r[(size_t) pivot]);
        if (! (std::abs (m[(size_t) c][(size_t) c]) >= pivotFloor))
            continue;
        for (int row = c + 1; row < n; ++row)
        {
            const double factor = m[(size_t) row][(size_t) c] / m[(size_t) c][(size_t) c];
            for (int j = c; j < n; ++j)
                m[(size_t) row][(size_t) j] -= factor * m[(size_t) c][(size_t) j];
            r[(size_t) row] -= factor * r[(size_t) c];
        }
    }

    // Back substitution runs bottom-up, so each row uses the already clamped gains of the bands
    // after it.
    for (int i = n - 1; i >= 0; --i)
    {
        double s = r[(size_t) i];
        for (int j = i + 1; j < n; ++j)
            s -= m[(size_t) i][(size_t) j] * bands[(size_t) j].gain;
        const double pivot = m[(size_t) i][(size_t) i];
        bands[(size_t) i].gain = std::abs (pivot) >= pivotFloor ? clampGain (s / pivot) : 0.0;
    }

    // The error is recomputed from the basis with the clamped gains, so it measures what the bands
    // actually produce.
    double error = 0.0;
    for (int k = 0; k < fitPointCount; ++k)
    {
        double fitted = 0.0;
        for (int b = 0; b < n; ++b)
            fitted += basis[(size_t) b][(size_t) k] * bands[(size_t) b].gain;
        residual[(size_t) k] = mask[(size_t) k] ? target[(size_t) k] - fitted : 0.0;
        error += residual[(size_t) k] * residual[(size_t) k];
    }
    return error;
}

double FitSolver::refineQ (double bestError) noexcept
{
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int b = 0; b < numBands; ++b)
        {
            // Bands seeded from a loop keep their Q.
            if (bands[(size_t) b].loop)
                continue;
            for (const double factor : { qStep, 1.0 / qStep })
            {
                const double previousQ = bands[(size_t) b].q;
                setBandQ (b, qRange.clip (previousQ * factor));
                // A change is kept only if the error is strictly lower, so bestError must equal
                // the error of the current state on entry.
                const double error = solveFitGains();
                if (error < bestError)
                {
                    bestError = error;
                    continue;
                }
                // Restores the old Q and re-solves so gains and residual match it again. The
                // second factor is applied to the Q the first try left, so after an accepted step
                // it moves back toward the start.
                setBandQ (b, previousQ);
                solveFitGains();
            }
        }
    }
    return bestError;
}
} // namespace vesk
