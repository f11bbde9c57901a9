#include "processor/RangeFunctions.h"
#include "processor/VeskEQProcessor.h"

#include <cmath>

namespace vesk
{
using Slot = BandParameterIds::Slot;

double VeskEQProcessor::getMaxVeskRangeMs() const noexcept
{
    double largest = 5.0;
    for (int b = 0; b < numBands; ++b)
    {
        if (getBandParam (b, Slot::used) < 0.5f || (int) getBandParam (b, Slot::veskMode) == VeskMode::freqShift)
            continue;
        largest = std::max (largest, timeMsForRange ((int) getBandParam (b, Slot::range), getBandParam (b, Slot::rangeMs)));
    }
    return largest;
}

bool VeskEQProcessor::isZeroLatency() const noexcept
{
    return parameters.getRawParameterValue (GlobalParameterIds::zeroLat)->load() > 0.5f;
}

void VeskEQProcessor::updateLatency()
{
    const double rate = sampleRateHz.load();
    double largestFrameMs = 0.0;
    bool anyFft = false;
    for (int b = 0; b < numBands; ++b)
    {
        if (getBandParam (b, Slot::used) < 0.5f || getBandParam (b, Slot::on) < 0.5f
            || (int) getBandParam (b, Slot::veskMode) != VeskMode::fft)
            continue;
        anyFft = true;
        const int order = fftOrderForRange ((int) getBandParam (b, Slot::range), getBandParam (b, Slot::rangeHz));
        largestFrameMs = std::max (largestFrameMs, std::ldexp (1.0, order) / rate * 1000.0);
    }
    fftModeActive.store (anyFft);

    const double timeLatency = isZeroLatency() ? 0.0 : std::max (getMaxVeskRangeMs(), 10.0);
    const double latency = std::max (largestFrameMs, timeLatency);
    if (std::abs (latency - latencyMs.load()) > 0.01)
    {
        latencyMs.store (latency);
        const int samples = (int) std::lround (latency * 0.001 * rate);
        if (samples != getLatencySamples())
            setLatencySamples (samples);
        needsRebuild.store (true);
    }
}

void VeskEQProcessor::timerCallback()
{
    // The processing order, band targets and engines and the FIR design are not built in this
    // version, so every band stays on the FIR path with no kernel.
    watchStateTree();
    updateLatency();

    const auto now = nowMs();
    const ModTick tick { tickSeconds (lastTickMs, now), hostPlaying.load(), hostTimeSeconds.load() };
    lastTickMs = now;

    advanceGrandLfos (tick);
    updateMasterModulation();
    updateEnvelopeFollowers();
}
} // namespace vesk
