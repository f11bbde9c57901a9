#pragma once

#include "editor/eq/DrawStroke.h"
#include "editor/eq/TableRange.h"
#include "processor/ParameterLayout.h"

#include <array>

namespace vesk
{
/** One bell band of a fit. */
struct FitBand
{
    double freq = 1000.0;
    double q = 1.0;
    double gain = 0.0;
    bool loop = false; // seeded from a loop in the stroke: keeps its Q
};

/** Fits up to 20 bell bands to a target response over 256 log-spaced points from 20 Hz to 20 kHz:
    bands are placed on residual peaks and their gains solved together by regularised least squares.
    Every band's basis row (its bell at gain 1 over the masked points) and the normal equations it
    contributes to are kept up to date as bands are added or their Q changes, so a solve does no
    more than the elimination and a solve allocates nothing. */
class FitSolver
{
public:
    static constexpr int maxBands = 20;
    /** The largest gain a fitted band is given, either way: the gain parameter's limit. */
    static inline const double gainLimitDb = bandRange (BandParameterIds::gain).end;

    /** Starts a fit of the given target; the residual starts as the target. */
    explicit FitSolver (const StrokeTarget& target) noexcept;

    /** Adds a band (nothing once 20 exist); the residual is left alone. Returns whether it was added. */
    bool addBand (const FitBand& band) noexcept;

    /** Changes one band's Q; only that band's basis row and normal-equation row are recomputed. */
    void setBandQ (int index, double q) noexcept;

    /** While fewer than 20 bands exist: puts a band on the largest remaining residual of at least
        `threshold` dB, as wide as the peak's half-height span, and takes it out of the residual. */
    void pickResidualPeaks (double threshold) noexcept;

    /** Solves every band's gain (held to ±30 dB; a band the system cannot determine gets 0), updates
        the residual and returns its sum of squares; 1e12 when there is no band. */
    double solveFitGains() noexcept;

    /** Tries every non-loop band's Q a step wider and narrower, twice over, keeping what lowers the
        error; `bestError` is the error of the current gains. Returns the final error. */
    double refineQ (double bestError) noexcept;

    int getNumBands() const noexcept { return numBands; }
    const FitBand& getBand (int index) const noexcept { return bands[(size_t) index]; }
    double getResidual (int k) const noexcept { return residual[(size_t) k]; }
    static double fitFrequency (int k) noexcept;

private:
    void updateBasisRow (int index) noexcept;

    std::array<double, fitPointCount> target {};
    std::array<bool, fitPointCount> mask {};
    std::array<double, fitPointCount> residual {};
    std::array<double, fitPointCount> frequency {};
    std::array<double, fitPointCount> log2Frequency {};

    std::array<FitBand, maxBands> bands {};
    int numBands = 0;

    std::array<std::array<double, fitPointCount>, maxBands> basis {};
    std::array<std::array<double, maxBands>, maxBands> gram {}; // basis rows' dot products
    std::array<double, maxBands> projection {}; // each basis row against the target
};
} // namespace vesk
