#include "processor/dsp/ConvolutionCrossfader.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
// A kernel's last samples are windowed to (nearly) nothing; dropping a few of them is inaudible
// and gives a load an IR size that differs from the engine it replaces.
constexpr int maxTrim = 32;

// JUCE blends a slot's new engine in over 50 ms.
constexpr double engineBlendSeconds = 0.05;
} // namespace

ConvolutionCrossfader::ConvolutionCrossfader()
    : slots { juce::dsp::Convolution (juce::dsp::Convolution::NonUniform { headSize }),
              juce::dsp::Convolution (juce::dsp::Convolution::NonUniform { headSize }) }
{
}

void ConvolutionCrossfader::prepare (const juce::dsp::ProcessSpec& spec)
{
    for (auto& slot : slots)
        slot.prepare (spec);

    const int channels = (int) spec.numChannels;
    const int samples = std::max (8192, 4 * (int) spec.maximumBlockSize);
    if (scratch.getNumChannels() != channels || scratch.getNumSamples() != samples)
        scratch.setSize (channels, samples);

    sampleRate = spec.sampleRate;
    tailLength = tailCountdown = (int) (0.3 * spec.sampleRate);

    if (stage == Stage::idle)
    {
        fadePending.store (false);
        fadePosition = fadeLength = startDelay = 0;
        return;
    }

    // A kernel on its way stays on its way (nothing would load it again): preparing has rebuilt
    // the idle slot's engine from it, with an empty history, so it waits for a whole kernel again.
    stage = Stage::priming;
    primedAfter = std::max (slots[1 - activeSlot.load()].getCurrentIRSize(), primedAfter);
    startDelay = primedAfter;
    fadePosition = 0;
    fadeProgress.store (0.0f);
}

void ConvolutionCrossfader::clearHistory() noexcept
{
    for (auto& slot : slots)
        slot.reset();

    if (stage == Stage::priming || stage == Stage::fading)
    {
        stage = Stage::priming;
        startDelay = primedAfter;
        fadePosition = 0;
        fadeProgress.store (0.0f);
    }
}

void ConvolutionCrossfader::submitKernel (juce::AudioBuffer<float>&& kernel, double kernelRate, int fade)
{
    auto free = std::find_if (handOvers.begin(), handOvers.end(), [] (const HandOver& h) { return ! h.inUse.load(); });
    jassert (free != handOvers.end());
    if (free == handOvers.end())
        return;

    free->kernel = std::move (kernel);
    free->rate = kernelRate;
    free->fadeLength = fade;
    free->inUse.store (true);

    const int previous = mailbox.exchange ((int) std::distance (handOvers.begin(), free));
    if (previous >= 0)
    {
        // Never taken: superseded, and freed here rather than on the audio thread.
        handOvers[(size_t) previous].kernel = {};
        handOvers[(size_t) previous].inUse.store (false);
    }
}

void ConvolutionCrossfader::takeKernelFromMailbox (int idleSlot) noexcept
{
    const int index = mailbox.exchange (-1);
    if (index < 0)
        return;

    auto& handOver = handOvers[(size_t) index];
    auto& kernel = handOver.kernel;
    jassert (kernel.getNumChannels() > 0 && kernel.getNumSamples() > maxTrim);

    // The slot reports the IR size of the engine it runs; a size the current engine does not
    // have tells us when the new one is in. The slot resamples a kernel of another rate.
    const double rateRatio = handOver.rate / sampleRate;
    const auto sizeOnceLoaded = [&] (int length)
    {
        return handOver.rate == sampleRate ? length : juce::roundToInt (std::max (1.0, length / rateRatio));
    };
    const int installed = slots[idleSlot].getCurrentIRSize();
    const int fullLength = kernel.getNumSamples();
    int length = fullLength;
    while (sizeOnceLoaded (length) == installed && length > fullLength - maxTrim)
        --length;
    kernel.setSize (kernel.getNumChannels(), length, true, false, true); // shrinking keeps the allocation

    expectedIrSize = sizeOnceLoaded (length);
    primedAfter = std::max (expectedIrSize, (int) std::ceil (engineBlendSeconds * sampleRate) + 1);
    fadeLength = std::max (1, handOver.fadeLength);
    fadePosition = 0;

    // Wait-free and allocation-free: the buffer is moved into the slot's loader queue, and built
    // into an engine and freed on the slot's background thread.
    slots[idleSlot].loadImpulseResponse (std::move (kernel), handOver.rate, juce::dsp::Convolution::Stereo::no,
                                         juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    handOver.inUse.store (false);

    stage = Stage::loading;
    fadePending.store (true);
}

void ConvolutionCrossfader::feedIdle (int idleSlot, int channels, int n) noexcept
{
    juce::dsp::AudioBlock<float> idle (scratch.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
    slots[idleSlot].process (juce::dsp::ProcessContextReplacing<float> (idle));
}

void ConvolutionCrossfader::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int a = activeSlot.load();
    const int idleSlot = 1 - a;
    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    // Blocks never exceed the prepared size (the processor splits longer host blocks), so the
    // scratch sized in prepare() always fits.
    jassert (n <= scratch.getNumSamples() && channels <= scratch.getNumChannels());

    if (stage == Stage::idle && mailbox.load() >= 0)
        takeKernelFromMailbox (idleSlot);

    const bool pending = stage != Stage::idle;
    for (int c = 0; c < channels; ++c)
    {
        if (buffer.hasBeenCleared())
            scratch.clear (c, 0, n);
        else
            scratch.copyFrom (c, 0, buffer, c, 0, n);
    }

    {
        juce::dsp::AudioBlock<float> block (buffer);
        slots[a].process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    if (pending)
    {
        tailCountdown = tailLength;
        feedIdle (idleSlot, channels, n);
    }
    else if (tailCountdown > 0)
    {
        tailCountdown -= n;
        feedIdle (idleSlot, channels, n);
    }

    if (! pending)
    {
        fadeProgress.store (1.0f);
        return;
    }

    if (stage == Stage::loading)
    {
        fadeProgress.store (0.0f);
        if (slots[idleSlot].getCurrentIRSize() != expectedIrSize)
            return;
        // The new engine came in at the start of this block, which it has already heard.
        stage = Stage::priming;
        startDelay = primedAfter - n;
        return;
    }

    if (stage == Stage::priming)
    {
        if (startDelay > 0)
        {
            startDelay -= n;
            fadeProgress.store (0.0f);
            return;
        }
        stage = Stage::fading;
    }

    const float len = (float) fadeLength;
    for (int i = 0; i < n; ++i)
    {
        const float w = std::clamp ((float) (fadePosition + i) / len, 0.0f, 1.0f);
        for (int c = 0; c < channels; ++c)
        {
            auto* out = buffer.getWritePointer (c);
            out[i] = w * scratch.getSample (c, i) + (1.0f - w) * out[i];
        }
    }
    fadePosition += n;
    fadeProgress.store (std::clamp ((float) fadePosition / len, 0.0f, 1.0f));

    if (fadePosition >= fadeLength)
    {
        activeSlot.store (idleSlot);
        stage = Stage::idle;
        fadePending.store (false);
        tailCountdown = tailLength;
    }
}
} // namespace vesk
