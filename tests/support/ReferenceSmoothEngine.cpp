/*
 * Runs one band's sample-by-sample processing: it splits the band off with gliding filters, delays
 * it, applies gain and feedback, and adds the tanh-shaped difference to the output.
 * GlideBandpassQuad holds four band-pass sections as four-lane vectors whose coefficients glide
 * toward their targets once per sample. SmoothEngine needs prepare() (or prepareSections() then
 * allocateTaps()) first. After that, beginBlock() must run before process() or processFrame() in
 * every block, because it sets the cut type, the filter targets and the smoother targets.
 * Bell-family bands use the multi-tap line with the sub-band and dry-twin quads. Shelves, tilts
 * and cuts use the biquads with the caller's lines B and C. Every route shares the smoothed gain,
 * wet level, transition gain and per-channel feedback memory.
 */
#include "support/ReferenceSmoothEngine.h"

#include "processor/dsp/BandOutputShaping.h"
#include "processor/dsp/FracDelayLine.h"
#include "processor/dsp/OnePole.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vesk::reference
{
void GlideBandpassQuad::prepare (double sampleRate)
{
    rate = sampleRate;
    glideFactor = filterGlideFactor (sampleRate);
    // reset() re-designs the stored frequencies and Qs through setTarget, which clamps and designs
    // with rate, so rate must be assigned first.
    reset();
}

void GlideBandpassQuad::reset() noexcept
{
    for (auto& s : state)
        s = {};
    // setTarget may clear settled here, but the copy below makes current equal target, so the quad
    // starts settled.
    for (int i = 0; i < numSections; ++i)
        setTarget (i, frequency[i], q[i]);
    for (int k = 0; k < 4; ++k)
        current[k] = target[k];
    settled = true;
}

void GlideBandpassQuad::setTarget (int section, float frequencyHz, float newQ) noexcept
{
    GlideBandpass::clampTarget (frequencyHz, newQ, rate);
    frequency[section] = frequencyHz;
    q[section] = newQ;
    const auto c = GlideBandpass::design (frequencyHz, newQ, rate);
    // filter() has no x1 term, so only b0, b2, a1 and a2 are kept, in the order of the Coefficient
    // enum.
    const float values[4] { c.b0, c.b2, c.a1, c.a2 };
    for (int k = 0; k < 4; ++k)
    {
        // settled survives only if every new value equals the old target, so any real change makes
        // glide() run again.
        settled = settled && target[k][section] == values[k];
        target[k][section] = values[k];
    }
}

void GlideBandpassQuad::processStretch (const float* const* in, float* const* out, int channels, int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
    {
        // Coefficients step once per sample before any channel, matching sample-by-sample use, so
        // the results are identical.
        glide();
        for (int c = 0; c < channels; ++c)
            filter (in[c] + numSections * n, out[c] + numSections * n, c);
    }
}

void GlideBandpassQuad::processStretchSameInput (const float* const* in, float* const* out, int channels, int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
    {
        glide();
        for (int c = 0; c < channels; ++c)
            filter (in[c][n], out[c] + numSections * n, c);
    }
}

namespace
{
constexpr float splitQ = 0.707f;
constexpr float tapSumScale = 0.52f; // four overlapping sub-bands sum to about unity at the centre

/** One of the two equal stages of a shelf whose magnitude is lowGain below and highGain above the
    frequency, with the same fourth-order transition as the two-section split (lowGain |L| +
    highGain |H|), but minimum phase and therefore exactly the identity at unity gains. The stage
    is written as its difference from the identity, so at unity gains its numerator is exactly
    zero and it outputs nothing. */
void setShelfErrorStage (GlideBiquad& stage, float frequencyHz, double rate, float lowGain, float highGain) noexcept
{
    // At 48 kHz the frequency is kept between 10 Hz and 21600 Hz.
    const float f = frequencyHz < 10.0f ? 10.0f : std::min (frequencyHz, (float) (0.45 * rate));
    const float w = 2.0f * 3.14159265f * f / (float) rate;
    const float c = std::cos (w), sn = std::sin (w);
    const float alpha = sn / (2.0f * splitQ);

    // Analog stage: numerator sqrt(high) s^2 + (low high)^(1/4) s / splitQ + sqrt(low) over the
    // split's Butterworth denominator, minus that denominator, through the bilinear transform.
    const float e2 = std::sqrt (highGain) - 1.0f;
    // At unity gains e2, e1 and e0 are all zero. With lowGain 4 and highGain 1: e0 = 1, e2 = 0, e1
    // = (sqrt 2 - 1) / 0.707, about 0.586.
    const float e1 = (std::sqrt (std::sqrt (lowGain * highGain)) - 1.0f) / splitQ;
    const float e0 = std::sqrt (lowGain) - 1.0f;
    const float norm = 1.0f / (1.0f + alpha);
    // hi, lo and mid are the bilinear-transformed high-pass, low-pass and band-pass numerator
    // terms, weighted by the excess gains. Every value passed below is divided by a0 = 1 + alpha.
    const float hi = e2 * (1.0f + c) * 0.5f, lo = e0 * (1.0f - c) * 0.5f, mid = e1 * sn * 0.5f;
    stage.setTargetCoefficients ((hi + mid + lo) * norm, 2.0f * (lo - hi) * norm, (hi - mid + lo) * norm, -2.0f * c * norm,
                                 (1.0f - alpha) * norm);
}
} // namespace

void SmoothEngine::Targets::setBellTaps (float timeMs, float latencyMs, bool notch) noexcept
{
    // Q is floored at 0.3, which bounds how far the taps spread in frequency.
    const float qq = std::max (q, 0.3f);
    for (int i = 0; i < numTaps; ++i)
    {
        // For i = 0..3, d is -0.75, -0.25, 0.25 and 0.75.
        const float d = 0.5f * (float) i - 0.75f;
        // With q = 1, the outer taps sit at 2^(±0.375), about 0.771 and 1.297 times freq.
        tapFreq[i] = std::exp2 (d * 0.5f / qq) * freq;
        // This is a Gaussian weight on the time. Taps at d = ±0.25 get about 0.969 of timeMs and
        // those at ±0.75 about 0.755, with latencyMs added to each.
        tapMs[i] = std::exp (-d * d / 2.0f) * timeMs + latencyMs;
    }
    tapQ = 3.0f * qq;
    // For a notch, 1 ms gives 0.5 and any |time| of 2 ms or more gives 1. The negative value marks
    // a band that replaces rather than adds.
    wetLevel = notch ? std::min (std::abs (timeMs) * 0.5f, 1.0f) : -1.0f;
}

void SmoothEngine::prepare (double sampleRate, int maxLatencySamples)
{
    prepareSections (sampleRate, maxLatencySamples);
    allocateTaps();
}

void SmoothEngine::prepareSections (double sampleRate, int maxLatencySamples)
{
    rate = sampleRate;
    maxLatency = maxLatencySamples;
    // These are the smoothing factors: g4 for gain and wet level, g5 for the hand-over transition
    // gain.
    g4 = onePoleFactor (0.004, sampleRate);
    g5 = onePoleFactor (0.005, sampleRate);
    taps.setSampleRate (sampleRate);
    tapBands.prepare (sampleRate);
    dryTwins.prepare (sampleRate);
    for (auto& s : cuts)
        s.prepare (sampleRate);
    for (auto& s : shelfError)
        s.prepare (sampleRate);
    // Clearing the states here keeps filter memories from another rate out of the first block.
    resetSections();
}

void SmoothEngine::allocateTaps()
{
    // A tap delays by the latency plus the band's time move (up to 1 s), with room to glide.
    taps.allocate (8 + std::max ((int) (2.2 * rate), maxLatency + (int) (1.2 * rate)));
}

void SmoothEngine::releaseTaps()
{
    taps.release();
}

void SmoothEngine::reset() noexcept
{
    taps.clear();
    resetSections();
}

void SmoothEngine::resetSections() noexcept
{
    tapBands.reset();
    dryTwins.reset();
    for (auto& s : cuts)
        s.clear();
    for (auto& s : shelfError)
        s.clear();
    std::fill (std::begin (feedbackMemory), std::end (feedbackMemory), 0.0f);
    // No valid cut type is -1, so the next beginBlock always snaps the sections and clears the
    // feedback.
    lastCutType = -1;
}

void SmoothEngine::snapTapsAndClearFeedback() noexcept
{
    taps.snapToTargets();
    std::fill (std::begin (feedbackMemory), std::end (feedbackMemory), 0.0f);
}

void SmoothEngine::setUpSections (const Targets& t) noexcept
{
    const float f = t.freq;
    switch (cutType)
    {
        case lowShelf:
        case highShelf:
        {
            // Sections 0, 1 split the band off the wet signal; 2, 3 are their twins on the dry.
            const bool hp = cutType == highShelf;
            // All four sections share one design. The wet and dry twins must match so their
            // difference is zero when nothing moves.
            for (int i = 0; i < 4; ++i)
                cuts[i].setCoefficients (f, splitQ, hp);
            break;
        }
        case tilt:
            for (int i = 0; i < 8; ++i)
                cuts[i].setCoefficients (f, splitQ, (i & 2) != 0); // LP, LP, HP, HP on wet, then dry
            break;
        case lowCut:
        case highCut:
        {
            // Row cutOrder - 1 supplies the sections after the band's own. For example, order 3
            // runs cuts[4] at the band's Q, then cuts[5] at 0.541 and cuts[6] at 1.307.
            static constexpr float butterworthQ[4][3] = {
                { 0.707f, 0.707f, 0.707f }, { 0.707f, 0.707f, 0.707f }, { 0.541f, 1.307f, 1.307f }, { 0.518f, 0.707f, 1.932f }
            };
            // A low cut removes the lows, so its sections are high-passes. cuts[8] below is the
            // opposite filter, which picks out the removed part of the wet signal.
            const bool hp = cutType == lowCut;
            cuts[4].setCoefficients (f, std::clamp (t.q, 0.5f, 6.0f), hp);
            for (int i = 0; i < 3; ++i)
                cuts[5 + i].setCoefficients (f, butterworthQ[cutOrder - 1][i], hp);
            cuts[8].setCoefficients (f, splitQ, ! hp);
            break;
        }
        default:
            // beginBlock clamps cutType to 0..5, so only noCut reaches this case.
            for (int p = 0; p < numTaps; ++p)
            {
                tapBands.setTarget (p, t.tapFreq[p], t.tapQ);
                dryTwins.setTarget (p, t.tapFreq[p], t.tapQ);
                // Milliseconds become samples: 10 ms at 48 kHz is a target of 480 samples.
                taps.setTargetDelay (p, (float) (t.tapMs[p] / 1000.0 * rate));
            }
            break;
    }

    if (cutType >= lowShelf && cutType <= tilt)
    {
        // The floor keeps the square roots in setShelfErrorStage finite and above zero.
        const float g = std::max (t.gainLinMinusOne + 1.0f, 1.0e-6f);
        // A tilt lowers the lows by as much as it raises the highs. With g = 2, low is 0.5 and
        // high is 2. The 0.02 floor caps low at 50, the same bound as D in frame().
        const float low = cutType == lowShelf ? g : (cutType == tilt ? 1.0f / std::max (g, 0.02f) : 1.0f);
        const float high = cutType == lowShelf ? 1.0f : g;
        for (auto& stage : shelfError)
            setShelfErrorStage (stage, f, rate, low, high);
    }
}

void SmoothEngine::beginBlock (const Targets& t, bool entering, float fadeProgress, FracDelayLine& lineB,
                               FracDelayLine& lineC) noexcept
{
    // Clamping keeps every later switch and template dispatch inside the enum's range.
    cutType = std::clamp (t.cutType, (int) noCut, (int) highCut);
    cutOrder = std::clamp (t.cutOrder, 1, 4);
    wetAdds = t.wetLevel >= 0.0f;
    gainTarget = t.gainLinMinusOne;
    wetTarget = std::max (t.wetLevel, 0.0f);
    feedback = t.feedback;

    // setUpSections reads cutType and cutOrder, so it must follow their assignment.
    setUpSections (t);

    if (entering)
    {
        // A hand-over starts the engine's output from silence and lets transitionGain rise toward
        // its target. Without one, the output starts at full level.
        transitionGain = t.handOver != SmoothHandOver::State::none ? 0.0f : 1.0f;
        lineB.snapToTarget();
        lineC.snapToTarget();
        taps.snapToTargets();
        tapBands.snapToTargets();
        dryTwins.snapToTargets();
        smoothedGain = gainTarget;
        smoothedWet = wetTarget;
        std::fill (std::begin (feedbackMemory), std::end (feedbackMemory), 0.0f);
        // The static shelf follows the gain, which has just jumped.
        for (auto& s : shelfError)
            s.snapToTarget();
    }

    // When the cut type changes, the sections take on new roles. Snapping them, and clearing
    // feedback computed under the old routing, avoids a glide from unrelated coefficients.
    if (cutType != lastCutType)
    {
        for (auto& s : cuts)
            s.snapToTarget();
        for (auto& s : shelfError)
            s.snapToTarget();
        std::fill (std::begin (feedbackMemory), std::end (feedbackMemory), 0.0f);
        lastCutType = cutType;
    }

    transitionTarget = SmoothHandOver::gainTarget (t.handOver, fadeProgress);
}

inline float SmoothEngine::shelfStatic (float y, int channel) noexcept
{
    const float e1 = shelfError[0].filter (y, channel);
    // The second stage filters the first stage's full output y + e1. So e1 + e2 equals the two
    // stages in series applied to y, minus y.
    const float e2 = shelfError[1].filter (y + e1, channel);
    return e1 + e2;
}

// Returns what is added to the output. s receives the wet band signal that frame() feeds back.
template <int type>
inline float SmoothEngine::bandDifference (float w, float y, int channel, float G, float D, float& s) noexcept
{
    if constexpr (type == lowShelf || type == highShelf)
    {
        s = cuts[1].filter (cuts[0].filter (w, channel), channel);
        const float dryBand = cuts[3].filter (cuts[2].filter (y, channel), channel);
        // The static shelf, plus what moving the band in time changes.
        return shelfStatic (y, channel) + G * (s - dryBand);
    }
    else if constexpr (type == tilt)
    {
        const float lo = cuts[1].filter (cuts[0].filter (w, channel), channel);
        const float hi = cuts[3].filter (cuts[2].filter (w, channel), channel);
        const float loDry = cuts[5].filter (cuts[4].filter (y, channel), channel);
        const float hiDry = cuts[7].filter (cuts[6].filter (y, channel), channel);
        // In the wet tilt the highs are raised by G and the lows scaled by D.
        s = G * hi + D * lo;
        // The dry twins get the same weights, so when the wet and dry paths match, only the static
        // tilt remains.
        return shelfStatic (y, channel) + (s - (G * hiDry + D * loDry));
    }
    else
    {
        float h = y;
        for (int k = 0; k < cutOrder; ++k)
            h = cuts[4 + k].filter (h, channel);
        s = cuts[8].filter (w, channel);
        // h - y is what the cut cascade takes away from the dry. The complementary wet band is
        // added scaled by the smoothed wet level.
        return h - y + s * smoothedWet;
    }
}

inline float SmoothEngine::tapDifference (int channel, float y, float G, float& s) noexcept
{
    alignas (16) float tapped[numTaps], band[numTaps], twin[numTaps];
    taps.readTaps (channel, tapped);
    tapBands.filter (tapped, band, channel);
    // This is the fed-back band: the tapped sub-bands' sum, scaled so the overlapping sub-bands
    // sum to about unity at the band frequency.
    s = tapSumScale * (band[0] + band[1] + band[2] + band[3]);
    if (wetAdds)
        return s * smoothedWet;

    dryTwins.filter (y, twin, channel);
    float diff = 0.0f;
    for (int p = 0; p < numTaps; ++p)
        diff += G * band[p] - twin[p];
    return tapSumScale * diff;
}

template <int type>
inline void SmoothEngine::frame (const float* x, float* out, int channels, FracDelayLine& lineB, FracDelayLine& lineC) noexcept
{
    // One-pole smoothing per sample moves each value a fraction g of its remaining distance to the
    // target.
    smoothedGain += (gainTarget - smoothedGain) * g4;
    smoothedWet += (wetTarget - smoothedWet) * g4;
    transitionGain += (transitionTarget - transitionGain) * g5;
    const float G = smoothedGain + 1.0f;
    // This inverse of the gain is floored at 0.02 and used for tilt lows.
    const float D = 1.0f / std::max (G, 0.02f);

    // Per channel, the band signal s (fed back) and the difference d (added); both go through the
    // tanh together at the end, as one vector of four.
    alignas (16) float shaped[2 * numChannels] {};

    // Each section's coefficients step once per sample, before its first channel.
    if constexpr (type == noCut)
    {
        tapBands.glide();
        if (! wetAdds)
            dryTwins.glide();

        for (int c = 0; c < channels; ++c)
        {
            const float in = x[c];
            // The taps receive the input plus the previous sample's shaped band, scaled by
            // feedback.
            taps.write (c, in + feedback * feedbackMemory[c]);
            const float y = lineC.writeAndRead (c, in);
            // d is scaled by 0.8 before the tanh and by 1.25 after it, so small signals pass at
            // unity.
            shaped[numChannels + c] = 0.8f * tapDifference (c, y, G, shaped[c]);
        }
        // The taps advance only after every channel has written this sample.
        taps.advance();
        lineC.advance();
    }
    else
    {
        // Only the sections this type reads are glided, each once before the channel loop.
        if constexpr (type == lowCut || type == highCut)
        {
            for (int k = 0; k < cutOrder; ++k)
                cuts[4 + k].glide();
            cuts[8].glide();
        }
        else
        {
            for (int i = 0; i < (type == tilt ? 8 : 4); ++i)
                cuts[i].glide();
            for (auto& stage : shelfError)
                stage.glide();
        }

        for (int c = 0; c < channels; ++c)
        {
            const float in = x[c];
            const float w = lineB.writeAndRead (c, in + feedback * feedbackMemory[c]);
            const float y = lineC.writeAndRead (c, in);
            shaped[numChannels + c] = 0.8f * bandDifference<type> (w, y, c, G, D, shaped[c]);
        }
        lineB.advance();
        lineC.advance();
    }

    static_assert (2 * numChannels == 4);
    fastTanh4 (shaped);
    for (int c = 0; c < channels; ++c)
    {
        feedbackMemory[c] = shaped[c];
        // transitionGain fades the contribution in or out during a hand-over.
        out[c] += shaped[numChannels + c] * 1.25f * transitionGain;
    }
}

void SmoothEngine::processFrame (const float* x, float* out, int channels, FracDelayLine& lineB, FracDelayLine& lineC) noexcept
{
    switch (cutType)
    {
        case noCut: frame<noCut> (x, out, channels, lineB, lineC); break;
        case lowShelf: frame<lowShelf> (x, out, channels, lineB, lineC); break;
        case highShelf: frame<highShelf> (x, out, channels, lineB, lineC); break;
        case tilt: frame<tilt> (x, out, channels, lineB, lineC); break;
        // lowCut and highCut share one body; the direction was fixed in setUpSections.
        default: frame<lowCut> (x, out, channels, lineB, lineC); break;
    }
}

template <int type>
void SmoothEngine::run (const float* const* input, float* const* output, int channels, int numSamples, FracDelayLine& lineB,
                        FracDelayLine& lineC) noexcept
{
    float x[numChannels] {}, out[numChannels] {};
    for (int n = 0; n < numSamples; ++n)
    {
        for (int c = 0; c < channels; ++c)
        {
            // x holds the input before output is touched, which lets input and output alias.
            x[c] = input[c][n];
            out[c] = 0.0f;
        }
        frame<type> (x, out, channels, lineB, lineC);
        for (int c = 0; c < channels; ++c)
            output[c][n] += out[c];
    }
}

void SmoothEngine::runBellStretch (const float* const* input, float* const* output, int channels, int numSamples,
                                   FracDelayLine& lineC) noexcept
{
    constexpr int S = stretchLength;
    constexpr int T = numTaps;
    alignas (16) float dry[numChannels][S];
    alignas (16) float tapped[numChannels][T * S], band[numChannels][T * S], twin[numChannels][T * S];
    alignas (16) float gain[S], wetLevel[S], transition[S];
    // s and 0.8 d per channel, rounded up to whole vectors of four for the tanh.
    alignas (16) float fed[numChannels][S] {}, added[numChannels][S] {};

    // Every tap reads audio written before this stretch, so all reads can come first.
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < channels; ++c)
            dry[c][i] = lineC.writeAndRead (c, input[c][i]);
        // Each sample's taps of every channel land at offset T · i in that channel's buffer.
        float* tappedOut[numChannels] { tapped[0] + T * i, tapped[1] + T * i };
        taps.readTaps (tappedOut, channels);
        lineC.advance();
        taps.advance();
    }

    // The smoothers advance exactly as frame() advances them, so the per-sample values match.
    for (int i = 0; i < numSamples; ++i)
    {
        smoothedGain += (gainTarget - smoothedGain) * g4;
        smoothedWet += (wetTarget - smoothedWet) * g4;
        transitionGain += (transitionTarget - transitionGain) * g5;
        gain[i] = smoothedGain + 1.0f;
        wetLevel[i] = smoothedWet;
        transition[i] = transitionGain;
    }

    const float* tapIn[numChannels] { tapped[0], tapped[1] };
    float* bandOut[numChannels] { band[0], band[1] };
    tapBands.processStretch (tapIn, bandOut, channels, numSamples);
    // Dry twins are needed only when the band replaces the dry signal.
    if (! wetAdds)
    {
        const float* dryIn[numChannels] { dry[0], dry[1] };
        float* twinOut[numChannels] { twin[0], twin[1] };
        dryTwins.processStretchSameInput (dryIn, twinOut, channels, numSamples);
    }

    for (int c = 0; c < channels; ++c)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float* b = band[c] + T * i;
            const float s = tapSumScale * (b[0] + b[1] + b[2] + b[3]);
            float d;
            if (wetAdds)
            {
                d = s * wetLevel[i];
            }
            else
            {
                const float* tw = twin[c] + T * i;
                float diff = 0.0f;
                for (int p = 0; p < T; ++p)
                    diff += gain[i] * b[p] - tw[p];
                d = tapSumScale * diff;
            }
            fed[c][i] = s;
            added[c][i] = 0.8f * d;
        }
        // Steps of four can run past numSamples into the zero padding. With numSamples 30, the
        // last call covers 28..31 and the two extra values stay zero.
        for (int i = 0; i < numSamples; i += 4)
        {
            fastTanh4 (fed[c] + i);
            fastTanh4 (added[c] + i);
        }

        // The wet input of each sample feeds back the band of the sample before.
        float memory = feedbackMemory[c];
        for (int i = 0; i < numSamples; ++i)
        {
            // The line was already advanced numSamples times, so sample i is written numSamples -
            // i positions back, where frame() would have written it.
            taps.writeAgo (c, numSamples - i, input[c][i] + feedback * memory);
            memory = fed[c][i];
            output[c][i] += added[c][i] * 1.25f * transition[i];
        }
        feedbackMemory[c] = memory;
    }
}

void SmoothEngine::process (const float* const* input, float* const* output, int channels, int numSamples, FracDelayLine& lineB,
                            FracDelayLine& lineC) noexcept
{
    // Channels are capped at two. With one channel both pointer slots below hold channel 0.
    channels = std::min (channels, (int) numChannels);
    if (cutType == noCut)
    {
        for (int start = 0; start < numSamples;)
        {
            const int n = std::min (stretchLength, numSamples - start);
            const float* in[numChannels] { input[0] + start, input[channels - 1] + start };
            float* out[numChannels] { output[0] + start, output[channels - 1] + start };
            // The stretch route needs every tap at least n samples long, so each read precedes
            // this stretch's writes. With n = 32 and a 20-sample tap, the block runs sample by
            // sample.
            if (taps.getMinimumDelay() >= (float) n)
                runBellStretch (in, out, channels, n, lineC);
            else
                run<noCut> (in, out, channels, n, lineB, lineC);
            start += n;
        }
        return;
    }

    // Shelves, tilts and cuts run the whole block sample by sample.
    switch (cutType)
    {
        case lowShelf: run<lowShelf> (input, output, channels, numSamples, lineB, lineC); break;
        case highShelf: run<highShelf> (input, output, channels, numSamples, lineB, lineC); break;
        case tilt: run<tilt> (input, output, channels, numSamples, lineB, lineC); break;
        default: run<lowCut> (input, output, channels, numSamples, lineB, lineC); break;
    }
}
} // namespace vesk::reference
