#include "processor/dsp/SmoothEngine.h"

#include "processor/dsp/BandOutputShaping.h"
#include "processor/dsp/FracDelayLine.h"
#include "processor/dsp/OnePole.h"
#include "processor/dsp/SharedBandInput.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vesk
{
namespace
{
constexpr float splitQ = 0.707f;
constexpr float tapSumScale = SmoothEngine::tapSumScale;

/** One of the two equal stages of a shelf whose magnitude is lowGain below and highGain above the
    frequency, with the same fourth-order transition as the two-section split (lowGain |L| +
    highGain |H|), but minimum phase and therefore exactly the identity at unity gains. The stage
    is written as its difference from the identity, so at unity gains its numerator is exactly
    zero and it outputs nothing. */
void setShelfErrorStage (GlideBiquad& stage, float frequencyHz, double rate, float lowGain, float highGain) noexcept
{
    const float f = frequencyHz < 10.0f ? 10.0f : std::min (frequencyHz, (float) (0.45 * rate));
    const float w = 2.0f * 3.14159265f * f / (float) rate;
    const float c = std::cos (w), sn = std::sin (w);
    const float alpha = sn / (2.0f * splitQ);

    // Analog stage: numerator sqrt(high) s^2 + (low high)^(1/4) s / splitQ + sqrt(low) over the
    // split's Butterworth denominator, minus that denominator, through the bilinear transform.
    const float e2 = std::sqrt (highGain) - 1.0f;
    const float e1 = (std::sqrt (std::sqrt (lowGain * highGain)) - 1.0f) / splitQ;
    const float e0 = std::sqrt (lowGain) - 1.0f;
    const float norm = 1.0f / (1.0f + alpha);
    const float hi = e2 * (1.0f + c) * 0.5f, lo = e0 * (1.0f - c) * 0.5f, mid = e1 * sn * 0.5f;
    stage.setTargetCoefficients ((hi + mid + lo) * norm, 2.0f * (lo - hi) * norm, (hi - mid + lo) * norm, -2.0f * c * norm,
                                 (1.0f - alpha) * norm);
}

struct TapSums
{
    Lane4 band; // tapSumScale times the sum of the four sub-bands
    Lane4 difference; // tapSumScale times the sum over them of gain * sub-band - its dry twin
};

/** Four samples' sums of the tap sub-bands (band[4 i + p], twin[4 i + p]), added in the order the
    sample-by-sample code adds them, so the results are the same. */
inline TapSums sumTaps4 (const float* band, const float* twin, const float* gain) noexcept
{
    Lane4 b[4] { lane4Load (band), lane4Load (band + 4), lane4Load (band + 8), lane4Load (band + 12) };
    Lane4 w[4] { lane4Load (twin), lane4Load (twin + 4), lane4Load (twin + 8), lane4Load (twin + 12) };
    lane4Transpose (b);
    lane4Transpose (w);
    const Lane4 g = lane4Load (gain);
    Lane4 difference = lane4Fill (0.0f);
    for (int p = 0; p < 4; ++p)
        difference = difference + (g * b[p] - w[p]);
    const Lane4 scale = lane4Fill (tapSumScale);
    return { scale * (((b[0] + b[1]) + b[2]) + b[3]), scale * difference };
}

/** numSamples steps of a smoother's one-pole glide, each value plus offset into out (when given).
    A step that leaves the value as it was leaves it so for good (it has reached its target or
    stalls just short of it), so the rest of the stretch is filled at once. */
void glideOnePole (float& value, float target, float g, float* out, float offset, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float next = value + (target - value) * g;
        if (next == value)
        {
            if (out != nullptr)
                std::fill (out + i, out + numSamples, value + offset);
            return;
        }
        value = next;
        if (out != nullptr)
            out[i] = value + offset;
    }
}
} // namespace

void SmoothEngine::Targets::setBellTaps (float timeMs, float latencyMs, bool notch) noexcept
{
    const float qq = std::max (q, 0.3f);
    for (int i = 0; i < numTaps; ++i)
    {
        const float d = 0.5f * (float) i - 0.75f;
        tapFreq[i] = std::exp2 (d * 0.5f / qq) * freq;
        tapMs[i] = std::exp (-d * d / 2.0f) * timeMs + latencyMs;
    }
    tapQ = 3.0f * qq;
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
    bellTargetsFor = {};
    g4 = onePoleFactor (0.004, sampleRate);
    g5 = onePoleFactor (0.005, sampleRate);
    taps.setSampleRate (sampleRate);
    tapBands.prepare (sampleRate);
    dryTwins.prepare (sampleRate);
    for (auto& s : cuts)
        s.prepare (sampleRate);
    for (auto& s : shelfError)
        s.prepare (sampleRate);
    resetSections();
}

void SmoothEngine::allocateTaps()
{
    taps.allocate (tapLineLength (rate, maxLatency));
}

int SmoothEngine::tapLineLength (double sampleRate, int maxLatencySamples) noexcept
{
    // A tap delays by the latency plus the band's time move (up to 1 s), with room to glide.
    return 8 + std::max ((int) (2.2 * sampleRate), maxLatencySamples + (int) (1.2 * sampleRate));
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
    stopFollowingTwins();
    tapsLikeLineC = 0;
    bankedSamples = 0;
    tapBands.reset();
    dryTwins.reset();
    for (auto& s : cuts)
        s.clear();
    for (auto& s : shelfError)
        s.clear();
    forgetFeedback();
    lastCutType = -1;
}

void SmoothEngine::snapTapsAndClearFeedback() noexcept
{
    taps.snapToTargets();
    forgetFeedback();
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
            static constexpr float butterworthQ[4][3] = {
                { 0.707f, 0.707f, 0.707f }, { 0.707f, 0.707f, 0.707f }, { 0.541f, 1.307f, 1.307f }, { 0.518f, 0.707f, 1.932f }
            };
            const bool hp = cutType == lowCut;
            cuts[4].setCoefficients (f, std::clamp (t.q, 0.5f, 6.0f), hp);
            for (int i = 0; i < 3; ++i)
                cuts[5 + i].setCoefficients (f, butterworthQ[cutOrder - 1][i], hp);
            cuts[8].setCoefficients (f, splitQ, ! hp);
            break;
        }
        default:
        {
            // Targets are published every block and mostly stay as they were.
            const bool same = taps.getLength() == bellTargetsFor.tapLength && t.tapQ == bellTargetsFor.tapQ
                              && std::equal (t.tapFreq, t.tapFreq + numTaps, bellTargetsFor.tapFreq)
                              && std::equal (t.tapMs, t.tapMs + numTaps, bellTargetsFor.tapMs);
            if (same)
                break;
            for (int p = 0; p < numTaps; ++p)
            {
                tapBands.setTarget (p, t.tapFreq[p], t.tapQ);
                dryTwins.setTarget (p, t.tapFreq[p], t.tapQ);
                taps.setTargetDelay (p, (float) (t.tapMs[p] / 1000.0 * rate));
            }
            std::copy (t.tapFreq, t.tapFreq + numTaps, bellTargetsFor.tapFreq);
            std::copy (t.tapMs, t.tapMs + numTaps, bellTargetsFor.tapMs);
            bellTargetsFor.tapQ = t.tapQ;
            bellTargetsFor.tapLength = taps.getLength();
            break;
        }
    }

    if (cutType >= lowShelf && cutType <= tilt)
    {
        const float g = std::max (t.gainLinMinusOne + 1.0f, 1.0e-6f);
        const float low = cutType == lowShelf ? g : (cutType == tilt ? 1.0f / std::max (g, 0.02f) : 1.0f);
        const float high = cutType == lowShelf ? 1.0f : g;
        for (auto& stage : shelfError)
            setShelfErrorStage (stage, f, rate, low, high);
    }
}

void SmoothEngine::beginBlock (const Targets& t, bool entering, float fadeProgress, FracDelayLine& lineB,
                               FracDelayLine& lineC) noexcept
{
    cutType = std::clamp (t.cutType, (int) noCut, (int) highCut);
    cutOrder = std::clamp (t.cutOrder, 1, 4);
    wetAdds = t.wetLevel >= 0.0f;
    gainTarget = t.gainLinMinusOne;
    wetTarget = std::max (t.wetLevel, 0.0f);
    feedback = t.feedback;

    setUpSections (t);

    if (entering)
    {
        // Line C and the taps may hold what other engines or an earlier visit wrote.
        tapsLikeLineC = 0;
        bankedSamples = 0;
        transitionGain = t.handOver != SmoothHandOver::State::none ? 0.0f : 1.0f;
        lineB.snapToTarget();
        lineC.snapToTarget();
        taps.snapToTargets();
        // The sub-bands start where the band is, as everything else here does: a glide from
        // where the defaults or an earlier visit left them would sweep the band in from there.
        tapBands.snapToTargets();
        dryTwins.snapToTargets();
        smoothedGain = gainTarget;
        smoothedWet = wetTarget;
        forgetFeedback();
        // The static shelf follows the gain, which has just jumped.
        for (auto& s : shelfError)
            s.snapToTarget();
    }

    if (cutType != lastCutType)
    {
        for (auto& s : cuts)
            s.snapToTarget();
        for (auto& s : shelfError)
            s.snapToTarget();
        forgetFeedback();
        lastCutType = cutType;
    }

    transitionTarget = SmoothHandOver::gainTarget (t.handOver, fadeProgress);
}

inline float SmoothEngine::shelfStatic (float y, int channel) noexcept
{
    const float e1 = shelfError[0].filter (y, channel);
    const float e2 = shelfError[1].filter (y + e1, channel);
    return e1 + e2;
}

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
        s = G * hi + D * lo;
        return shelfStatic (y, channel) + (s - (G * hiDry + D * loDry));
    }
    else
    {
        float h = y;
        for (int k = 0; k < cutOrder; ++k)
            h = cuts[4 + k].filter (h, channel);
        s = cuts[8].filter (w, channel);
        return h - y + s * smoothedWet;
    }
}

inline float SmoothEngine::tapDifference (int channel, float y, float G, float& s) noexcept
{
    alignas (16) float tapped[numTaps], band[numTaps], twin[numTaps];
    taps.readTaps (channel, tapped);
    tapBands.filter (tapped, band, channel);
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
    smoothedGain += (gainTarget - smoothedGain) * g4;
    smoothedWet += (wetTarget - smoothedWet) * g4;
    transitionGain += (transitionTarget - transitionGain) * g5;
    const float G = smoothedGain + 1.0f;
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
            taps.write (c, in + feedback * feedbackMemory[c]);
            const float y = lineC.writeAndRead (c, in);
            shaped[numChannels + c] = 0.8f * tapDifference (c, y, G, shaped[c]);
        }
        taps.advance();
        lineC.advance();
    }
    else
    {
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
        out[c] += shaped[numChannels + c] * 1.25f * transitionGain;
    }
}

void SmoothEngine::forgetFeedback() noexcept
{
    ++stateChanges;
    std::fill (std::begin (feedbackMemory), std::end (feedbackMemory), 0.0f);
    feedbackFromTwins = false;
}

void SmoothEngine::settleFeedbackMemory() noexcept
{
    if (! feedbackFromTwins)
        return;
    ++stateChanges;
    for (int c = 0; c < numChannels; ++c)
    {
        const Lane4 y1 = dryTwins.lastOutputs (c);
        feedbackMemory[c] = fastTanh (tapSumScale * (y1[0] + y1[1] + y1[2] + y1[3]));
    }
    feedbackFromTwins = false;
}

void SmoothEngine::takeOverFromBanks() noexcept
{
    ++stateChanges;
    bankedSamples = 0;
    settleFeedbackMemory();
}

void SmoothEngine::processFrame (const float* x, float* out, int channels, FracDelayLine& lineB, FracDelayLine& lineC) noexcept
{
    takeOverFromBanks();
    stopFollowingTwins();
    countWrittenTaps (1);
    switch (cutType)
    {
        case noCut: frame<noCut> (x, out, channels, lineB, lineC); break;
        case lowShelf: frame<lowShelf> (x, out, channels, lineB, lineC); break;
        case highShelf: frame<highShelf> (x, out, channels, lineB, lineC); break;
        case tilt: frame<tilt> (x, out, channels, lineB, lineC); break;
        default: frame<lowCut> (x, out, channels, lineB, lineC); break;
    }
}

void SmoothEngine::countWrittenTaps (int numSamples) noexcept
{
    // Only the bell family writes the taps; any feedback makes them differ from line C.
    constexpr int cap = 1 << 30;
    tapsLikeLineC = cutType == noCut && feedback == 0.0f ? std::min (tapsLikeLineC + numSamples, cap) : 0;
}

void SmoothEngine::stopFollowingTwins() noexcept
{
    if (! tapBandsFollowTwins)
        return;
    ++stateChanges;
    tapBands = dryTwins;
    tapBandsFollowTwins = false;
}

bool SmoothEngine::bellAtRest (const FracDelayLine& lineC) noexcept
{
    if (wetAdds || feedback != 0.0f || taps.isGliding())
        return false;
    const float delay = lineC.getCurrentDelay();
    if (lineC.getTargetDelay() != delay)
        return false;
    for (int t = 0; t < numTaps; ++t)
        if (taps.getCurrentDelay (t) != delay)
            return false;

    // Everything the taps and line C read in this stretch was written by this engine, the same
    // samples to both, and none of it is masked as silence by a clear of either.
    const int reach = (int) delay + 2;
    if (tapsLikeLineC < reach || taps.getHeldSamples() < reach || lineC.getHeldSamples() < reach)
        return false;

    if (! tapBandsFollowTwins)
    {
        // After a move, the tap sub-bands' states converge on the twins' as the move's echo dies.
        if (! tapBands.tracks (dryTwins))
            return false;
        tapBandsFollowTwins = true;
    }
    return true;
}

bool SmoothEngine::restsForBank (const FracDelayLine& lineC, std::int64_t clock, bool keepsLineC) noexcept
{
    // A step of a smoother that changes nothing leaves it so for good.
    return cutType == noCut && bellAtRest (lineC) && dryTwins.isSettled()
           && smoothedGain + (gainTarget - smoothedGain) * g4 == smoothedGain
           && transitionGain + (transitionTarget - transitionGain) * g5 == transitionGain && taps.canBorrow (clock)
           && (keepsLineC || lineC.canBorrow (clock));
}

void SmoothEngine::keepHistoryAtRest (const SharedBandInput& shared, std::int64_t clock, const float* const* input,
                                      float* const* dry, int channels, int numSamples, FracDelayLine& lineC) noexcept
{
    ++stateChanges;
    lender = &shared;
    taps.borrow (clock, numSamples);
    if (dry != nullptr)
    {
        // Line C may have borrowed in earlier blocks, when another member kept the dry reference.
        lineC.repay (shared.ring, shared.written, numSamples, 0);
        for (int c = 0; c < channels; ++c)
            lineC.writeAndReadStretch (c, input[c], dry[c], numSamples);
        lineC.advanceStretch (numSamples);
    }
    else
    {
        lineC.borrow (clock, numSamples);
    }
    glideOnePole (smoothedWet, wetTarget, g4, nullptr, 0.0f, numSamples);
    countWrittenTaps (numSamples);
}

void SmoothEngine::repayHistory (FracDelayLine& lineC, int numSamples) noexcept
{
    if (lender == nullptr)
        return;
    // Enough besides what the block reads that a whole line is paid back within about a second
    // at any block size, so the bell may soon rest in a bank again.
    const int extra = 1024 + 4 * numSamples;
    if (cutType == noCut)
        taps.repay (lender->ring, lender->written, numSamples, extra);
    lineC.repay (lender->ring, lender->written, numSamples, extra);
}

void SmoothEngine::runBellAtRest (const float* const* input, float* const* output, int channels, int numSamples,
                                  FracDelayLine& lineC) noexcept
{
    constexpr int S = restStretchLength;
    constexpr int T = numTaps;
    alignas (16) float dry[numChannels][S];
    alignas (16) float twin[numChannels][T * S];
    alignas (16) float gain[S], transition[S];
    alignas (16) float added[numChannels][S];
    if (numSamples % 4 != 0)
        std::fill (&added[0][0], &added[0][0] + numChannels * S, 0.0f); // the tanh's spare lanes

    // The taps keep the history a move of the band will read.
    for (int c = 0; c < channels; ++c)
    {
        taps.writeStretchForLater (c, input[c], numSamples);
        lineC.writeAndReadStretch (c, input[c], dry[c], numSamples);
    }
    taps.advanceStretch (numSamples);
    lineC.advanceStretch (numSamples);

    glideOnePole (smoothedGain, gainTarget, g4, gain, 1.0f, numSamples);
    glideOnePole (smoothedWet, wetTarget, g4, nullptr, 0.0f, numSamples);
    glideOnePole (transitionGain, transitionTarget, g5, transition, 0.0f, numSamples);

    const float* dryIn[numChannels] { dry[0], dry[1] };
    float* twinOut[numChannels] { twin[0], twin[1] };
    dryTwins.processStretchSameInput (dryIn, twinOut, channels, numSamples);

    // As runBellStretch with each tap's sub-band equal to its twin, four samples at a time.
    for (int c = 0; c < channels; ++c)
    {
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
            lane4Store (added[c] + i, lane4Fill (0.8f) * sumTaps4 (twin[c] + T * i, twin[c] + T * i, gain + i).difference);
        for (; i < numSamples; ++i)
        {
            const float* tw = twin[c] + T * i;
            float diff = 0.0f;
            for (int p = 0; p < T; ++p)
                diff += gain[i] * tw[p] - tw[p];
            added[c][i] = 0.8f * (tapSumScale * diff);
        }
        for (i = 0; i < numSamples; i += 4)
            fastTanh4 (added[c] + i);
        for (i = 0; i < numSamples; ++i)
            output[c][i] += added[c][i] * 1.25f * transition[i];

        // What a feedback that rises next block feeds back: the last sample's band.
        const float* last = twin[c] + T * (numSamples - 1);
        alignas (16) float fed[4] { tapSumScale * (last[0] + last[1] + last[2] + last[3]), 0.0f, 0.0f, 0.0f };
        fastTanh4 (fed);
        feedbackMemory[c] = fed[0];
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

    // Every tap reads audio written before this stretch, so all reads can come first; delays
    // that hold still are read a stretch at a time.
    if (! taps.isGliding() && lineC.getCurrentDelay() == lineC.getTargetDelay())
    {
        for (int c = 0; c < channels; ++c)
        {
            lineC.writeAndReadStretch (c, input[c], dry[c], numSamples);
            taps.readStretch (c, tapped[c], numSamples);
        }
        lineC.advanceStretch (numSamples);
        taps.advanceStretch (numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            for (int c = 0; c < channels; ++c)
                dry[c][i] = lineC.writeAndRead (c, input[c][i]);
            float* tappedOut[numChannels] { tapped[0] + T * i, tapped[1] + T * i };
            taps.readTaps (tappedOut, channels);
            lineC.advance();
            taps.advance();
        }
    }

    glideOnePole (smoothedGain, gainTarget, g4, gain, 1.0f, numSamples);
    glideOnePole (smoothedWet, wetTarget, g4, wetLevel, 0.0f, numSamples);
    glideOnePole (transitionGain, transitionTarget, g5, transition, 0.0f, numSamples);

    const float* tapIn[numChannels] { tapped[0], tapped[1] };
    float* bandOut[numChannels] { band[0], band[1] };
    tapBands.processStretch (tapIn, bandOut, channels, numSamples);
    if (! wetAdds)
    {
        const float* dryIn[numChannels] { dry[0], dry[1] };
        float* twinOut[numChannels] { twin[0], twin[1] };
        dryTwins.processStretchSameInput (dryIn, twinOut, channels, numSamples);
    }

    for (int c = 0; c < channels; ++c)
    {
        int i = 0;
        for (; i + 4 <= numSamples; i += 4)
        {
            const TapSums sums = sumTaps4 (band[c] + T * i, (wetAdds ? band[c] : twin[c]) + T * i, gain + i);
            lane4Store (fed[c] + i, sums.band);
            lane4Store (added[c] + i, lane4Fill (0.8f) * (wetAdds ? sums.band * lane4Load (wetLevel + i) : sums.difference));
        }
        for (; i < numSamples; ++i)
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
        for (i = 0; i < numSamples; i += 4)
        {
            fastTanh4 (fed[c] + i);
            fastTanh4 (added[c] + i);
        }

        // The wet input of each sample feeds back the band of the sample before.
        float memory = feedbackMemory[c];
        for (int i = 0; i < numSamples; ++i)
        {
            taps.writeAgo (c, numSamples - i, input[c][i] + feedback * memory);
            memory = fed[c][i];
            output[c][i] += added[c][i] * 1.25f * transition[i];
        }
        feedbackMemory[c] = memory;
    }
}

bool SmoothEngine::holdsStillForBank (const FracDelayLine& lineC, int minimumStretch) noexcept
{
    if (cutType != noCut || wetAdds || taps.isGliding() || taps.getMinimumDelay() < (float) minimumStretch
        || lineC.getCurrentDelay() != lineC.getTargetDelay())
        return false;
    bool tapsAtLineC = true;
    for (int t = 0; t < numTaps; ++t)
        tapsAtLineC = tapsAtLineC && taps.getCurrentDelay (t) == lineC.getCurrentDelay();
    if (feedback == 0.0f && tapsAtLineC)
        return false;

    stopFollowingTwins();
    // A step of a smoother that changes nothing leaves it so for good.
    return tapBands.isSettled() && dryTwins.isSettled() && smoothedGain + (gainTarget - smoothedGain) * g4 == smoothedGain
           && smoothedWet + (wetTarget - smoothedWet) * g4 == smoothedWet
           && transitionGain + (transitionTarget - transitionGain) * g5 == transitionGain;
}

void SmoothEngine::process (const float* const* input, float* const* output, int channels, int numSamples, FracDelayLine& lineB,
                            FracDelayLine& lineC) noexcept
{
    takeOverFromBanks();
    channels = std::min (channels, (int) numChannels);
    repayHistory (lineC, numSamples);
    if (cutType == noCut)
    {
        for (int start = 0; start < numSamples;)
        {
            const bool atRest = bellAtRest (lineC);
            const int n = std::min (atRest ? restStretchLength : stretchLength, numSamples - start);
            const float* in[numChannels] { input[0] + start, input[channels - 1] + start };
            float* out[numChannels] { output[0] + start, output[channels - 1] + start };
            if (atRest)
            {
                runBellAtRest (in, out, channels, n, lineC);
            }
            else
            {
                stopFollowingTwins();
                if (taps.getMinimumDelay() >= (float) n)
                    runBellStretch (in, out, channels, n, lineC);
                else
                    run<noCut> (in, out, channels, n, lineB, lineC);
            }
            countWrittenTaps (n);
            start += n;
        }
        return;
    }

    tapsLikeLineC = 0;

    switch (cutType)
    {
        case lowShelf: run<lowShelf> (input, output, channels, numSamples, lineB, lineC); break;
        case highShelf: run<highShelf> (input, output, channels, numSamples, lineB, lineC); break;
        case tilt: run<tilt> (input, output, channels, numSamples, lineB, lineC); break;
        default: run<lowCut> (input, output, channels, numSamples, lineB, lineC); break;
    }
}
} // namespace vesk
