#include "processor/VeskEQProcessor.h"

namespace vesk
{
using Slot = BandParameterIds::Slot;

namespace
{
/** A band slot as the FIR designer takes it: its modulated targets, the time after the late-only
    rule and the motion watch's smooth-now request. */
FirBandInput firBandInput (const BandSnapshot& s, bool smoothNow) noexcept
{
    FirBandInput in;
    in.used = s.used;
    in.on = s.on;
    in.shape = s.shape;
    in.veskMode = s.veskMode;
    in.parallel = s.parallel;
    in.smoothVesk = s.smoothVesk;
    in.fb = s.fb;
    in.smoothNow = smoothNow;
    in.freq = s.modFreq;
    in.gain = s.modGain;
    in.q = s.modQ;
    in.timeMs = s.effectiveTime;
    in.rangeMs = s.rangeValue;
    in.aux1 = s.modAux1;
    in.aux2 = s.modAux2;
    in.aux2Raw = s.aux2;
    return in;
}
} // namespace

void VeskEQProcessor::rebuildFir()
{
    std::array<BandSnapshot, numBands> snaps;
    getBandSnapshots (snaps);

    std::array<FirBandInput, numBands> inputs;
    bool smoothChanged = false;
    for (int b = 0; b < numBands; ++b)
    {
        const bool smoothNow = bandSmoothRequested[(size_t) b].load();
        smoothChanged = smoothChanged || smoothNow != bandSmoothApplied[(size_t) b];
        inputs[(size_t) b] = firBandInput (snaps[(size_t) b], smoothNow);
    }

    FirDesignSettings settings;
    settings.sampleRate = sampleRateHz.load();
    settings.latencyMs = latencyMs.load();
    settings.maxVeskRangeMs = getMaxVeskRangeMs();
    settings.linearPhase = raw.linPhase->load() > 0.5f;
    settings.serialRouting = raw.bandsSerial->load() > 0.5f;
    settings.smoothFlagsChanged = smoothChanged;

    auto design = firDesigner.rebuild (inputs, settings);
    if (design.keepGliding)
        needsRebuild.store (true);
    if (! design.changed)
    {
        // The kernel in use already sounds like one with the current members.
        for (int b = 0; b < numBands; ++b)
            bandInFirKernel[(size_t) b] = ! design.empty && FirDesigner::isMember (inputs[(size_t) b], settings.serialRouting);
        engine.setFirEmpty (design.empty);
        return;
    }

    // The kernel is submitted before the empty flag clears, so the audio thread never sees a
    // design that is neither empty nor on its way.
    engine.submitKernel (std::move (design.kernel), settings.sampleRate, design.fadeLength, design.kernelLength);
    engine.setFirEmpty (design.empty);

    // Bands this kernel takes in or leaves out follow its fade on the smooth engine.
    for (int b = 0; b < numBands; ++b)
    {
        const bool member = ! design.empty && FirDesigner::isMember (inputs[(size_t) b], settings.serialRouting);
        if (member != bandInFirKernel[(size_t) b])
        {
            auto& handOver = engine.band (b).handOver;
            handOver.set (SmoothHandOver::kernelChanged (handOver.get(), member));
            bandInFirKernel[(size_t) b] = member;
        }
        bandSmoothApplied[(size_t) b] = bandSmoothRequested[(size_t) b].load();
    }
}

} // namespace vesk
