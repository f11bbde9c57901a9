#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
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

    captureTransport();

    if (isNonRealtime())
    {
        renderOffline (buffer, mainChannels);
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
    audioSamplesProcessed.fetch_add ((std::uint64_t) numSamples);
}

void VeskEQProcessor::renderOffline (juce::AudioBuffer<float>& buffer, int mainChannels)
{
    const double rate = sampleRateHz.load();
    const int numSamples = buffer.getNumSamples();
    const double blockStartSeconds = hostTimeSeconds.load();
    control.renderOffline (
        numSamples, preparedBlockSize > 0 ? preparedBlockSize : numSamples, rate,
        // A tick inside a host block sees the transport where that sample is.
        [&] (int start) { hostTimeSeconds.store (blockStartSeconds + start / rate); },
        [&] (int start, int n)
        {
            juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            processChunk (chunk, mainChannels);
            audioSamplesProcessed.fetch_add ((std::uint64_t) n);
        });
}

void VeskEQProcessor::captureTransport()
{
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
        if (const auto bpm = position->getBpm())
            hostBpm.store (std::clamp (*bpm, 20.0, 999.0));
    }
}

void VeskEQProcessor::processChunk (juce::AudioBuffer<float>& buffer, int mainChannels)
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
    engine.processChunk (buffer, chunk);
}
} // namespace vesk
