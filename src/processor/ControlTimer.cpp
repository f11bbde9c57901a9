#include "processor/RangeFunctions.h"
#include "processor/VeskEQProcessor.h"

#include <cmath>
#include <cstdlib>

namespace vesk
{
using Slot = BandParameterIds::Slot;

double VeskEQProcessor::getMaxVeskRangeMs() const noexcept
{
    double largest = 5.0;
    for (int b = 0; b < numBands; ++b)
    {
        if (getBandParam (b, Slot::used) < 0.5f || (int) getBandParam (b, Slot::veskMode) == VeskMode::freqShift)
            continue;
        largest = std::max (largest, timeMsForRange ((int) getBandParam (b, Slot::range), getBandParam (b, Slot::rangeMs)));
    }
    return largest;
}

bool VeskEQProcessor::isZeroLatency() const noexcept
{
    return raw.zeroLat->load() > 0.5f;
}

void VeskEQProcessor::updateLatency()
{
    const double rate = sampleRateHz.load();
    double largestFrameMs = 0.0;
    bool anyFft = false;
    for (int b = 0; b < numBands; ++b)
    {
        if (getBandParam (b, Slot::used) < 0.5f || getBandParam (b, Slot::on) < 0.5f
            || (int) getBandParam (b, Slot::veskMode) != VeskMode::fft)
            continue;
        anyFft = true;
        const int order = fftOrderForRange ((int) getBandParam (b, Slot::range), getBandParam (b, Slot::rangeHz));
        largestFrameMs = std::max (largestFrameMs, std::ldexp (1.0, order) / rate * 1000.0);
    }
    fftModeActive.store (anyFft);

    const double timeLatency = isZeroLatency() ? 0.0 : std::max (getMaxVeskRangeMs(), 10.0);
    const double latency = std::max (largestFrameMs, timeLatency);
    if (std::abs (latency - latencyMs.load()) > 0.01)
    {
        latencyMs.store (latency);
        const int samples = (int) std::lround (latency * 0.001 * rate);
        if (samples != getLatencySamples())
            setLatencySamples (samples);
        needsRebuild.store (true);
    }
}

void VeskEQProcessor::updateProcessingOrder()
{
    const auto text = getSerialOrder();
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
        const int slot = value >= 0 && value < ProcessingOrder::size ? (int) value : -1;
        if (slot >= 0 && slot < ProcessingOrder::size && ! taken[(size_t) slot])
        {
            taken[(size_t) slot] = true;
            order[(size_t) n++] = slot;
        }
    }
    for (int slot = 0; slot < ProcessingOrder::size; ++slot)
        if (! taken[(size_t) slot])
            order[(size_t) n++] = slot;
    return order;
}

std::uint32_t VeskEQProcessor::controlNowMs() const noexcept
{
    if (controlClockOnAudio.load())
        return audioClockMs.load();
    return clock() + controlClockOffsetMs.load();
}

void VeskEQProcessor::takeControlOntoRenderingThread()
{
    offlineStartMs = controlNowMs();
    offlineStartSamples = audioSamplesProcessed.load();
    audioClockMs.store (offlineStartMs);
    controlClockOnAudio.store (true);
    ticksOnRenderingThread = true;
    // The first offline block starts with a tick, so an export begins on current targets.
    samplesToNextOfflineTick = 0;
}

void VeskEQProcessor::handControlBackToTimer()
{
    // The wall clock takes over where audio time stopped, so the tick's windows neither jump nor
    // run backwards.
    controlClockOffsetMs.store (audioClockMs.load() - clock());
    controlClockOnAudio.store (false);
    ticksOnRenderingThread = false;
}

void VeskEQProcessor::timerCallback()
{
    modulation.watchStateTree();
    // During an export the rendering thread ticks on audio time; the timer leaves it alone.
    if (isNonRealtime())
        return;
    const std::scoped_lock lock (controlLock);
    if (ticksOnRenderingThread)
        handControlBackToTimer();
    runControlTick();
}

void VeskEQProcessor::runControlTick()
{
    updateLatency();

    const auto samples = audioSamplesProcessed.load();
    BandTick tick;
    tick.now = controlNowMs();
    tick.mod = { tickSeconds (lastTickSamples, samples, sampleRateHz.load()), hostPlaying.load(), hostTimeSeconds.load() };
    lastTickSamples = samples;
    tick.serial = raw.bandsSerial->load() > 0.5f;
    engine.publishRouting (tick.serial);
    tick.zeroLatency = isZeroLatency();
    tick.latencyMs = latencyMs.load();

    updateProcessingOrder();

    tick.motion = hasActiveAssignment();
    // The band LFOs follow the transport as the Grand LFOs do: a start resets their phase too.
    if (modulation.advanceGrandLfos (tick.mod, hostBpm.load()))
        bandLfoPhase.fill (0.0);
    modulation.updateMasterModulation();
    modulation.updateEnvelopeFollowers (editorOpen.load());

    tick.modulated = hasAssignments();
    for (int b = 0; b < numBands; ++b)
        updateBand (b, tick);
    if (tick.motion || tick.modulated)
        editorChangeCount.fetch_add (1);

    // While anything moves the kernel is redesigned periodically, less often the longer it is.
    const int fl = engine.getFirLength();
    const int period = fl <= 8192 ? 1 : fl <= 32768 ? 3 : fl <= 131072 ? 6 : 10;
    bool periodic = false;
    if (tick.motion)
        periodic = ++rebuildTickCounter % period == 0;
    if (! engine.isKernelFadePending() && (needsRebuild.load() || periodic))
    {
        needsRebuild.store (false);
        rebuildFir();
    }
}
} // namespace vesk
