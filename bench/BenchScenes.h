#pragma once

#include "processor/VeskEQProcessor.h"

#include <cmath>

namespace vesk::bench
{
inline void setPlain (VeskEQProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/** The i-th of count frequencies spread evenly in octaves from 40 Hz to 16 kHz. */
inline float spreadFreq (int i, int count) { return 40.0f * std::pow (400.0f, (float) i / (float) (count - 1)); }

inline void useBand (VeskEQProcessor& p, int b, int shape, int mode, float freq, float gain, float time)
{
    setPlain (p, bandParamId (b, "used"), 1.0f);
    setPlain (p, bandParamId (b, "shape"), (float) shape);
    setPlain (p, bandParamId (b, "veskMode"), (float) mode);
    setPlain (p, bandParamId (b, "freq"), freq);
    setPlain (p, bandParamId (b, "gain"), gain);
    setPlain (p, bandParamId (b, "time"), time);
}
} // namespace vesk::bench
