#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
// The parameters whose change asks the timer for a new design, besides every band parameter.
// The routing decides which bands the kernel holds, so it asks for a new design too.
constexpr const char* rebuildGlobals[] = { GlobalParameterIds::outGain, GlobalParameterIds::agc, GlobalParameterIds::bandsSerial,
                                           GlobalParameterIds::zeroLat, GlobalParameterIds::linPhase };

/** Adds samples played to the running count. Only the thread that plays moves it (a test
    standing in for a device counts only when nothing played since its last tick), so a plain
    store does: a read-modify-write would hold the block's end until every store the block made
    had landed. */
void countPlayed (std::atomic<std::uint64_t>& count, int samples) noexcept
{
    count.store (count.load (std::memory_order_relaxed) + (std::uint64_t) samples, std::memory_order_release);
}
} // namespace

VeskEQProcessor::VeskEQProcessor (MillisecondClock clockToUse)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      parameters (*this, &undoManager, "PARAMS", createParameterLayout()),
      // Writing a parameter notifies the host, so the model asks for the smooth rule outside its lock.
      modulation (
          parameters, undoManager, [this] { control.requestRebuild(); },
          [this] (const juce::String& targetId) { control.applySmoothRule (targetId); }),
      engine (parameters, modulation),
      control (parameters, modulation, engine,
               clockToUse ? std::move (clockToUse) : MillisecondClock ([] { return juce::Time::getMillisecondCounter(); }),
               { [this] { return hostState(); },
                 [this] (int samples)
                 {
    if (samples != getLatencySamples())
        setLatencySamples (samples);
                },
                 [this] { return getSerialOrder(); }, [this] { return isNonRealtime(); } })
{
    for (int band = 0; band < numBands; ++band)
        for (int slot : bandListenerOrder())
            parameters.addParameterListener (bandParamId (band, BandParameterIds::suffixes[(size_t) slot]), this);

    for (auto* id : rebuildGlobals)
        parameters.addParameterListener (id, this);

    for (int band = 0; band < numBands; ++band)
        for (auto* suffix : { "freq", "time" })
            if (auto* p = parameters.getParameter (bandParamId (band, suffix)))
                p->addListener (this);

    startTimer (33);
}

VeskEQProcessor::~VeskEQProcessor()
{
    stopTimer();
    for (int band = 0; band < numBands; ++band)
        for (auto* suffix : { "freq", "time" })
            if (auto* p = parameters.getParameter (bandParamId (band, suffix)))
                p->removeListener (this);

    for (int band = 0; band < numBands; ++band)
        for (int slot : bandListenerOrder())
            parameters.removeParameterListener (bandParamId (band, BandParameterIds::suffixes[(size_t) slot]), this);
    for (auto* id : rebuildGlobals)
        parameters.removeParameterListener (id, this);
}

bool VeskEQProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.getMainInputChannelSet() != out)
        return false;
    if (layouts.inputBuses.size() > 1)
    {
        const auto side = layouts.inputBuses[1];
        if (! side.isDisabled() && side != juce::AudioChannelSet::mono() && side != juce::AudioChannelSet::stereo())
            return false;
    }
    return true;
}

double VeskEQProcessor::getTailLengthSeconds() const
{
    // Deliberately a fixed 48 kHz: the kernel length is what hosts need to flush, not the rate.
    return engine.getFirLength() / 48000.0;
}

juce::AudioProcessorParameter* VeskEQProcessor::getBypassParameter() const
{
    return parameters.getParameter (GlobalParameterIds::bypassAll);
}

float VeskEQProcessor::getBandParam (int band, const juce::String& suffix) const noexcept
{
    const int slot = BandParameterIds::slotOf (suffix);
    return getBandParam (band, slot < 0 ? (int) BandParameterIds::used : slot);
}

void VeskEQProcessor::resetBand (int band)
{
    if (band < 0 || band >= numBands)
        return;
    for (int slot : bandResetOrder())
        if (auto* p = parameters.getParameter (bandParamId (band, BandParameterIds::suffixes[(size_t) slot])))
            p->setValueNotifyingHost (p->getDefaultValue());
}
BandControl::HostState VeskEQProcessor::hostState() const noexcept
{
    BandControl::HostState state;
    state.sampleRate = sampleRateHz.load();
    state.samplesProcessed = audioSamplesProcessed.load();
    state.playing = hostPlaying.load();
    state.positionSeconds = hostTimeSeconds.load();
    state.bpm = hostBpm.load();
    state.editorOpen = editorOpen.load();
    state.dragActive = nodeDragActive.load();
    return state;
}

void VeskEQProcessor::timerCallback()
{
    modulation.watchStateTree();
    control.tickFromTimer();
}

//==============================================================================
void VeskEQProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    // A host may prepare from its own thread while the timer ticks on the message thread: the
    // kernels on their way, the bands' memory and the reported latency are shared with the tick.
    const std::scoped_lock lock (control.getLock());
    maximumBlockSize = std::max (1, maximumBlockSize);
    sampleRateHz.store (sampleRate);
    preparedBlockSize = maximumBlockSize;

    engine.prepare (sampleRate, maximumBlockSize, std::max (1, getTotalNumOutputChannels()));

    const int latency = getLatencySamplesForRate (sampleRate);
    if (latency != getLatencySamples())
        setLatencySamples (latency);

    control.prepared();
}

void VeskEQProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    engine.beginBlock();
    const struct BlockEnd
    {
        AudioEngine& engine;
        ~BlockEnd() { engine.endBlock(); }
    } blockEnd { engine };

    const int totalIn = getTotalNumInputChannels();
    const int totalOut = getTotalNumOutputChannels();
    const int numSamples = buffer.getNumSamples();
    for (int c = totalIn; c < std::min (totalOut, buffer.getNumChannels()); ++c)
        buffer.clear (c, 0, numSamples);

    // The main bus decides how many channels we process: with a mono main bus and a sidechain,
    // buffer channel 1 is the sidechain's, which must not be treated as main audio.
    const int mainChannels = std::min ({ getMainBusNumOutputChannels(), buffer.getNumChannels(), 2 });

    const auto timeline = captureTransport();

    if (isNonRealtime())
    {
        renderOffline (buffer, mainChannels, timeline);
        return;
    }

    // Blocks longer than prepared are split, so every buffer, ring and the convolution only ever
    // see block sizes they were sized for, and nothing is allocated here.
    const int chunkSize = preparedBlockSize > 0 ? preparedBlockSize : numSamples;
    if (numSamples <= chunkSize)
    {
        processChunk (buffer, mainChannels);
    }
    else
    {
        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const int n = std::min (chunkSize, numSamples - start);
            juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            processChunk (chunk, mainChannels);
        }
    }
    countPlayed (audioSamplesProcessed, numSamples);
}

void VeskEQProcessor::renderOffline (juce::AudioBuffer<float>& buffer, int mainChannels, BandControl::Timeline timeline)
{
    const double rate = sampleRateHz.load();
    const int numSamples = buffer.getNumSamples();
    const double blockStartSeconds = hostTimeSeconds.load();
    control.renderOffline (
        numSamples, preparedBlockSize > 0 ? preparedBlockSize : numSamples, rate, timeline,
        // A tick inside a host block sees the transport where that sample is.
        [&] (int start, std::optional<std::int64_t> timelineSample)
        { hostTimeSeconds.store (timelineSample ? (double) *timelineSample / rate : blockStartSeconds + start / rate); },
        [&] (int start, int n, std::optional<std::int64_t> timelineSample)
        {
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        processChunk (chunk, mainChannels, timelineSample);
        countPlayed (audioSamplesProcessed, n);
        });
}

BandControl::Timeline VeskEQProcessor::captureTransport()
{
    BandControl::Timeline timeline;
    auto* playHead = getPlayHead();
    if (playHead == nullptr)
    {
        hostPlaying.store (false);
        return timeline;
    }
    if (const auto position = playHead->getPosition())
    {
        hostPlaying.store (position->getIsPlaying());
        const auto seconds = position->getTimeInSeconds();
        if (seconds)
            hostTimeSeconds.store (*seconds);
        if (const auto bpm = position->getBpm())
            hostBpm.store (std::clamp (*bpm, 20.0, 999.0));
        // The offline ticks keep to the timeline while it plays, in the host's own samples where
        // it gives them.
        if (position->getIsPlaying())
        {
            if (const auto samples = position->getTimeInSamples())
                timeline = { true, *samples };
            else if (seconds && std::isfinite (*seconds) && std::abs (*seconds) < 1.0e9)
                timeline = { true, (std::int64_t) std::llround (*seconds * sampleRateHz.load()) };
        }
    }
    return timeline;
}

void VeskEQProcessor::processChunk (juce::AudioBuffer<float>& buffer, int mainChannels,
                                    std::optional<std::int64_t> timelineSample)
{
    AudioEngine::Chunk chunk;
    chunk.sampleRate = sampleRateHz.load();
    chunk.mainChannels = mainChannels;
    chunk.latencySamples = getLatencySamplesForRate (chunk.sampleRate);
    // The sidechain is read from its own bus; the main source has the main bus's channels only.
    const auto side = getBusBuffer (buffer, true, 1);
    const int sideChannels = side.getNumChannels();
    chunk.sideLeft = sideChannels > 0 ? side.getReadPointer (0) : nullptr;
    chunk.sideRight = sideChannels > 1 ? side.getReadPointer (1) : nullptr;
    chunk.editorOpen = editorOpen.load();
    chunk.timelineSample = timelineSample;
    engine.processChunk (buffer, chunk);
}
} // namespace vesk
