/*
 * Runs the band control's control tick and the bookkeeping around it. The constructor caches raw
 * parameter pointers and maps each band's "freq" and "time" parameter indices to that band, so the
 * listener calls can count automation and gestures using atomics alone. A tick runs on the timer,
 * or on the rendering thread on audio time during an export. It recomputes latency, routing and
 * processing order, advances the modulation, updates every band, and redesigns the FIR kernel when
 * one is requested or periodically while something moves. rebuildFir turns the band snapshots into
 * designer inputs, submits the kernel, then moves bands between the kernel and the smooth engine
 * so they follow its fade.
 */
#include "processor/BandControl.h"
#include "processor/RangeFunctions.h"

#include <cmath>
#include <cstdlib>

namespace vesk
{
using Slot = BandParameterIds::Slot;

namespace
{
// Length of the settling window, added to the control clock both at construction and by
// restartSettleWindow.
constexpr std::uint32_t settleWindowMs = 1000;
} // namespace

BandControl::BandControl (juce::AudioProcessorValueTreeState& parametersToUse, ModulationModel& modulationToUse,
                          AudioEngine& engineToUse, MillisecondClock clockToUse, Owner ownerToUse)
    : parameters (parametersToUse), modulation (modulationToUse), engine (engineToUse), clock (std::move (clockToUse)),
      owner (std::move (ownerToUse))
{
    // Pointers are looked up once here, so each tick reads the parameter atomics without an ID
    // search.
    zeroLat = parameters.getRawParameterValue (GlobalParameterIds::zeroLat);
    bandsSerial = parameters.getRawParameterValue (GlobalParameterIds::bandsSerial);
    linPhase = parameters.getRawParameterValue (GlobalParameterIds::linPhase);

    for (int band = 0; band < numBands; ++band)
    {
        // Offsets start at zero, so snapshots taken before a band's LFO first runs add nothing to
        // its time.
        bandLfoOffset[(size_t) band].store (0.0f);
        // Indexed [band][slot] in the order of BandParameterIds::suffixes; an ID the state lacks
        // leaves a null pointer, which getBandParam reads as 0.
        for (int slot = 0; slot < numBandParams; ++slot)
            bandParams[(size_t) band][(size_t) slot] =
                parameters.getRawParameterValue (bandParamId (band, BandParameterIds::suffixes[(size_t) slot]));
    }

    // A band's frequency and time changes are what count as its host automation.
    parameterBandIndex.assign ((size_t) parameters.processor.getParameters().size(), -1);
    // The table is sized to the processor's full parameter list and every other entry stays -1.
    // For example, if band 3's "freq" has index 57, entry 57 becomes 3.
    for (int band = 0; band < numBands; ++band)
        for (auto* suffix : { "freq", "time" })
            if (auto* p = parameters.getParameter (bandParamId (band, suffix)))
                parameterBandIndex[(size_t) p->getParameterIndex()] = band;

    // Settling starts at construction too, so values arriving straight after creation count as
    // settling.
    settleUntilMs = controlNowMs() + settleWindowMs;
}

float BandControl::getBandParam (int band, int slot) const noexcept
{
    // Out-of-range indices such as band -1 or slot numBandParams read 0 instead of indexing
    // outside the arrays.
    if (band < 0 || band >= numBands || slot < 0 || slot >= numBandParams)
        return 0.0f;
    auto* value = bandParams[(size_t) band][(size_t) slot];
    return value != nullptr ? value->load() : 0.0f;
}

void BandControl::restartSettleWindow()
{
    settleUntilMs.store (controlNowMs() + settleWindowMs);
}

bool BandControl::tracksParameter (int parameterIndex) const noexcept
{
    return parameterIndex >= 0 && parameterIndex < (int) parameterBandIndex.size()
           && parameterBandIndex[(size_t) parameterIndex] >= 0;
}

void BandControl::noteParameterValueChange (int parameterIndex) noexcept
{
    if (! tracksParameter (parameterIndex))
        return;
    const auto band = (size_t) parameterBandIndex[(size_t) parameterIndex];
    // Changes made while a gesture is open on that band come from the user, so only changes with
    // no gesture open count as host automation.
    if (bandGestureCount[band].load() == 0)
        bandAutomationCount[band].fetch_add (1);
}

void BandControl::noteGesture (int parameterIndex, bool starting) noexcept
{
    if (! tracksParameter (parameterIndex))
        return;
    auto& count = bandGestureCount[(size_t) parameterBandIndex[(size_t) parameterIndex]];
    if (starting)
    {
        count.fetch_add (1);
        return;
    }
    // One atomic step, so a gesture starting on another thread is never lost to a reset to 0.
    int open = count.load();
    // An end without a matching start leaves the count at 0 rather than negative; a failed
    // exchange reloads `open`, so the loop retries with the current value.
    while (open > 0 && ! count.compare_exchange_weak (open, open - 1))
    {}
}

//==============================================================================
double BandControl::getMaxVeskRangeMs() const noexcept
{
    // Floor of 5 ms; unused bands and frequency-shift bands are skipped because their range is not
    // a time.
    double largest = 5.0;
    for (int b = 0; b < numBands; ++b)
    {
        if (getBandParam (b, Slot::used) < 0.5f || (int) getBandParam (b, Slot::veskMode) == VeskMode::freqShift)
            continue;
        largest = std::max (largest, timeMsForRange ((int) getBandParam (b, Slot::range), getBandParam (b, Slot::rangeMs)));
    }
    return largest;
}

bool BandControl::isZeroLatency() const noexcept
{
    return zeroLat->load() > 0.5f;
}

void BandControl::updateLatency (double rate)
{
    double largestFrameMs = 0.0;
    bool anyFft = false;
    for (int b = 0; b < numBands; ++b)
    {
        if (getBandParam (b, Slot::used) < 0.5f || getBandParam (b, Slot::on) < 0.5f
            || (int) getBandParam (b, Slot::veskMode) != VeskMode::fft)
            continue;
        anyFft = true;
        const int order = fftOrderForRange ((int) getBandParam (b, Slot::range), getBandParam (b, Slot::rangeHz));
        // A frame of 2^order samples in milliseconds: order 11 at 48000 Hz gives 2048 / 48000 *
        // 1000 ≈ 42.67 ms.
        largestFrameMs = std::max (largestFrameMs, std::ldexp (1.0, order) / rate * 1000.0);
    }

    // Without zero latency the time bands need at least 10 ms, or their largest range if that is
    // longer.
    const double timeLatency = isZeroLatency() ? 0.0 : std::max (getMaxVeskRangeMs(), 10.0);
    // Example: an FFT frame of 42.67 ms and a 20 ms time range give 42.67 ms.
    const double latency = std::max (largestFrameMs, timeLatency);
    // Differences up to 0.01 ms are ignored, so rounding noise does not re-report latency to the
    // host and force a new kernel every tick.
    if (std::abs (latency - latencyMs.load()) > 0.01)
    {
        latencyMs.store (latency);
        // 42.67 ms at 48000 Hz rounds to 2048 samples.
        owner.setLatencySamples ((int) std::lround (latency * 0.001 * rate));
        // The kernel is designed with the current latency, so a new latency needs a new design.
        needsRebuild.store (true);
    }
    // Stored every tick, even when the latency is unchanged, so the FFT flag follows bands
    // switching mode.
    latencyReport.store ({ (float) latencyMs.load(), anyFft });
}

void BandControl::updateProcessingOrder()
{
    const auto text = owner.serialOrder();
    // Parsing and publishing happen only when the text changes.
    if (text == lastSerialOrderText)
        return;
    lastSerialOrderText = text;
    engine.publishOrder (parseSerialOrder (text));
}

ProcessingOrder::Order parseSerialOrder (const juce::String& text)
{
    ProcessingOrder::Order order {};
    std::array<bool, ProcessingOrder::size> taken {};
    int n = 0;
    for (const auto& token : juce::StringArray::fromTokens (text, ",", ""))
    {
        // Read the way atoi reads (leading spaces skipped, no digits gives 0), but range-checked
        // before narrowing: the text comes from saved states, and "4294967297" must not become 1.
        const long value = std::strtol (token.toRawUTF8(), nullptr, 10);
        // Out-of-range values, including ones too large for int, become -1 and are dropped.
        const int slot = value >= 0 && value < ProcessingOrder::size ? (int) value : -1;
        if (slot >= 0 && slot < ProcessingOrder::size && ! taken[(size_t) slot])
        {
            taken[(size_t) slot] = true;
            order[(size_t) n++] = slot;
        }
    }
    // Each slot is taken at most once, so n never exceeds the array size. Example: "3, 1,3,x"
    // takes 3, then 1, skips the repeated 3, reads "x" as 0, and then appends 2, 4, 5 and so on.
    for (int slot = 0; slot < ProcessingOrder::size; ++slot)
        if (! taken[(size_t) slot])
            order[(size_t) n++] = slot;
    return order;
}

std::uint32_t BandControl::controlNowMs() const noexcept
{
    // While offline, the clock is the audio time that runOfflineTick stores.
    if (controlClockOnAudio.load())
        return audioClockMs.load();
    // Unsigned wrap-around lets the offset act as negative. For example, with audio time 5000 and
    // wall clock 8000 the offset is 2^32 - 3000, and a wall clock of 8100 then reads 5100.
    return clock() + controlClockOffsetMs.load();
}

void BandControl::takeControlOntoRenderingThread()
{
    // The start time and sample count anchor the offline clock; runOfflineTick adds the audio
    // elapsed since this point.
    offlineStartMs = controlNowMs();
    offlineStartSamples = owner.hostState().samplesProcessed;
    audioClockMs.store (offlineStartMs);
    controlClockOnAudio.store (true);
    ticksOnRenderingThread = true;
    // The first offline block starts with a tick, so an export begins on current targets.
    offlineGrid.startWithTick();
}

void BandControl::handControlBackToTimer()
{
    // The wall clock takes over where audio time stopped, so the tick's windows neither jump nor
    // run backwards.
    controlClockOffsetMs.store (audioClockMs.load() - clock());
    controlClockOnAudio.store (false);
    ticksOnRenderingThread = false;
}

void BandControl::tickFromTimer()
{
    const std::scoped_lock lock (controlLock);
    // During an export the rendering thread ticks on audio time; the timer leaves it alone. Asked
    // here, under the lock: asked before it, a timer that waited for the lock while an export
    // started would tick between two of its blocks.
    if (owner.renderingOffline != nullptr && owner.renderingOffline())
        return;
    // The first timer tick after an export hands the clock and the ticks back.
    if (ticksOnRenderingThread)
        handControlBackToTimer();
    runControlTick();
}

void BandControl::runOfflineTick (double sampleRate, std::optional<std::int64_t> gridIndex)
{
    const auto elapsed = owner.hostState().samplesProcessed - offlineStartSamples;
    // Example: 48000 samples elapsed at 48000 Hz moves the clock 1000 ms past the export's start.
    audioClockMs.store (offlineStartMs + (std::uint32_t) std::llround ((double) elapsed * 1000.0 / sampleRate));
    runControlTick (gridIndex);
}

void BandControl::prepared() noexcept
{
    // Only a flag is set; the next tick does the design, under the lock.
    needsRebuild.store (true);
}

void BandControl::runControlTick (std::optional<std::int64_t> gridIndex)
{
    // Host state is read once, so every step of the tick sees the same values.
    const auto host = owner.hostState();
    // Latency is updated first, so tick.latencyMs and any rebuild in this tick use the new value.
    updateLatency (host.sampleRate);

    BandTick tick;
    tick.now = controlNowMs();
    tick.sampleRate = host.sampleRate;
    // The time step comes from the samples processed since the previous tick, not from wall time.
    tick.mod = { tickSeconds (lastTickSamples, host.samplesProcessed, host.sampleRate), host.playing, host.positionSeconds };
    lastTickSamples = host.samplesProcessed;
    tick.dragActive = host.dragActive;
    tick.serial = bandsSerial->load() > 0.5f;
    engine.publishRouting (tick.serial);
    tick.zeroLatency = isZeroLatency();
    tick.latencyMs = latencyMs.load();

    updateProcessingOrder();

    tick.motion = modulation.hasActiveAssignment();
    // The band LFOs follow the transport as the Grand LFOs do: a start resets their phase too.
    if (modulation.advanceGrandLfos (tick.mod, host.bpm))
        bandLfoPhase.fill (0.0);
    modulation.updateMasterModulation();
    modulation.updateEnvelopeFollowers (host.editorOpen);

    tick.modulated = modulation.hasAssignments();
    for (int b = 0; b < numBands; ++b)
        updateBand (b, tick);
    if (tick.motion || tick.modulated)
        editorChangeCount.fetch_add (1);

    // While anything moves the kernel is redesigned periodically, less often the longer it is. On
    // the timeline's grid the period counts grid ticks, so an export redesigns on the same ticks
    // however many ticks came before it.
    const int fl = engine.getFirLength();
    // Example: a 16384-tap kernel gives period 3, so while things move it is redesigned every
    // third tick.
    const int period = fl <= 8192 ? 1 : fl <= 32768 ? 3 : fl <= 131072 ? 6 : 10;
    bool periodic = false;
    if (tick.motion)
        periodic = gridIndex ? (*gridIndex % period + period) % period == 0 : ++rebuildTickCounter % period == 0;
    // While a kernel fade is pending nothing is designed, and needsRebuild stays set, so a later
    // tick retries.
    if (! engine.isKernelFadePending() && (needsRebuild.load() || periodic))
    {
        needsRebuild.store (false);
        rebuildFir (host.sampleRate);
    }
}

//==============================================================================
float bandTimeSum (float lfoOffset, float rawTime, float timeModulation, double rangeValue) noexcept
{
    // The modulation is scaled by twice the range: a 20 ms range with modulation 0.5 adds 20 ms.
    return lfoOffset + rawTime + 2.0f * (float) rangeValue * timeModulation;
}

BandTime resolveBandTime (float lfoOffset, float rawTime, float timeModulation, double rangeValue, int veskMode,
                          bool lateOnly) noexcept
{
    const auto s = (float) rangeValue;
    BandTime t;
    // Requested time is kept within -range..+range.
    t.requested = std::clamp (bandTimeSum (lfoOffset, rawTime, timeModulation, rangeValue), -s, s);
    t.effective = t.requested;
    if (lateOnly && veskMode == VeskMode::time)
    {
        // Only a value below -0.01 counts as early, so a tiny negative value is not flagged.
        // Example: -5 gives effective 0 with earlyClamped set.
        t.earlyClamped = t.requested < -0.01f;
        t.effective = std::max (t.requested, 0.0f);
    }
    return t;
}

double BandControl::rangeValueForMode (int band, int mode) const noexcept
{
    const int choice = (int) getBandParam (band, Slot::range);
    switch (mode)
    {
        case VeskMode::freqShift: return shiftHzForRange (choice, getBandParam (band, Slot::rangeHz));
        case VeskMode::shep: return shepRateForRange (choice, getBandParam (band, Slot::rangeHz));
        case VeskMode::fft:
        // FFT and Transient have no range in a mode-specific unit here, so they report 1.0.
        case VeskMode::transient: return 1.0;
        default: return timeMsForRange (choice, getBandParam (band, Slot::rangeMs));
    }
}

bool BandControl::isLateOnly() const noexcept
{
    // Late-only holds under zero latency or serial routing, where resolveBandTime allows no
    // negative Time-mode delay.
    return isZeroLatency() || bandsSerial->load() > 0.5f;
}

void BandControl::getBandSnapshots (std::array<BandSnapshot, numBands>& out) const
{
    const bool modulated = modulation.hasAssignments();
    const bool lateOnly = isLateOnly();

    for (int b = 0; b < numBands; ++b)
    {
        auto& s = out[(size_t) b];
        const auto p = [this, b] (int slot) { return getBandParam (b, slot); };

        s.used = p (Slot::used) > 0.5f;
        s.on = p (Slot::on) > 0.5f;
        s.freq = p (Slot::freq);
        s.gain = p (Slot::gain);
        s.q = p (Slot::q);
        s.time = p (Slot::time);
        s.shape = (int) p (Slot::shape);
        s.rangeChoice = (int) p (Slot::range);
        s.lfoWave = (int) p (Slot::lfoWave);
        s.lfoRate = p (Slot::lfoRate);
        s.lfoDepth = p (Slot::lfoDepth);
        s.aux1 = p (Slot::aux1);
        s.aux2 = p (Slot::aux2);
        s.veskMode = (int) p (Slot::veskMode);
        s.parallel = p (Slot::parallel) > 0.5f;
        s.smoothVesk = p (Slot::smoothVesk) > 0.5f;
        s.fb = p (Slot::fb);

        s.rangeValue = (float) rangeValueForMode (b, s.veskMode);
        if (s.veskMode == VeskMode::fft)
            s.fftSize = 1 << fftOrderForRange (s.rangeChoice, p (Slot::rangeHz));

        if (modulated)
        {
            s.modFreq = modulation.applyBandModulation (b, "freq", s.freq);
            s.modGain = modulation.applyBandModulation (b, "gain", s.gain);
            s.modQ = modulation.applyBandModulation (b, "q", s.q);
            s.modAux1 = modulation.applyBandModulation (b, "aux1", s.aux1);
            s.modAux2 = modulation.applyBandModulation (b, "aux2", s.aux2);
        }
        else
        {
            s.modFreq = s.freq;
            s.modGain = s.gain;
            s.modQ = s.q;
            s.modAux1 = s.aux1;
            s.modAux2 = s.aux2;
        }

        // The time modulation is read by parameter ID and summed in resolveBandTime, not applied
        // to the raw value.
        const float m = modulated ? modulation.getModulationFor (bandParamId (b, "time")) : 0.0f;
        const auto t = resolveBandTime (bandLfoOffset[(size_t) b].load(), s.time, m, s.rangeValue, s.veskMode, lateOnly);
        s.requestedTime = t.requested;
        s.effectiveTime = t.effective;
        s.earlyClamped = t.earlyClamped;

        const auto& dsp = engine.band (b);
        s.runawayLevel = dsp.runawayLevel.load();
        // A brownian band is drawn at its wandered frequency: 1000 Hz with a wander of 1 octave
        // draws at 2000 Hz.
        s.drawnFreq = s.shape == BandShape::brownian ? s.freq * std::exp2 (dsp.brownianWanderOct.load()) : s.freq;
    }
}

//==============================================================================
namespace
{
/** A band slot as the FIR designer takes it: its modulated targets, the time after the late-only
    rule and the motion watch's smooth-now request. */
FirBandInput firBandInput (const BandSnapshot& s, bool smoothNow) noexcept
{
    // The designer gets the modulated targets and the late-only effective time, plus the
    // unmodulated aux2 as aux2Raw.
    FirBandInput in;
    in.used = s.used;
    in.on = s.on;
    in.shape = s.shape;
    in.veskMode = s.veskMode;
    in.parallel = s.parallel;
    in.smoothVesk = s.smoothVesk;
    in.fb = s.fb;
    in.smoothNow = smoothNow;
    in.freq = s.modFreq;
    in.gain = s.modGain;
    in.q = s.modQ;
    in.timeMs = s.effectiveTime;
    in.rangeMs = s.rangeValue;
    in.aux1 = s.modAux1;
    in.aux2 = s.modAux2;
    in.aux2Raw = s.aux2;
    return in;
}
} // namespace

void BandControl::rebuildFir (double sampleRate)
{
    std::array<BandSnapshot, numBands> snaps;
    getBandSnapshots (snaps);

    std::array<FirBandInput, numBands> inputs;
    bool smoothChanged = false;
    for (int b = 0; b < numBands; ++b)
    {
        const bool smoothNow = bandSmoothRequested[(size_t) b].load();
        // Set when any band's smooth request differs from what the last submitted kernel applied.
        smoothChanged = smoothChanged || smoothNow != bandSmoothApplied[(size_t) b];
        inputs[(size_t) b] = firBandInput (snaps[(size_t) b], smoothNow);
    }

    FirDesignSettings settings;
    settings.sampleRate = sampleRate;
    settings.latencyMs = latencyMs.load();
    settings.maxVeskRangeMs = getMaxVeskRangeMs();
    settings.linearPhase = linPhase->load() > 0.5f;
    settings.serialRouting = bandsSerial->load() > 0.5f;
    settings.smoothFlagsChanged = smoothChanged;

    auto design = firDesigner.rebuild (inputs, settings);
    // While the designer is still gliding, the next tick designs again.
    if (design.keepGliding)
        needsRebuild.store (true);
    if (! design.changed)
    {
        // The kernel in use already sounds like one with the current members.
        for (int b = 0; b < numBands; ++b)
            bandInFirKernel[(size_t) b] = ! design.empty && FirDesigner::isMember (inputs[(size_t) b], settings.serialRouting);
        engine.setFirEmpty (design.empty);
        return;
    }

    // The kernel is submitted before the empty flag clears, so the audio thread never sees a
    // design that is neither empty nor on its way.
    engine.submitKernel (std::move (design.kernel), settings.sampleRate, design.fadeLength, design.kernelLength);
    engine.setFirEmpty (design.empty);

    // Bands this kernel takes in or leaves out follow its fade on the smooth engine.
    for (int b = 0; b < numBands; ++b)
    {
        // An empty design has no members, whatever the inputs.
        const bool member = ! design.empty && FirDesigner::isMember (inputs[(size_t) b], settings.serialRouting);
        if (member != bandInFirKernel[(size_t) b])
        {
            auto& handOver = engine.band (b).handOver;
            // Only bands whose membership flipped move their hand-over, so the others keep their
            // state through the fade.
            handOver.set (SmoothHandOver::kernelChanged (handOver.get(), member));
            bandInFirKernel[(size_t) b] = member;
        }
        // Records the smooth requests this kernel was built with, for the next design's change
        // check.
        bandSmoothApplied[(size_t) b] = bandSmoothRequested[(size_t) b].load();
    }
}
} // namespace vesk
