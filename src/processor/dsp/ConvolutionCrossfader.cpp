#include "processor/dsp/ConvolutionCrossfader.h"

#include <algorithm>

namespace vesk
{
namespace
{
std::unique_ptr<PartitionedKernel> forPlayback (std::unique_ptr<PartitionedKernel> kernel, double rate, int tick)
{
    if (kernel == nullptr || (kernel->getSampleRate() == rate && kernel->getTick() == tick))
        return kernel;
    return std::make_unique<PartitionedKernel> (kernel->rebuiltFor (rate, tick));
}
} // namespace

void ConvolutionCrossfader::prepare (const juce::dsp::ProcessSpec& spec)
{
    const int channels = std::max (1, (int) spec.numChannels);
    const int blockSize = std::max (1, (int) spec.maximumBlockSize);
    const int tick = PartitionedKernel::tickFor (blockSize);
    preparedRate.store (spec.sampleRate);
    preparedChannels.store (channels);
    preparedBlockSize.store (blockSize);

    // Not concurrent with process(): kernels in the slots and on their way can be rebuilt here
    // (for the rate, and partitioned for the block size), each slot with room for just the kernel
    // it holds.
    for (size_t i = 0; i < slots.size(); ++i)
    {
        kernels[i] = forPlayback (std::move (kernels[i]), spec.sampleRate, tick);
        const int room = kernels[i] == nullptr ? 0 : kernels[i]->getLength();
        slots[i]->prepare (channels, room, blockSize);
        slots[i]->setKernel (kernels[i].get());
        slotRoom[i].store (room);
    }
    const int leastRoom = std::min (slotRoom[0].load(), slotRoom[1].load());
    for (auto& handOver : handOvers)
    {
        if (handOver.state.load() == returned)
        {
            handOver.kernel.reset();
            handOver.convolver.reset();
            handOver.state.store (free);
        }
        if (handOver.state.load() != filled)
            continue;
        handOver.kernel = forPlayback (std::move (handOver.kernel), spec.sampleRate, tick);
        handOver.convolver.reset();
        if (handOver.kernel != nullptr && handOver.kernel->getLength() > leastRoom)
            handOver.convolver = convolverFor (*handOver.kernel);
    }

    const int samples = std::max (8192, 4 * (int) spec.maximumBlockSize);
    if (scratch.getNumChannels() != channels || scratch.getNumSamples() != samples)
        scratch.setSize (channels, samples);

    tailLength = tailCountdown = (int) (0.3 * spec.sampleRate);

    if (stage == Stage::idle)
    {
        fadePending.store (false);
        fadePosition = fadeLength = startDelay = 0;
        return;
    }

    // A kernel on its way stays on its way; the idle slot has forgotten what it heard, so the
    // fade waits for a whole kernel length again.
    stage = Stage::priming;
    fadePosition = 0;
    fadeProgress.store (0.0f);
}

void ConvolutionCrossfader::clearHistory() noexcept
{
    for (auto& slot : slots)
        slot->reset();

    if (stage == Stage::fading)
        stage = Stage::priming;
    if (stage == Stage::priming)
    {
        fadePosition = 0;
        fadeProgress.store (0.0f);
    }
}

void ConvolutionCrossfader::submitKernel (juce::AudioBuffer<float>&& kernel, double kernelRate, int fade)
{
    const int tick = PartitionedKernel::tickFor (preparedBlockSize.load());
    auto built =
        forPlayback (std::make_unique<PartitionedKernel> (kernel.getReadPointer (0), kernel.getNumSamples(), kernelRate, tick),
                     preparedRate.load(), tick);
    kernel = {};
    // It may land in either slot: it brings its own room unless both have enough.
    auto convolver = built->getLength() > std::min (slotRoom[0].load(), slotRoom[1].load()) ? convolverFor (*built) : nullptr;

    auto spare = std::find_if (handOvers.begin(), handOvers.end(), [] (const HandOver& h) { return h.state.load() != filled; });
    jassert (spare != handOvers.end());
    if (spare == handOvers.end())
        return;

    spare->kernel = std::move (built); // frees what was handed back earlier
    spare->convolver = std::move (convolver);
    spare->fadeLength = fade;
    spare->state.store (filled);

    const int previous = mailbox.exchange ((int) std::distance (handOvers.begin(), spare));
    if (previous >= 0)
    {
        // Never taken: superseded, and freed here rather than on the audio thread.
        handOvers[(size_t) previous].kernel.reset();
        handOvers[(size_t) previous].convolver.reset();
        handOvers[(size_t) previous].state.store (free);
    }
}

void ConvolutionCrossfader::takeKernelFromMailbox (int idleSlot) noexcept
{
    const int index = mailbox.exchange (-1);
    if (index < 0)
        return;

    auto& handOver = handOvers[(size_t) index];
    const auto slot = (size_t) idleSlot;
    std::swap (handOver.kernel, kernels[slot]);
    const auto& kernel = *kernels[slot];
    // A larger convolver starts with no history; the fade below waits until it has heard enough.
    if (handOver.convolver != nullptr && handOver.convolver->getMaxKernelLength() > slots[slot]->getMaxKernelLength())
    {
        std::swap (handOver.convolver, slots[slot]);
        slotRoom[slot].store (slots[slot]->getMaxKernelLength());
    }
    slots[slot]->setKernel (&kernel);
    fadeLength = std::max (1, handOver.fadeLength);
    handOver.state.store (returned);

    // The slot is exact once it has heard a kernel length; a short wait beyond that lets a design
    // that follows at once replace this one before anything of it is heard.
    startDelay = kernel.getLength() / 256 + (int) (0.012 * preparedRate.load());
    fadePosition = 0;
    stage = Stage::priming;
    fadePending.store (true);
}

std::unique_ptr<PartitionedConvolver> ConvolutionCrossfader::convolverFor (const PartitionedKernel& kernel) const
{
    auto convolver = std::make_unique<PartitionedConvolver>();
    convolver->prepare (preparedChannels.load(), kernel.getLength(), preparedBlockSize.load());
    return convolver;
}

void ConvolutionCrossfader::feed (int slot, int channels, int n) noexcept
{
    slots[(size_t) slot]->process (scratch.getArrayOfWritePointers(), channels, n);
}

void ConvolutionCrossfader::process (juce::AudioBuffer<float>& buffer, std::optional<std::int64_t> timelineSample) noexcept
{
    const int a = activeSlot.load();
    const int idleSlot = 1 - a;
    const int channels = std::min (buffer.getNumChannels(), scratch.getNumChannels());
    const int n = buffer.getNumSamples();
    if (n <= 0)
        return;

    // Blocks never exceed the prepared size (the processor splits longer host blocks), so the
    // scratch sized in prepare() always fits.
    jassert (n <= scratch.getNumSamples());

    if (stage == Stage::idle && mailbox.load() >= 0)
        takeKernelFromMailbox (idleSlot);

    const bool pending = stage != Stage::idle;
    const bool feedIdle = pending || tailCountdown > 0;
    if (timelineSample)
    {
        // In an export a slot that starts from nothing (or from silence) starts on the timeline:
        // where its partitions fall then no longer depends on when it began to hear.
        for (const int s : { a, idleSlot })
            if (restartOnTimeline || ((s == a || feedIdle) && slots[(size_t) s]->hasHeardNothing()))
                slots[(size_t) s]->restartAt (*timelineSample);
    }
    restartOnTimeline = false;
    // Complete before this block, so exact for every sample of it.
    const bool idleComplete = slots[(size_t) idleSlot]->hasCompleteHistory();
    if (feedIdle)
    {
        for (int c = 0; c < channels; ++c)
        {
            if (buffer.hasBeenCleared())
                scratch.clear (c, 0, n);
            else
                scratch.copyFrom (c, 0, buffer, c, 0, n);
        }
    }

    slots[(size_t) a]->process (buffer.getArrayOfWritePointers(), channels, n);

    if (pending)
        tailCountdown = tailLength;
    else if (tailCountdown > 0)
        tailCountdown -= n;

    if (feedIdle)
        feed (idleSlot, channels, n);
    else
        slots[(size_t) idleSlot]->markGap();

    if (! pending)
    {
        fadeProgress.store (1.0f);
        return;
    }

    if (stage == Stage::priming)
    {
        if (startDelay > 0 || ! idleComplete)
        {
            startDelay = std::max (0, startDelay - n);
            fadeProgress.store (0.0f);
            return;
        }
        stage = Stage::fading;
    }

    const float len = (float) fadeLength;
    for (int c = 0; c < channels; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        const auto* in = scratch.getReadPointer (c);
        for (int i = 0; i < n; ++i)
        {
            const float w = std::clamp ((float) (fadePosition + i) / len, 0.0f, 1.0f);
            out[i] = w * in[i] + (1.0f - w) * out[i];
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
