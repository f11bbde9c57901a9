/*
 * Converts a snapshot into the band the response model draws: it is enabled only when used and on,
 * with modulated values, a Brownian band's drawn frequency, and a Runaway Res gain scaled by 0.35
 * + 0.65 × level (level 0 draws 35%).
 */
#include "editor/eq/CurveBands.h"

#include "processor/ParameterLayout.h"

namespace vesk
{
ResponseBand toResponseBand (const BandSnapshot& snapshot)
{
    ResponseBand band;
    band.enabled = snapshot.used && snapshot.on;
    band.shape = snapshot.shape;
    band.freq = snapshot.shape == BandShape::brownian ? snapshot.drawnFreq : snapshot.modFreq;
    band.gain = snapshot.modGain;
    if (snapshot.shape == BandShape::runawayRes)
        band.gain *= 0.35 + 0.65 * snapshot.runawayLevel;
    band.q = snapshot.modQ;
    band.time = snapshot.effectiveTime;
    setShapeTerms (band, snapshot.modAux1, snapshot.modAux2, snapshot.aux2);
    return band;
}
} // namespace vesk
