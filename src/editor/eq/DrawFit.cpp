#include "editor/eq/DrawFit.h"

#include "editor/eq/FitSolver.h"
#include "editor/eq/TableRange.h"
#include "processor/ParameterLayout.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vesk
{
namespace
{
constexpr double minWrittenGainDb = 0.5;
constexpr double loneLoopGainDb = 2.0; // a loop with nothing drawn around it still needs an audible band
constexpr double loopFullTimeMs = 20.0;
constexpr double loopFullDepthPx = 105.0; // the sideways shift of a full time move at range 5
constexpr double widestLoopQ = 0.4; // the widest band a drawn loop becomes

static_assert (std::tuple_size_v<decltype (DrawFitResult::bands)> == FitSolver::maxBands);

double frequencyUnder (float x, const juce::Rectangle<float>& plot)
{
    return std::max (xToFrequency (x, plot), bandRange (BandParameterIds::freq).start);
}

FitBand loopBand (const StrokeLoop& loop, const juce::Rectangle<float>& plot)
{
    const double f1 = frequencyUnder (loop.minX, plot);
    const double f2 = frequencyUnder (loop.maxX, plot);
    return { xToFrequency ((loop.minX + loop.maxX) / 2.0f, plot),
             std::clamp (1.0 / std::max (std::log2 (f2 / f1), 0.15), widestLoopQ, bandRange (BandParameterIds::q).end), 0.0,
             true };
}
} // namespace

DrawFitResult fitBandsToDrawing (const std::vector<juce::Point<float>>& stroke, const juce::Rectangle<float>& plot,
                                 const DisplayRange& range)
{
    DrawFitResult result;
    // An empty plot cannot be read back into frequencies and gains: like a stroke too short to
    // read, it leaves the bands alone.
    if (stroke.size() < 3 || plot.getWidth() <= 0.0f || plot.getHeight() <= 0.0f)
        return result;
    result.replacesBands = true;

    const auto found = findStrokeLoops (stroke, dbToY (0.0f, plot, range));
    const auto loops = mergeStrokeLoops (found.loops);
    const auto target = sampleStrokeTarget (stroke, found.isLoopPoint, plot, range);

    // About 50 KB of working data, allocated once per fit so that no solve allocates.
    auto solver = std::make_unique<FitSolver> (target);
    std::array<int, FitSolver::maxBands> loopBandIndex;
    loopBandIndex.fill (-1);
    for (size_t i = 0; i < loops.size() && i < loopBandIndex.size(); ++i)
        if (solver->addBand (loopBand (loops[i], plot)))
            loopBandIndex[i] = solver->getNumBands() - 1;

    double error = 0.0;
    for (const double threshold : { 1.2, 0.9, 0.7 })
    {
        solver->pickResidualPeaks (threshold);
        error = solver->solveFitGains();
    }
    solver->refineQ (error);

    std::array<int, FitSolver::maxBands> writtenAs;
    writtenAs.fill (-1);
    for (int b = 0; b < solver->getNumBands(); ++b)
    {
        const auto& band = solver->getBand (b);
        if (std::abs (band.gain) < minWrittenGainDb && ! band.loop)
            continue;
        writtenAs[(size_t) b] = result.numBands;
        result.bands[(size_t) result.numBands++] = { band.freq, band.gain, band.q, 0.0 };
    }

    for (size_t i = 0; i < loops.size() && i < loopBandIndex.size(); ++i)
    {
        if (loopBandIndex[i] < 0)
            continue;
        auto& setting = result.bands[(size_t) writtenAs[(size_t) loopBandIndex[i]]];
        const auto& loop = loops[i];
        setting.time = loop.orientation * loopFullTimeMs * std::clamp (loop.depth / loopFullDepthPx, 0.0, 1.0);
        if (std::abs (setting.gain) < loneLoopGainDb && isLoopIsolated (loop, target, plot))
            setting.gain = yToDb (loop.farY, plot, range) >= 0.0f ? loneLoopGainDb : -loneLoopGainDb;
    }
    return result;
}
} // namespace vesk
