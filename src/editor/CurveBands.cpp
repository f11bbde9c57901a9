/*
 * Turns a band snapshot into the values the response curve draws: brownian bands use their drawn
 * frequency, others their modulated one.
 */
#include "editor/CurveBands.h"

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
    // Runaway level 0 keeps 35% of the gain, level 1 all of it.
    if (snapshot.shape == BandShape::runawayRes)
        band.gain *= 0.35 + 0.65 * snapshot.runawayLevel;
    band.q = snapshot.modQ;
    band.time = snapshot.effectiveTime;
    band.rings = snapshot.modAux1 * 5.0 + 1.0;
    band.slope = cutSlopeForAux (snapshot.aux2);
    band.flatness = snapshot.modAux2;
    return band;
}
} // namespace vesk
