/*
 * Two tests the editor can use to skip redrawing: whether a band snapshot changed in any field it
 * shows, and whether the analyser ring took in any sample louder than silence since the last look.
 */
#include "editor/eq/ShownChanges.h"

#include "processor/VeskEQProcessor.h"

#include <cmath>

namespace vesk
{
namespace
{
/** Below this a sample is silence to the analyser: its spectrum would sit under the floor. */
constexpr float silentSample = 1.0e-5f;
} // namespace

bool sameShownBand (const BandSnapshot& a, const BandSnapshot& b) noexcept
{
    // Every field is compared with exact ==, so any float difference, however small, counts as a
    // change.
    return a.used == b.used && a.on == b.on && a.freq == b.freq && a.gain == b.gain && a.q == b.q && a.time == b.time
           && a.effectiveTime == b.effectiveTime && a.requestedTime == b.requestedTime && a.rangeValue == b.rangeValue
           && a.shape == b.shape && a.rangeChoice == b.rangeChoice && a.lfoWave == b.lfoWave && a.lfoRate == b.lfoRate
           && a.lfoDepth == b.lfoDepth && a.aux1 == b.aux1 && a.aux2 == b.aux2 && a.veskMode == b.veskMode
           && a.parallel == b.parallel && a.smoothVesk == b.smoothVesk && a.fb == b.fb && a.fftSize == b.fftSize
           && a.modFreq == b.modFreq && a.modGain == b.modGain && a.modQ == b.modQ && a.modAux1 == b.modAux1
           && a.modAux2 == b.modAux2 && a.drawnFreq == b.drawnFreq && a.runawayLevel == b.runawayLevel
           && a.earlyClamped == b.earlyClamped;
}

bool analyserHeardSignal (const VeskEQProcessor& processor, int& lastPosition) noexcept
{
    const int pos = processor.getAnalyserWritePos();
    if (pos == lastPosition)
        return false;
    constexpr int wrap = VeskEQProcessor::analyserCountWrap, size = VeskEQProcessor::analyserSize;
    // New samples are counted modulo the wrap and capped at the ring size. With lastPosition at
    // wrap-5 and pos at 3, count = (3-(wrap-5)+wrap)%wrap = 8.
    const int count = lastPosition < 0 ? size : juce::jmin ((pos - lastPosition + wrap) % wrap, size);
    lastPosition = pos;
    // Checks from the newest sample back and stops at the first loud one.
    for (int i = 1; i <= count; ++i)
        if (std::abs (processor.getAnalyserSample (pos - i)) > silentSample)
            return true;
    return false;
}
} // namespace vesk
