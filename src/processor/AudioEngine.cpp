/*
 * Runs one chunk of audio in place on the audio thread. Input gain and the followers' measurement
 * come first, then either a latency-aligned bypass or the full chain: FIR convolution with its dry
 * blend, the band engines, and the master stage of auto gain, output gain, clipper and mix. The
 * analyser feed comes last. The dry ring is written once per chunk and supplies the
 * latency-aligned dry signal that bypass, the dry blend and the mix all read. dryCopy keeps the
 * block after input gain, both as the parallel bands' input and as auto gain's reference power.
 * prepare must size rings, bands and smoothers before processChunk runs, and band memory is only
 * touched under memoryLock, which the audio path never takes.
 */
#include "processor/AudioEngine.h"
#include "processor/ModulationModel.h"
#include "processor/dsp/MovedBellBank.h"
#include "processor/dsp/SharedBandInput.h"
#include "processor/dsp/SmoothBellBank.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace vesk
{
namespace
{
// silentSamples saturates here, so adding N for every quiet block cannot overflow an int.
constexpr int silenceCap = 268435456; // 2^28

float gainFactor (float dB) noexcept
{
    // At or below -100 dB the factor is exactly zero rather than a tiny power; 0 dB gives 1 and -6
    // dB gives about 0.501.
    return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
}

using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** Scales the first C channels by a smoothed gain: sample by sample while it moves, the whole
    block at once while it holds, and not at all at unity. */
void applyGain (LinearSmoother& gain, juce::AudioBuffer<float>& buffer, int C, int N) noexcept
{
    // While ramping, each sample takes one smoothed value that every channel shares, so all
    // channels see the same gain at sample i.
    if (gain.isSmoothing())
    {
        for (int i = 0; i < N; ++i)
        {
            const float g = gain.getNextValue();
            for (int c = 0; c < C; ++c)
                buffer.getWritePointer (c)[i] *= g;
        }
    }
    else if (const float g = gain.getTargetValue(); g != 1.0f)
    {
        // Holding at a target other than unity costs one vectorised multiply per channel; a target
        // of exactly 1 leaves the buffer untouched.
        for (int c = 0; c < C; ++c)
            juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), g, N);
    }
}

/** Whether every sample of the first C channels lies below the level the FIR path counts as
    silence. Noise and music answer at the first sample; only a quiet block is read to its end. */
bool isBelowSilence (const juce::AudioBuffer<float>& buffer, int C, int N) noexcept
{
    constexpr float threshold = 1e-7f;
    constexpr int run = 16;
    // A buffer flagged as cleared holds only zeros, so nothing needs reading.
    if (buffer.hasBeenCleared())
        return true;
    for (int c = 0; c < C; ++c)
    {
        const float* x = buffer.getReadPointer (c);
        int i = 0;
        // Samples are tested in runs of 16 by each run's peak; the remainder shorter than a run is
        // tested sample by sample below. A 37-sample block, for example, has two runs and a
        // 5-sample remainder.
        for (; i + run <= N; i += run)
        {
            float peak = 0.0f;
            for (int k = 0; k < run; ++k)
                peak = std::max (peak, std::abs (x[i + k]));
            if (peak >= threshold)
                return false;
        }
        for (; i < N; ++i)
            if (std::abs (x[i]) >= threshold)
                return false;
    }
    // Also reached when C or N is zero, so an empty block counts as silent.
    return true;
}
} // namespace

float AudioEngine::GainInDb::operator() (float newDb) noexcept
{
    // std::pow runs only when the dB value changes; a first call with 0 dB returns the initial
    // factor 1 without computing anything.
    if (newDb != dB)
    {
        dB = newDb;
        factor = gainFactor (newDb);
    }
    return factor;
}

AudioEngine::AudioEngine (juce::AudioProcessorValueTreeState& parameters, ModulationModel& modulationToUse)
    : modulation (modulationToUse)
{
    // The analyser ring starts silent, so an editor that reads before any block sees zeros.
    for (auto& sample : analyserRing)
        sample.store (0.0f, std::memory_order_relaxed);

    // The parameter pointers are looked up once here; the audio thread only loads through them.
    raw.outGain = parameters.getRawParameterValue (GlobalParameterIds::outGain);
    raw.inGain = parameters.getRawParameterValue (GlobalParameterIds::inGain);
    raw.agc = parameters.getRawParameterValue (GlobalParameterIds::agc);
    raw.polarity = parameters.getRawParameterValue (GlobalParameterIds::polarity);
    raw.bypassAll = parameters.getRawParameterValue (GlobalParameterIds::bypassAll);
    raw.clipOn = parameters.getRawParameterValue (GlobalParameterIds::clipOn);
    raw.clipMode = parameters.getRawParameterValue (GlobalParameterIds::clipMode);
    raw.mix = parameters.getRawParameterValue (GlobalParameterIds::mix);

    // audioOrder starts as the identity order and is replaced by processingOrder.read whenever
    // serial routing runs a block.
    for (int i = 0; i < ProcessingOrder::size; ++i)
        audioOrder[(size_t) i] = i;
}

AudioEngine::~AudioEngine() = default;

void AudioEngine::prepare (double sampleRate, int maximumBlockSize, int channels)
{
    rate = sampleRate;
    // The convolution is prepared for the full maximum block and channel count; chunks may be
    // shorter.
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) channels };
    convolution.prepare (spec);

    // dryCopy holds at least 8192 samples, or four prepared blocks if that is more: 512-sample
    // blocks give 8192, 4096-sample blocks give 16384. It is resized only when its channel count
    // or length would change.
    const int copySamples = std::max (8192, 4 * maximumBlockSize);
    if (dryCopy.getNumChannels() != channels || dryCopy.getNumSamples() != copySamples)
        dryCopy.setSize (channels, copySamples);

    // The reported latency is at most a 1 s time range or an FFT frame of 2^14 samples, which
    // is the longer one below about 16 kHz; every line that aligns with it must hold it.
    const int maxLatency = std::max ((int) std::ceil (sampleRate), 1 << 14);
    {
        // Bands are sized under the same lock publishBand holds, so the control tick cannot
        // acquire or retire band parts while this runs.
        const std::scoped_lock lock (memoryLock);
        for (int b = 0; b < numBands; ++b)
            bands[(size_t) b].prepare (sampleRate, maxLatency, b);
    }

    // The ring covers a block, the longest latency and 0.1 s more. At 48 kHz with 512-sample
    // blocks, maxLatency is max(48000, 16384) = 48000, giving 512 + 48000 + 4800 = 53312 samples.
    dryRing.prepare (maximumBlockSize + maxLatency + (int) (0.1 * sampleRate));
    {
        // As long as the longest line that borrows from it: a Bell's multi-tap line.
        const std::scoped_lock lock (memoryLock);
        // The length is worked out again at each prepare, but the shared input is reallocated here
        // only if it is already in use; otherwise noteBandMayRest allocates it later.
        sharedBandInputLength = SmoothEngine::tapLineLength (sampleRate, maxLatency);
        if (sharedBandInputReady.load())
            sharedBandInput.allocate (sharedBandInputLength);
    }

    // Ramp times are floored to whole samples: at 44.1 kHz, 0.08 s is 3528 samples and 0.03 s is
    // 1323.
    autoGainSmoother.reset (sampleRate, std::floor (0.08 * sampleRate) / sampleRate);
    inputGainSmoother.reset (sampleRate, std::floor (0.03 * sampleRate) / sampleRate);
    outputGainSmoother.reset (sampleRate, std::floor (0.03 * sampleRate) / sampleRate);
    mixSmoother.reset (sampleRate, std::floor (0.03 * sampleRate) / sampleRate);
    // Each smoother jumps to its target, so the first block after a prepare does not ramp from an
    // old value.
    for (auto* s : { &autoGainSmoother, &inputGainSmoother, &outputGainSmoother, &mixSmoother })
        s->setCurrentAndTargetValue (s->getTargetValue());

    // Seeded from the parameter, so the first chunk sees no bypass transition unless the parameter
    // changes.
    wasBypassed = raw.bypassAll->load() > 0.5f;
}

void AudioEngine::noteBandMayRest (int b, bool mayRest)
{
    // The index is clamped so that an out-of-range b marks an end bit instead of shifting past the
    // 32-bit word.
    const std::uint32_t bit = 1u << (unsigned) std::clamp (b, 0, numBands - 1);
    bandsThatMayRest = mayRest ? (bandsThatMayRest | bit) : (bandsThatMayRest & ~bit);
    // x & (x - 1) is zero when at most one bit is set, so allocation waits for a second band:
    // 0b0100 returns, 0b0110 allocates. Nothing here sets the ready flag back to false.
    if (sharedBandInputReady.load() || sharedBandInputLength <= 0 || (bandsThatMayRest & (bandsThatMayRest - 1)) == 0)
        return;
    sharedBandInput.allocate (sharedBandInputLength);
    sharedBandInputReady.store (true);
}

void AudioEngine::processChunk (juce::AudioBuffer<float>& buffer, const Chunk& chunk) noexcept
{
    const int C = chunk.mainChannels;
    const int N = buffer.getNumSamples();
    // rate follows each chunk, so every rate-derived step below uses the chunk's own rate.
    rate = chunk.sampleRate;
    // The dry ring holds the prepared block plus 1.1 s; a latency beyond that cannot be aligned.
    const int latency = std::clamp (chunk.latencySamples, 0, dryRing.getLength() - N);

    // Input gain comes first, so the followers, dry ring, dryCopy and analyser all see the signal
    // after it.
    inputGainSmoother.setTargetValue (inputGain (raw.inGain->load()));
    applyGain (inputGainSmoother, buffer, C, N);

    // A mono main bus passes nullptr for the right channel, and a bus with no channels passes
    // nullptr for both.
    modulation.measureFollowers (C > 0 ? buffer.getReadPointer (0) : nullptr, C > 1 ? buffer.getReadPointer (1) : nullptr,
                                 chunk.sideLeft, chunk.sideRight, N, rate);

    const bool bypassed = raw.bypassAll->load() > 0.5f;
    // Only the step from bypassed to active clears history; entering bypass keeps it.
    if (wasBypassed && ! bypassed)
        forgetHistory();
    wasBypassed = bypassed;

    if (bypassed)
    {
        // Bypass still feeds the dry ring, so the aligned reads have real history once processing
        // resumes.
        runBypass (buffer, C, N, latency);
        captureAnalyser (buffer, N, chunk.editorOpen);
        return;
    }

    // Written before any processing, so this chunk's aligned reads at the reported latency line up
    // with its own input.
    dryRing.write (buffer.getArrayOfReadPointers(), C, N);
    for (int c = 0; c < C; ++c)
    {
        // Only the first C channels are copied or cleared; dryCopy's other channels keep whatever
        // they held.
        if (buffer.hasBeenCleared())
            dryCopy.clear (c, 0, N);
        else
            dryCopy.copyFrom (c, 0, buffer, c, 0, N);
    }

    // Counts consecutive quiet samples; any block with a sample at or above the threshold resets
    // the count to 0.
    silentSamples = isBelowSilence (buffer, C, N) ? std::min (silenceCap, silentSamples + N) : 0;

    runFirPath (buffer, C, N, latency, chunk.timelineSample);

    // A routing change makes every band snap its state instead of gliding from values that
    // belonged to the other routing.
    const bool serial = serialRouting.load();
    if (serial != lastSerialRouting)
    {
        for (auto& band : bands)
            band.requestSnap();
        lastSerialRouting = serial;
    }

    // Bands run on the FIR output, then the master stage, and the analyser sees the final signal.
    runBands (buffer, C, N);
    runMasterStage (buffer, C, N, latency);
    captureAnalyser (buffer, N, chunk.editorOpen);
}

void AudioEngine::runBypass (juce::AudioBuffer<float>& buffer, int C, int N, int latency) noexcept
{
    dryRing.write (buffer.getArrayOfReadPointers(), C, N);
    // With zero latency the buffer already is the aligned dry signal.
    if (latency > 0)
        for (int c = 0; c < C; ++c)
            dryRing.copyAligned (c, latency, N, buffer.getWritePointer (c));
}

void AudioEngine::runFirPath (juce::AudioBuffer<float>& buffer, int C, int N, int latency,
                              std::optional<std::int64_t> timelineSample) noexcept
{
    // The designer submits a kernel before it clears firEmpty, so reading in this order never
    // sees a design that is neither empty nor pending.
    const bool empty = firEmpty.load();
    const bool pending = convolution.isFadePending();
    // Convolution is skipped once the silence outlasts the kernel, the latency and 8192 more
    // samples, and no fade is pending. With firLength 4096 and latency 1000, that takes more than
    // 13288 silent samples.
    const bool skipConvolution = silentSamples > firLength.load() + latency + 8192 && ! pending;
    const bool idleEmpty = empty && ! pending;

    // Convolution runs unless the path is wholly dry with no kernel on its way, or the input has
    // been silent long enough.
    const bool convolve = ! ((dryBlend >= 0.9999f && idleEmpty) || skipConvolution);
    if (convolve)
    {
        juce::AudioBuffer<float> main (buffer.getArrayOfWritePointers(), C, N);
        convolution.process (main, timelineSample);
    }
    else
    {
        if (skipConvolution)
            convolution.skippedSilence();
        // Progress is forced to 1, so the smooth bands that read getFadeProgress in runBands see a
        // finished fade.
        convolution.setFadeProgress (1.0f);
    }

    float target;
    // With no kernel and none pending, the path heads to dry. Otherwise it stays dry only while
    // fully dry with a kernel pending, and heads to wet once the fade starts. An already-wet path
    // returns early and keeps the convolved output as it is.
    if (idleEmpty)
        target = 1.0f;
    else if (dryBlend > 1e-4f)
        target = (dryBlend > 0.999f && pending) ? 1.0f : 0.0f;
    else
        return;

    if (target == 1.0f && dryBlend == 1.0f)
    {
        // Wholly on the dry path and staying there: the latency-aligned input, which with no
        // latency and nothing convolved is what the buffer already holds.
        if (convolve || latency > 0)
            for (int c = 0; c < C; ++c)
                dryRing.copyAligned (c, latency, N, buffer.getWritePointer (c));
        // No blend is needed here; the buffer is already fully dry.
        return;
    }

    // The blend moves at most 1/(0.03·rate) per sample, so a full swing takes 30 ms; at 48 kHz the
    // step is 1/1440.
    const float step = (float) (1.0 / (0.03 * rate));
    for (int j = 0; j < N; ++j)
    {
        dryBlend += std::clamp (target - dryBlend, -step, step);
        for (int c = 0; c < C; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            // A per-sample crossfade between the convolved sample and the aligned dry sample at
            // the same index.
            x[j] = (1.0f - dryBlend) * x[j] + dryBlend * dryRing.aligned (c, latency, N, j);
        }
    }
}

void AudioEngine::runBands (juce::AudioBuffer<float>& buffer, int C, int N) noexcept
{
    const bool serial = serialRouting.load();
    // The serial order is read once per block, so the order cannot change midway through the loop.
    if (serial)
        processingOrder.read (audioOrder);

    // Parallel routing feeds every band the block's dry copy; serial routing the running signal.
    const juce::AudioBuffer<float>& source = serial ? buffer : dryCopy;
    // On a mono bus both pointers address channel 0; the engines only index channels below C.
    const float* in[2] = { source.getReadPointer (0), source.getReadPointer (C > 1 ? 1 : 0) };
    float* out[2] = { buffer.getWritePointer (0), buffer.getWritePointer (C > 1 ? 1 : 0) };
    // Smooth Bells at rest share the dry input in parallel routing: they run together, after the loop.
    const bool sharing = sharedBandInputReady.load();
    // The resting bank starts each block with an empty membership and borrows the shared input
    // only once it has been allocated.
    restingBells.begin (sharing ? &sharedBandInput : nullptr);

    for (int i = 0; i < numBands; ++i)
    {
        auto& band = bands[(size_t) (serial ? audioOrder[(size_t) i] : i)];
        const EngineKind kind = band.engineKind.load();
        // FIR-kind bands are heard through the convolution, not here.
        if (kind == EngineKind::fir)
            continue;

        // The band touches only the memory its engine runs on: the timer may be sizing the rest.
        SmoothEngine::Targets smoothTargets;
        if (kind == EngineKind::smooth)
            smoothTargets = band.smoothTargets();
        const unsigned parts = BandDspState::partsFor (kind, smoothTargets.cutType);
        // The band settles only the parts its engine runs on now, never memory the control tick
        // may be resizing.
        band.settle (parts);
        if ((parts & BandDspState::lineBPart) != 0)
            band.delayB.setTargetDelay ((float) (band.delayMs.load() / 1000.0 * rate));
        if ((parts & BandDspState::lineCPart) != 0)
        {
            band.delayC.setTargetDelay ((float) (band.latencyAlignMs.load() / 1000.0 * rate));
            // A line C that borrowed while its band rested in the bank, now read by another engine.
            if (kind != EngineKind::smooth && sharing)
                band.delayC.repay (sharedBandInput.ring, sharedBandInput.written, N, N);
        }

        switch (kind)
        {
            case EngineKind::smooth:
                band.smooth.beginBlock (smoothTargets, band.previousKind != kind, convolution.getFadeProgress(), band.delayB,
                                        band.delayC);
                band.previousKind = kind;
                // In serial routing each smooth band processes itself in order. In parallel
                // routing a band first tries the resting bank, then the moved bank, and processes
                // itself only when neither takes it.
                if (serial
                    || ! (restingBells.join (band.smooth, band.delayC)
                          || movedBells.join (band.smooth, band.delayB, band.delayC)))
                    band.smooth.process (in, out, C, N, band.delayB, band.delayC);
                break;

            case EngineKind::parallel:
                band.parallel.setTargets (band.targetFreq.load(), band.targetQ.load());
                runBandLoop (band, kind, in, out, C, N, true,
                             [&band] (float x, int c) { return band.parallel.processSample (x, c); });
                break;

            case EngineKind::transient:
                band.transient.setTargets (band.targetFreq.load(), band.targetQ.load(), band.modeAmount.load(),
                                           band.transientStyle.load(), band.gainLinMinusOne.load());
                runBandLoop (band, kind, in, out, C, N, false,
                             [&band] (float x, int c) { return band.transient.processSample (x, c); });
                break;

            case EngineKind::brownian:
                band.brownian.setTargets (band.targetFreq.load(), band.targetQ.load(), band.targetAux1.load(),
                                          band.targetAux2.load());
                runBandLoop (band, kind, in, out, C, N, true,
                             [&band] (float x, int c) { return band.brownian.processSample (x, c); });
                // Published after the block, so readers see the wander reached at the block's end.
                band.brownianWanderOct.store (band.brownian.getWanderOctaves());
                break;

            case EngineKind::runawayRes:
                band.runaway.setTargets (band.targetFreq.load(), band.targetQ.load(), band.targetAux1.load(),
                                         band.targetAux2.load());
                runBandLoop (band, kind, in, out, C, N, true,
                             [&band] (float x, int c) { return band.runaway.processSample (x, c); });
                band.runawayLevel.store (band.runaway.getLevel());
                break;

            case EngineKind::freqShift:
                band.shifter.setTargets (band.targetFreq.load(), band.targetQ.load(), band.modeAmount.load(),
                                         band.parallelOn.load() != 0);
                runBandLoop (band, kind, in, out, C, N, true,
                             [&band] (float x, int c) { return band.shifter.processSample (x, c); });
                break;

            case EngineKind::shep:
                band.shep.setTargets (band.targetFreq.load(), band.targetQ.load(), band.modeAmount.load());
                runBandLoop (band, kind, in, out, C, N, true,
                             [&band] (float x, int c) { return band.shep.processSample (x, c); });
                break;

            case EngineKind::fft:
                band.spectral.setTargets (band.targetFreq.load(), band.targetQ.load(), band.modeAmount.load(),
                                          band.gainLinMinusOne.load() + 1.0f, band.fftOrderRequest.load());
                runBandLoop (band, kind, in, out, C, N, false,
                             [&band] (float x, int c) { return band.spectral.processSample (x, c); });
                break;

            default: break;
        }
    }
    // Banked Bells are added after every individual band; in serial routing no band joins, so the
    // banks add nothing.
    restingBells.process (in, out, C, N);
    movedBells.process (in, out, C, N);
}

void AudioEngine::runMasterStage (juce::AudioBuffer<float>& buffer, int C, int N, int latency) noexcept
{
    const bool agcOn = raw.agc->load() > 0.5f;
    if (agcOn)
    {
        // Mean squares are taken over every channel and sample, of the dry copy against the
        // processed output.
        double inSum = 0.0, outSum = 0.0;
        for (int c = 0; c < C; ++c)
        {
            const float* in = dryCopy.getReadPointer (c);
            const float* out = buffer.getReadPointer (c);
            for (int i = 0; i < N; ++i)
            {
                inSum += (double) in[i] * in[i];
                outSum += (double) out[i] * out[i];
            }
        }
        // A floor of 1 keeps the division defined when C or N is zero.
        const double denom = std::max (1, C * N);
        // A one-pole average with a 0.4 s time constant, advanced once per block: 512 samples at
        // 48 kHz give k = exp(-512/19200) ≈ 0.974.
        const double k = std::exp (-N / (0.4 * rate));
        autoGainInPower = inSum / denom * (1.0 - k) + k * autoGainInPower;
        autoGainOutPower = outSum / denom * (1.0 - k) + k * autoGainOutPower;
    }
    float agcDb = 0.0f;
    if (agcOn && autoGainInPower > 1e-10 && autoGainOutPower > 1e-10)
        agcDb = (float) std::clamp (10.0 * std::log10 (autoGainInPower / autoGainOutPower), -12.0, 12.0);
    autoGainSmoother.setTargetValue (autoGain (agcDb));

    float outFactor = outputGain (raw.outGain->load() + modulation.getOutGainModDb());
    // Polarity flips the factor's sign, so toggling it ramps the output through zero instead of
    // jumping.
    if (raw.polarity->load() > 0.5f)
        outFactor = -outFactor;
    outputGainSmoother.setTargetValue (outFactor);

    const bool clip = raw.clipOn->load() > 0.5f;
    const bool hard = raw.clipMode->load() > 0.5f;
    // The fast path needs the clipper off, since clipping must follow the per-sample gain.
    if (! clip && ! outputGainSmoother.isSmoothing() && ! autoGainSmoother.isSmoothing())
    {
        // Both gains hold still: one factor for the block, the same product as sample by sample.
        const float k = autoGainSmoother.getTargetValue() * outputGainSmoother.getTargetValue();
        if (k != 1.0f)
            for (int c = 0; c < C; ++c)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), k, N);
    }
    else
    {
        for (int i = 0; i < N; ++i)
        {
            const float out = outputGainSmoother.getNextValue();
            const float agc = autoGainSmoother.getNextValue();
            for (int c = 0; c < C; ++c)
            {
                auto* x = buffer.getWritePointer (c);
                float y = agc * out * x[i];
                if (clip)
                    y = hard ? std::clamp (y, -1.0f, 1.0f) : std::tanh (y);
                x[i] = y;
            }
        }
    }

    // The mix percentage plus its modulation, clamped to the range 0 to 1.
    const float wetTarget = std::clamp (raw.mix->load() / 100.0f + modulation.getMixMod(), 0.0f, 1.0f);
    mixSmoother.setTargetValue (wetTarget);
    // At or above 0.9995 with no ramp, the output stays fully wet and the dry ring is not read.
    if (mixSmoother.isSmoothing() || wetTarget < 0.9995f)
    {
        for (int j = 0; j < N; ++j)
        {
            const float w = mixSmoother.getNextValue();
            for (int c = 0; c < C; ++c)
            {
                auto* x = buffer.getWritePointer (c);
                // The dry sample is read at the same latency as the wet path, so the two sum
                // without comb filtering.
                x[j] = (1.0f - w) * dryRing.aligned (c, latency, N, j) + w * x[j];
            }
        }
    }
}

void AudioEngine::captureAnalyser (const juce::AudioBuffer<float>& buffer, int N, bool editorOpen) noexcept
{
    // Only channel 0 feeds the analyser, and nothing is written while the editor is closed.
    if (! editorOpen || buffer.getNumChannels() == 0)
        return;
    static_assert (analyserCountWrap % analyserSize == 0, "the count's wrap must keep the ring slot");
    const float* x = buffer.getReadPointer (0);
    const int count = analyserWritePos.load();
    // Only the last analyserSize samples of a longer block stay in the ring.
    const int skipped = std::max (0, N - analyserSize);
    // With N = 5000, skipped is 904, and the last 4096 samples start at slot (count + 904) & 4095.
    // The count still advances by all 5000.
    const int slot = (count + skipped) & (analyserSize - 1);
    const int kept = N - skipped;
    for (int i = 0; i < kept; ++i)
        analyserRing[(size_t) ((slot + i) & (analyserSize - 1))].store (x[skipped + i], std::memory_order_relaxed);
    // Wrapping at a multiple of analyserSize keeps count & (analyserSize - 1) equal to the next
    // slot.
    analyserWritePos.store ((count + N) & (analyserCountWrap - 1));
}

void AudioEngine::forgetHistory() noexcept
{
    // Leaving bypass: what the convolution and the band engines heard before the bypass must not
    // play again. Bands clear what they run on lazily, the next time they run.
    convolution.clearHistory();
    // Each band only marks its history here; the memory is cleared the next time the band runs.
    for (auto& band : bands)
        band.forgetHistory();
    // With the count reset, a quiet block right after bypass cannot skip convolution straight
    // away.
    silentSamples = 0;
}

void AudioEngine::copyAnalyser (float* dest) const noexcept
{
    // The next slot to write holds the oldest sample, so the copy starts there and wraps around
    // the ring.
    const int start = analyserWritePos.load() & (analyserSize - 1);
    for (int i = 0; i < analyserSize; ++i)
        dest[i] = getAnalyserSample (start + i);
}
} // namespace vesk
