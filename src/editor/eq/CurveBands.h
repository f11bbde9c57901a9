#pragma once

#include "processor/BandSnapshot.h"
#include "processor/dsp/ResponseModel.h"

namespace vesk
{
/** A band as the display draws it: modulated values, the wandering frequency of a Brownian band,
    a Runaway Res band's gain following its level. A cut band's slope follows the unmodulated
    aux 2, so modulation never makes the drawn slope jump between steps. */
ResponseBand toResponseBand (const BandSnapshot& snapshot);
} // namespace vesk
