#pragma once

#include "processor/dsp/BandKinds.h"
#include "processor/dsp/ResponseModel.h"

namespace vesk::test
{
/** A Bell as the FIR designer takes it: on, at a frequency, gain (dB) and Q. */
inline ResponseBand bell (double freq, double gain, double q)
{
    ResponseBand b;
    b.enabled = true;
    b.shape = BandShape::bell;
    b.freq = freq;
    b.gain = gain;
    b.q = q;
    return b;
}
} // namespace vesk::test
