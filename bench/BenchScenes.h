#pragma once

#include "processor/VeskEQProcessor.h"

#include <cmath>

namespace vesk::bench
{
inline void setPlain (VeskEQProcessor& p, const juce::String& id, float plain)
{
    auto* parameter = p.getParameterState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/** The i-th of count frequencies spread evenly in octaves from 40 Hz to 16 kHz. */
inline float spreadFreq (int i, int count)
{
    return 40.0f * std::pow (400.0f, (float) i / (float) (count - 1));
}

inline void useBand (VeskEQProcessor& p, int b, int shape, int mode, float freq, float gain, float time)
{
    setPlain (p, bandParamId (b, "used"), 1.0f);
    setPlain (p, bandParamId (b, "shape"), (float) shape);
    setPlain (p, bandParamId (b, "veskMode"), (float) mode);
    setPlain (p, bandParamId (b, "freq"), freq);
    setPlain (p, bandParamId (b, "gain"), gain);
    setPlain (p, bandParamId (b, "time"), time);
}
/** The audio thread's side of 16 ms of playing: a new block of a tone sweeping over noise in the
    analyser ring. */
inline void feedAnalyser (VeskEQProcessor& p, juce::Random& random, int frame)
{
    constexpr int block = 768; // 16 ms at 48 kHz
    const int count = p.audioEngine().getAnalyserWritePos();
    const double hz = 200.0 + 50.0 * (frame % 100);
    for (int i = 0; i < block; ++i)
    {
        const int n = count + i;
        p.audioEngine().setAnalyserSample (n, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * n / 48000.0)
                                                  + 0.1f * (random.nextFloat() - 0.5f));
    }
    p.audioEngine().setAnalyserWritePos ((count + block) & (VeskEQProcessor::analyserCountWrap - 1));
}
} // namespace vesk::bench
