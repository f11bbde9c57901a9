/*
 * Runs the processor's audio side. prepareToPlay sizes the convolution, dry copy, dry ring, bands
 * and smoothers, and reports latency; it must run first, because processBlock cuts host blocks
 * into chunks no longer than preparedBlockSize. Offline rendering instead cuts at control-tick
 * boundaries and runs the ticks itself. Each chunk gets input gain and envelope followers, then
 * either a latency-matched bypass or the FIR convolution, the band engines and the master stage,
 * and finally the analyser ring. Both the FIR path and the master mix read the dry ring back at
 * the latency, so dry and processed signals stay aligned.
 */
#include "processor/VeskEQProcessor.h"
#include "processor/dsp/BandOutputShaping.h"
#include "processor/dsp/SmoothBellBank.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
// Upper bound for silentSamples, so adding a chunk length to it can never overflow an int.
constexpr int silenceCap = 268435456; // 2^28

// Converts decibels to linear amplitude: 6 dB gives about 1.995 and -6 dB about 0.501; anything at
// or below -100 dB mutes exactly.
float gainFactor (float dB) noexcept
{
    return dB <= -100.0f ? 0.0f : std::pow (10.0f, dB / 20.0f);
}
} // namespace

void VeskEQProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // A host may prepare from its own thread while the timer ticks on the message thread: the
    // kernels on their way, the bands' memory and the reported latency are shared with the tick.
    const std::scoped_lock lock (controlLock);
    // A zero or negative size becomes 1, so the spec, the chunking and the ring length stay
    // positive.
    maximumBlockSize = std::max (1, maximumBlockSize);
    sampleRateHz.store (sampleRate);
    preparedBlockSize = maximumBlockSize;

    // At least one channel, even when the host reports no outputs.
    const int channels = std::max (1, getTotalNumOutputChannels());
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlockSize, (juce::uint32) channels };
    convolution.prepare (spec);

    // The dry copy holds at least 8192 samples or four prepared blocks (block 4096 gives 16384),
    // and is resized only when its shape differs.
    const int copySamples = std::max (8192, 4 * maximumBlockSize);
    if (dryCopy.getNumChannels() != channels || dryCopy.getNumSamples() != copySamples)
        dryCopy.setSize (channels, copySamples);

    // The reported latency is at most a 1 s time range or an FFT frame of 2^14 samples, which
    // is the longer one below about 16 kHz; every line that aligns with it must hold it.
    const int maxLatency = std::max ((int) std::ceil (sampleRate), 1 << 14);
    {
        const std::scoped_lock lock (engineMemoryLock);
        for (int b = 0; b < numBands; ++b)
            bands[(size_t) b].prepare (sampleRate, maxLatency, b);
    }

    // Holds a block, the largest latency and 0.1 s more: at 48 kHz with 512-sample blocks, 512 +
    // 48000 + 4800 = 53312 samples.
    dryRing.prepare (maximumBlockSize + maxLatency + (int) (0.1 * sampleRate));

    // Ramp times are rounded down to whole samples, e.g. 0.08 s at 44.1 kHz is 3528 samples.
    autoGainSmoother.reset (sampleRate, std::floor (0.08 * sampleRate) / sampleRate);
    inputGainSmoother.reset (sampleRate, std::floor (0.03 * sampleRate) / sampleRate);
    outputGainSmoother.reset (sampleRate, std::floor (0.03 * sampleRate) / sampleRate);
    mixSmoother.reset (sampleRate, std::floor (0.03 * sampleRate) / sampleRate);
    // Each smoother jumps to its target so that no ramp plays right after a prepare.
    for (auto* s : { &autoGainSmoother, &inputGainSmoother, &outputGainSmoother, &mixSmoother })
        s->setCurrentAndTargetValue (s->getTargetValue());

    // The latency is recomputed for the new rate and reported only when it differs from the
    // current value.
    const int latency = getLatencySamplesForRate (sampleRate);
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    // Seeded from the parameter so that a plug-in prepared while bypassed still forgets its
    // history on leaving bypass.
    wasBypassed = raw.bypassAll->load() > 0.5f;
    // The next control tick redesigns the kernel for this rate.
    needsRebuild.store (true);
    samplesToNextOfflineTick = 0;
}

void VeskEQProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Denormals are flushed for the whole block, including the offline path.
    juce::ScopedNoDenormals noDenormals;
    // Bumped here and again by BlockEnd's destructor on every exit path, including the early
    // offline return, so each block advances the epoch by two.
    audioEpoch.fetch_add (1);
    const struct BlockEnd
    {
        std::atomic<std::uint64_t>& epoch;
        ~BlockEnd() { epoch.fetch_add (1); }
    } blockEnd { audioEpoch };

    const int totalIn = getTotalNumInputChannels();
    const int totalOut = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();
    // Output channels without a matching input carry leftover data, so they are zeroed.
    for (int c = totalIn; c < std::min (totalOut, buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, numSamples);

    // The main bus decides how many channels we process: with a mono main bus and a sidechain,
    // buffer channel 1 is the sidechain's, which must not be treated as main audio.
    const int mainChannels = std::min ({ getMainBusNumOutputChannels(), buffer.getNumChannels(), 2 });

    // Transport is read once per host block; renderOffline moves the time forward for ticks inside
    // it.
    captureTransport();

    if (isNonRealtime())
    {
        renderOffline (buffer, mainChannels);
        return;
    }

    // Blocks longer than prepared are split, so every buffer, ring and the convolution only ever
    // see block sizes they were sized for, and nothing is allocated here.
    const int chunkSize = preparedBlockSize > 0 ? preparedBlockSize : numSamples;
    // E.g. 1000 samples with a prepared size of 256 run as 256, 256, 256 and 232.
    if (numSamples <= chunkSize)
    {
        processChunk (buffer, mainChannels);
    }
    else
    {
        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const int n = std::min (chunkSize, numSamples - start);
            // The chunk refers to the host's channel pointers offset by start; no audio is copied.
            juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            processChunk (chunk, mainChannels);
        }
    }
    // Counted once after all chunks; renderOffline counts per chunk instead, because its ticks
    // read the count between chunks.
    audioSamplesProcessed.fetch_add ((std::uint64_t) numSamples);
}

void VeskEQProcessor::renderOffline (juce::AudioBuffer<float>& buffer, int mainChannels)
{
    // The lock is held for the whole render, so prepareToPlay cannot resize anything between
    // chunks.
    const std::scoped_lock lock (controlLock);
    // The first offline block moves the control clock onto audio time.
    if (! ticksOnRenderingThread)
        takeControlOntoRenderingThread();

    const double rate = sampleRateHz.load();
    // The tick period in samples, rounded and never below 1.
    const int period = std::max (1, (int) std::lround (controlPeriodSeconds * rate));
    const int numSamples = buffer.getNumSamples();
    const int chunkSize = preparedBlockSize > 0 ? preparedBlockSize : numSamples;
    // Kept before ticks overwrite hostTimeSeconds, so each tick's time is measured from the block
    // start.
    const double blockStartSeconds = hostTimeSeconds.load();

    for (int start = 0; start < numSamples;)
    {
        if (samplesToNextOfflineTick <= 0)
        {
            // Audio clock = start time + elapsed samples in ms: 48000 samples at 48 kHz adds 1000
            // ms.
            const auto elapsed = audioSamplesProcessed.load() - offlineStartSamples;
            audioClockMs.store (offlineStartMs + (std::uint32_t) std::llround ((double) elapsed * 1000.0 / rate));
            // A tick inside a host block sees the transport where that sample is.
            hostTimeSeconds.store (blockStartSeconds + start / rate);
            runControlTick();
            samplesToNextOfflineTick = period;
        }
        // Ticks fall on the same samples whatever the host's block size, so an export does not
        // depend on it.
        const int n = std::min ({ chunkSize, numSamples - start, samplesToNextOfflineTick });
        // With a chunk size of 512 and 480 samples to the next tick, the first chunk is 480 and a
        // tick runs before the next one.
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processChunk (chunk, mainChannels);
        audioSamplesProcessed.fetch_add ((std::uint64_t) n);
        samplesToNextOfflineTick -= n;
        start += n;
    }
}

void VeskEQProcessor::captureTransport()
{
    // Without a playhead the transport counts as stopped; time and tempo keep their last values.
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
    {
        hostPlaying.store (false);
        return;
    }
    if (const auto position = playHead->getPosition())
    {
        hostPlaying.store (position->getIsPlaying());
        if (const auto seconds = position->getTimeInSeconds())
            hostTimeSeconds.store (*seconds);
        // Tempo is held within 20 to 999 BPM.
        if (const auto bpm = position->getBpm())
            hostBpm.store (std::clamp (*bpm, 20.0, 999.0));
    }
}

// C is the number of main channels, at most 2; N is at most preparedBlockSize.
void VeskEQProcessor::processChunk (juce::AudioBuffer<float>& buffer, int C)
{
    const int N = buffer.getNumSamples();
    const double rate = sampleRateHz.load();
    // The dry ring holds the prepared block plus 1.1 s; a latency beyond that cannot be aligned.
    const int latency = std::clamp (getLatencySamplesForRate (rate), 0, dryRing.getLength() - N);

    // Input gain ramps per sample and touches the main channels only.
    inputGainSmoother.setTargetValue (gainFactor (raw.inGain->load()));
    for (int i = 0; i < N; ++i)
    {
        const float g = inputGainSmoother.getNextValue();
        for (int c = 0; c < C; ++c)
            buffer.getWritePointer (c)[i] *= g;
    }

    // The followers hear the signal after input gain, whether bypassed or not.
    measureEnvelopeFollowers (buffer, C, N, rate);

    const bool bypassed = raw.bypassAll->load() > 0.5f;
    // Only the transition from bypassed to active clears history, once.
    if (wasBypassed && ! bypassed)
        forgetHistory();
    wasBypassed = bypassed;

    // Bypass still delays by the latency, so the host's compensation keeps the track in time; the
    // analyser sees that delayed dry signal.
    if (bypassed)
    {
        runBypass (buffer, C, N, latency);
        captureAnalyser (buffer, N);
        return;
    }

    // Each sample of the dry input goes into the ring before processing; runFirPath and
    // runMasterStage read it back aligned to the latency.
    for (int i = 0; i < N; ++i)
    {
        for (int c = 0; c < C; ++c)
            dryRing.write (c, buffer.getSample (c, i));
        dryRing.advance();
    }
    // The dry copy feeds parallel bands and the auto-gain's input power. A buffer flagged as
    // cleared may hold stale data, so zeros are written instead.
    for (int c = 0; c < C; ++c)
    {
        if (buffer.hasBeenCleared())
            dryCopy.clear (c, 0, N);
        else
            dryCopy.copyFrom (c, 0, buffer, c, 0, N);
    }

    // A cleared buffer counts as silent without being scanned.
    float peak = 0.0f;
    if (! buffer.hasBeenCleared())
        for (int c = 0; c < C; ++c)
            peak = std::max (peak, buffer.getMagnitude (c, 0, N));
    // Silence accumulates across chunks and resets on any sample at or above 1e-7.
    silentSamples = peak < 1e-7f ? std::min (silenceCap, silentSamples + N) : 0;

    runFirPath (buffer, C, N, latency);

    const bool serial = serialRouting.load();
    // When routing changes, every band is asked to snap instead of gliding from the old signal
    // path.
    if (serial != lastSerialRouting)
    {
        for (auto& band : bands)
            band.requestSnap();
        lastSerialRouting = serial;
    }

    runBands (buffer, C, N);
    runMasterStage (buffer, C, N, latency);
    captureAnalyser (buffer, N);
}

// Each active follower reads channels 0 and 1 (channel 0 twice for mono) from the sidechain if it
// asks for it and the bus has channels; otherwise from the main channels. With no channels it
// reports its idle level.
void VeskEQProcessor::measureEnvelopeFollowers (juce::AudioBuffer<float>& buffer, int C, int N, double rate)
{
    // The sidechain is read from its own bus; the main source has the main bus's channels only.
    const auto side = getBusBuffer (buffer, true, 1);
    for (auto& f : envFollowers)
    {
        if (! f.active.load())
        {
            f.level.store (f.detector.idle());
            continue;
        }
        const float* a;
        const float* b;
        if (f.sidechain.load() && side.getNumChannels() > 0)
        {
            a = side.getReadPointer (0);
            b = side.getReadPointer (side.getNumChannels() > 1 ? 1 : 0);
        }
        else if (C > 0)
        {
            a = buffer.getReadPointer (0);
            b = buffer.getReadPointer (C > 1 ? 1 : 0);
        }
        else
        {
            f.level.store (f.detector.idle());
            continue;
        }
        f.level.store (
            f.detector.process (a, b, N, (float) rate, f.effectiveAttack.load(), f.effectiveRelease.load(), f.mode.load()));
    }
}

// Writes each input sample, then reads the ring back latency samples earlier; adding the ring
// length keeps the index non-negative for any clamped latency.
void VeskEQProcessor::runBypass (juce::AudioBuffer<float>& buffer, int C, int N, int latency)
{
    const int len = dryRing.getLength();
    for (int i = 0; i < N; ++i)
    {
        const int readPos = dryRing.getWritePos() - latency + len;
        for (int c = 0; c < C; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            dryRing.write (c, x[i]);
            x[i] = dryRing.readAt (c, readPos);
        }
        dryRing.advance();
    }
}

void VeskEQProcessor::runFirPath (juce::AudioBuffer<float>& buffer, int C, int N, int latency)
{
    // The designer submits a kernel before it clears firEmpty, so reading in this order never
    // sees a design that is neither empty nor pending.
    const bool empty = firEmpty.load();
    const bool pending = convolution.isFadePending();
    // After more silence than kernel length + latency + 8192 samples (e.g. 4096 + 480 + 8192 =
    // 12768), the kernel's tail has died out and convolution can be skipped, unless a fade is
    // pending.
    const bool skipConvolution = silentSamples > firLength.load() + latency + 8192 && ! pending;
    const bool idleEmpty = empty && ! pending;

    // When convolution is skipped, its fade is marked complete so that no half-finished fade
    // resumes later.
    if ((dryBlend >= 0.9999f && idleEmpty) || skipConvolution)
    {
        convolution.setFadeProgress (1.0f);
    }
    else
    {
        juce::AudioBuffer<float> main (buffer.getArrayOfWritePointers(), C, N);
        convolution.process (main);
    }

    // An idle empty kernel blends fully to the aligned dry signal. A blend that is nearly all dry
    // stays dry while a kernel is pending, and otherwise falls to 0. At zero blend the convolution
    // output passes unchanged.
    float target;
    if (idleEmpty)
        target = 1.0f;
    else if (dryBlend > 1e-4f)
        target = (dryBlend > 0.999f && pending) ? 1.0f : 0.0f;
    else
        return;

    // The blend moves at most 1/(0.03 * rate) per sample, so 0 to 1 takes 30 ms (1440 samples at
    // 48 kHz).
    const float step = (float) (1.0 / (0.03 * sampleRateHz.load()));
    for (int j = 0; j < N; ++j)
    {
        dryBlend += std::clamp (target - dryBlend, -step, step);
        for (int c = 0; c < C; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            x[j] = (1.0f - dryBlend) * x[j] + dryBlend * dryRing.aligned (c, latency, N, j);
        }
    }
}

void VeskEQProcessor::runBands (juce::AudioBuffer<float>& buffer, int C, int N)
{
    const bool serial = serialRouting.load();
    // Serial routing takes the published band order; parallel runs bands by index.
    if (serial)
        processingOrder.read (audioOrder);

    const double rate = sampleRateHz.load();
    // Parallel routing feeds every band the block's dry copy; serial routing the running signal.
    const juce::AudioBuffer<float>& source = serial ? buffer : dryCopy;
    // For mono both pointers name channel 0.
    const float* in[2] = { source.getReadPointer (0), source.getReadPointer (C > 1 ? 1 : 0) };
    float* out[2] = { buffer.getWritePointer (0), buffer.getWritePointer (C > 1 ? 1 : 0) };
    // Smooth Bells at rest share the dry input in parallel routing: they run together, after the loop.
    SmoothBellBank restingBells;

    for (int i = 0; i < numBands; ++i)
    {
        auto& band = bands[(size_t) (serial ? audioOrder[(size_t) i] : i)];
        const EngineKind kind = band.engineKind.load();
        // FIR bands are heard through the kernel, not here.
        if (kind == EngineKind::fir)
            continue;

        // The band touches only the memory its engine runs on: the timer may be sizing the rest.
        SmoothEngine::Targets smoothTargets;
        if (kind == EngineKind::smooth)
            smoothTargets = band.smoothTargets();
        const unsigned parts = BandDspState::partsFor (kind, smoothTargets.cutType);
        band.settle (parts);
        // Delays are set in samples: 5 ms at 48 kHz is 240.
        if ((parts & BandDspState::lineBPart) != 0)
            band.delayB.setTargetDelay ((float) (band.delayMs.load() / 1000.0 * rate));
        if ((parts & BandDspState::lineCPart) != 0)
            band.delayC.setTargetDelay ((float) (band.latencyAlignMs.load() / 1000.0 * rate));

        switch (kind)
        {
            case EngineKind::smooth:
                // The changed-kind flag tells the smooth engine that it was just switched to.
                band.smooth.beginBlock (smoothTargets, band.previousKind != kind, convolution.getFadeProgress(), band.delayB,
                                        band.delayC);
                band.previousKind = kind;
                // In serial routing each band must feed the next, so it runs itself; in parallel
                // routing it runs itself only if the resting bank will not take it.
                if (serial || ! restingBells.join (band.smooth, band.delayC))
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
    // Resting bells run after all other bands, on the same input and output.
    restingBells.process (in, out, C, N);
}

void VeskEQProcessor::runMasterStage (juce::AudioBuffer<float>& buffer, int C, int N, int latency)
{
    const double rate = sampleRateHz.load();
    const bool agcOn = raw.agc->load() > 0.5f;
    if (agcOn)
    {
        // Auto-gain compares mean-square power of the dry copy and the processed block.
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
        const double denom = std::max (1, C * N);
        // One-pole averaging with a 0.4 s time constant: N = 512 at 48 kHz gives k ≈ 0.974.
        const double k = std::exp (-N / (0.4 * rate));
        autoGainInPower = inSum / denom * (1.0 - k) + k * autoGainInPower;
        autoGainOutPower = outSum / denom * (1.0 - k) + k * autoGainOutPower;
    }
    float agcDb = 0.0f;
    if (agcOn && autoGainInPower > 1e-10 && autoGainOutPower > 1e-10)
        agcDb = (float) std::clamp (10.0 * std::log10 (autoGainInPower / autoGainOutPower), -12.0, 12.0);
    autoGainSmoother.setTargetValue (gainFactor (agcDb));

    float outFactor = gainFactor (raw.outGain->load() + outGainModDb.load());
    // Polarity negates the target, so the smoother ramps to the inverted factor instead of
    // switching at once.
    if (raw.polarity->load() > 0.5f)
        outFactor = -outFactor;
    outputGainSmoother.setTargetValue (outFactor);

    const bool clip = raw.clipOn->load() > 0.5f;
    const bool hard = raw.clipMode->load() > 0.5f;
    for (int i = 0; i < N; ++i)
    {
        const float out = outputGainSmoother.getNextValue();
        const float agc = autoGainSmoother.getNextValue();
        for (int c = 0; c < C; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            float y = agc * out * x[i];
            // Hard clipping limits to ±1; soft clipping uses tanh.
            if (clip)
                y = hard ? std::clamp (y, -1.0f, 1.0f) : std::tanh (y);
            x[i] = y;
        }
    }

    const float wetTarget = std::clamp (raw.mix->load() / 100.0f + mixMod.load(), 0.0f, 1.0f);
    mixSmoother.setTargetValue (wetTarget);
    // Mixing is skipped only when fully wet and not ramping; the dry part is the latency-aligned
    // ring signal after input gain.
    if (mixSmoother.isSmoothing() || wetTarget < 0.9995f)
    {
        for (int j = 0; j < N; ++j)
        {
            const float w = mixSmoother.getNextValue();
            for (int c = 0; c < C; ++c)
            {
                auto* x = buffer.getWritePointer (c);
                x[j] = (1.0f - w) * dryRing.aligned (c, latency, N, j) + w * x[j];
            }
        }
    }
}

// Copies channel 0 into the editor's analyser ring only while the editor is open.
void VeskEQProcessor::captureAnalyser (const juce::AudioBuffer<float>& buffer, int N)
{
    auto* ring = analyserRing.load();
    if (! editorOpen.load() || ring == nullptr || buffer.getNumChannels() == 0)
        return;
    static_assert (analyserCountWrap % analyserSize == 0, "the count's wrap must keep the ring slot");
    const float* x = buffer.getReadPointer (0);
    const int count = analyserWritePos.load();
    for (int i = 0; i < N; ++i)
        ring[(count + i) & (analyserSize - 1)] = x[i];
    // The count wraps at a multiple of the ring size, so its slot stays continuous: with a ring of
    // 4096 and a wrap of 65536, 65500 + 100 becomes 64, which is the same slot as 65600.
    analyserWritePos.store ((count + N) & (analyserCountWrap - 1));
}

void VeskEQProcessor::forgetHistory()
{
    // Leaving bypass: what the convolution and the band engines heard before the bypass must not
    // play again. Bands clear what they run on lazily, the next time they run.
    convolution.clearHistory();
    for (auto& band : bands)
        band.forgetHistory();
    // Resetting silence makes the convolution run again at once after bypass.
    silentSamples = 0;
}
} // namespace vesk
