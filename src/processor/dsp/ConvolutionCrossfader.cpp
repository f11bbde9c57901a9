#include "processor/dsp/ConvolutionCrossfader.h"

#include <algorithm>

namespace vesk
{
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

    fadePending.store (false);
    fadePosition = fadeLength = startDelay = idleRun = 0;
    tailLength = tailCountdown = (int) (0.3 * spec.sampleRate);
}

void ConvolutionCrossfader::clearHistory() noexcept
{
    for (auto& slot : slots)
        slot.reset();
    idleRun = 0;
}

void ConvolutionCrossfader::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const int a = activeSlot.load();
    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    // Blocks never exceed the prepared size (the processor splits longer host blocks), so the
    // scratch sized in prepare() always fits.
    jassert (n <= scratch.getNumSamples() && channels <= scratch.getNumChannels());

    const bool pending = fadePending.load();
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

    bool feedIdle = false;
    if (pending)
    {
        tailCountdown = tailLength;
        feedIdle = true;
    }
    else if (tailCountdown > 0)
    {
        tailCountdown -= n;
        feedIdle = true;
    }

    if (feedIdle)
    {
        juce::dsp::AudioBlock<float> idle (scratch.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
        slots[1 - a].process (juce::dsp::ProcessContextReplacing<float> (idle));
        if (idleRun < completeHistory)
            idleRun = std::min (completeHistory, idleRun + n);
    }
    else
    {
        idleRun = 0;
    }

    if (! pending)
    {
        fadeProgress.store (1.0f);
        return;
    }

    if (startDelay > 0)
    {
        startDelay -= n;
        fadeProgress.store (0.0f);
        return;
    }

    const float len = (float) std::max (1, fadeLength);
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
        activeSlot.store (1 - a);
        fadePending.store (false);
        tailCountdown = tailLength;
        idleRun = completeHistory;
    }
}
} // namespace vesk
