#pragma once

// Signal helpers and a stand-in for the processor's band routing, for testing the band engines
// on their own: the processor's parallel routing is output = latency-aligned dry + what every
// band adds.

#include "processor/dsp/BandOutputShaping.h"
#include "processor/dsp/FracDelayLine.h"
#include "processor/dsp/OnePole.h"
#include "processor/dsp/SmoothEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <vector>

namespace vesk::test
{
constexpr double engineRate = 48000.0;
using Signal = std::vector<float>;
using Channels = std::vector<Signal>;

inline int msToSamples (double ms, double rate = engineRate)
{
    return (int) std::lround (ms / 1000.0 * rate);
}

inline Signal whiteNoise (size_t n, float amplitude, std::uint32_t seed)
{
    Signal x (n);
    std::uint32_t s = seed;
    for (auto& v : x)
    {
        s = s * 1664525u + 1013904223u;
        v = amplitude * ((float) (s >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

inline Signal impulse (size_t n, float amplitude, size_t at = 0)
{
    Signal x (n, 0.0f);
    x[at] = amplitude;
    return x;
}

/** Magnitude of the DFT of x at one frequency. */
inline double dftMagnitude (const Signal& x, double freq, double rate = engineRate)
{
    std::complex<double> sum { 0.0, 0.0 };
    const double w = 2.0 * juce::MathConstants<double>::pi * freq / rate;
    for (size_t n = 0; n < x.size(); ++n)
        sum += (double) x[n] * std::polar (1.0, -w * (double) n);
    return std::abs (sum);
}

inline double rms (const Signal& x, size_t begin, size_t end)
{
    double sum = 0.0;
    for (size_t n = begin; n < end; ++n)
        sum += (double) x[n] * x[n];
    return std::sqrt (sum / (double) std::max<size_t> (1, end - begin));
}

/** Double-precision band-pass (constant peak gain), the measuring filter of the tests. */
inline Signal bandpassed (const Signal& x, double freq, double q, double rate = engineRate)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * freq / rate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double a0 = 1.0 + alpha, b0 = alpha / a0, b2 = -alpha / a0;
    const double a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;
    Signal y (x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double v = b0 * x[n] + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[n];
        y2 = y1;
        y1 = v;
        y[n] = (float) v;
    }
    return y;
}

/** The lag in minLag..maxLag at which sum ref[n] * sig[n + lag] over n in begin..end peaks. */
inline int crossCorrelationPeak (const Signal& ref, const Signal& sig, int minLag, int maxLag, size_t begin, size_t end)
{
    int best = minLag;
    double bestValue = -1e300;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t n = begin; n < end; ++n)
            sum += (double) ref[n] * sig[(size_t) ((long) n + lag)];
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

inline bool allFinite (const Channels& x)
{
    for (const auto& ch : x)
        for (float v : ch)
            if (! std::isfinite (v))
                return false;
    return true;
}

/** One band on the smooth engine (or an engine with its interface) with its own two delay lines,
    given targets as the control timer publishes them. */
template <typename Engine>
struct SmoothBandOf
{
    Engine engine;
    FracDelayLine lineB, lineC;
    typename Engine::Targets targets;
    float delayMs = 0.0f, alignMs = 0.0f;
    bool entering = true;
    bool perSample = false; // run through processFrame instead of process
    double rate = engineRate;

    explicit SmoothBandOf (double sampleRate = engineRate) : rate (sampleRate)
    {
        engine.prepare (rate);
        lineB.prepare (rate, 8 + (int) (2.2 * rate));
        lineC.prepare (rate, 8 + (int) (1.2 * rate));
    }

    /** A band in Time mode at the given time with the processor's latency; cutType 0 is the bell
        family (Bell, or Notch when notch is set). */
    void set (int cutType, float freq, float gainDb, float q, float timeMs, float latencyMs, float feedback = 0.0f,
              bool notch = false)
    {
        targets.freq = freq;
        targets.q = q;
        targets.gainLinMinusOne = std::pow (10.0f, gainDb / 20.0f) - 1.0f;
        targets.cutType = cutType;
        targets.feedback = feedback;
        targets.wetLevel = -1.0f;
        if (cutType == Engine::noCut)
            targets.setBellTaps (timeMs, latencyMs, notch);
        delayMs = latencyMs + timeMs;
        alignMs = latencyMs;
    }

    void runBlock (const float* const* in, float* const* out, int channels, int n, float fadeProgress)
    {
        lineB.setTargetDelay ((float) (delayMs / 1000.0 * rate));
        lineC.setTargetDelay ((float) (alignMs / 1000.0 * rate));
        engine.beginBlock (targets, entering, fadeProgress, lineB, lineC);
        entering = false;
        if (! perSample)
        {
            engine.process (in, out, channels, n, lineB, lineC);
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            float x[2] {}, add[2] {};
            for (int c = 0; c < channels; ++c)
                x[c] = in[c][i];
            engine.processFrame (x, add, channels, lineB, lineC);
            for (int c = 0; c < channels; ++c)
                out[c][i] += add[c];
        }
    }
};

using SmoothBand = SmoothBandOf<SmoothEngine>;

/** The input delayed by the latency: what the FIR path passes when no band is in its kernel, and
    what parallel bands add their parts to. */
inline Channels latencyAlignedDry (const Channels& input, int latencySamples)
{
    const size_t length = input[0].size();
    Channels out (input.size(), Signal (length, 0.0f));
    for (size_t c = 0; c < input.size(); ++c)
        for (size_t n = (size_t) latencySamples; n < length; ++n)
            out[c][n] = input[c][n - (size_t) latencySamples];
    return out;
}

/** Samples [begin, end) of every channel. */
inline Channels slice (const Channels& x, size_t begin, size_t end)
{
    Channels part;
    for (const auto& channel : x)
        part.emplace_back (channel.begin() + (long) begin, channel.begin() + (long) end);
    return part;
}

/** Appends every channel of more to the same channel of x. */
inline void append (Channels& x, const Channels& more)
{
    for (size_t c = 0; c < x.size(); ++c)
        x[c].insert (x[c].end(), more[c].begin(), more[c].end());
}

/** What is left when reference is subtracted from rendered, in dB of the reference's level. */
inline double nullDb (const Signal& rendered, const Signal& reference)
{
    Signal difference (reference.size());
    for (size_t n = 0; n < reference.size(); ++n)
        difference[n] = rendered[n] - reference[n];
    return 20.0 * std::log10 (rms (difference, 0, reference.size()) / rms (reference, 0, reference.size()) + 1.0e-30);
}

/** Parallel routing with smooth bands: the output starts as the latency-aligned dry and every band
    adds its part. fadeProgress gives the crossfader's progress for each block index. */
template <typename Band = SmoothBand>
inline Channels renderSmoothParallel (const std::vector<Band*>& bands, const Channels& input, int latencySamples, int blockSize,
                                      const std::function<float (int)>& fadeProgress = nullptr)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = (int) input.size();
    const size_t length = input[0].size();
    Channels out = latencyAlignedDry (input, latencySamples);

    int block = 0;
    for (size_t start = 0; start < length; start += (size_t) blockSize, ++block)
    {
        const int n = (int) std::min ((size_t) blockSize, length - start);
        const float* in[2] {};
        float* o[2] {};
        for (int c = 0; c < channels; ++c)
        {
            in[c] = input[(size_t) c].data() + start;
            o[c] = out[(size_t) c].data() + start;
        }
        const float fade = fadeProgress ? fadeProgress (block) : 1.0f;
        for (auto* band : bands)
            band->runBlock (in, o, channels, n, fade);
    }
    return out;
}
/** What the processor's band loop does around an engine's sample function (kinds other than
    smooth), in parallel routing: o = sample function (x, channel), times the smoothed gain minus
    one when gainApplied is false, shaped, written into delay line B (band delay) and, for the
    parallel engine (bothLines), also C (alignment); B's output, or the average of B and C, is
    added to the latency-aligned dry. beginBlock runs before every block. */
struct BandLoop
{
    std::function<void()> beginBlock;
    std::function<float (float, int)> sample;
    bool gainApplied = false, bothLines = false;
    float gainDb = 0.0f, delayMs = 0.0f, latencyMs = 0.0f;

    Channels render (const Channels& input, int blockSize) const
    {
        juce::ScopedNoDenormals noDenormals;
        const double rate = engineRate;
        FracDelayLine lineB, lineC;
        lineB.prepare (rate, 8 + (int) (2.2 * rate));
        lineC.prepare (rate, 8 + (int) (1.2 * rate));
        lineB.setTargetDelay ((float) (delayMs / 1000.0 * rate));
        lineC.setTargetDelay ((float) (latencyMs / 1000.0 * rate));
        lineB.snapToTarget();
        lineC.snapToTarget();

        const float target = std::pow (10.0f, gainDb / 20.0f) - 1.0f;
        const float g = onePoleFactor (0.004, rate);
        float smoothedGain = target; // a band entering an engine starts at its gain

        const int latency = msToSamples (latencyMs);
        const size_t length = input[0].size();
        const int channels = (int) input.size();
        Channels out ((size_t) channels, Signal (length, 0.0f));
        for (int c = 0; c < channels; ++c)
            for (size_t n = (size_t) latency; n < length; ++n)
                out[(size_t) c][n] = input[(size_t) c][n - (size_t) latency];

        for (size_t start = 0; start < length; start += (size_t) blockSize)
        {
            if (beginBlock)
                beginBlock();
            const size_t end = std::min (length, start + (size_t) blockSize);
            for (size_t n = start; n < end; ++n)
            {
                smoothedGain += (target - smoothedGain) * g;
                for (int c = 0; c < channels; ++c)
                {
                    float o = sample (input[(size_t) c][n], c);
                    if (! gainApplied)
                        o *= smoothedGain;
                    const float w = shapeBandOutput (o);
                    const float b = lineB.writeAndRead (c, w);
                    out[(size_t) c][n] += bothLines ? (b + lineC.writeAndRead (c, w)) * 0.5f : b;
                }
                lineB.advance();
                lineC.advance();
            }
        }
        return out;
    }
};
} // namespace vesk::test
