#pragma once

#include "processor/dsp/PartitionedConvolver.h"
#include "processor/dsp/PartitionedKernel.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace vesk
{
/** The FIR path: two convolution slots, one active. A new kernel goes into the idle slot, which is
    fed the same input until its history is complete and then crossfaded in linearly; the slots
    then swap roles. The outgoing slot keeps being fed for a while after a swap, so that a kernel
    following soon after needs no new history.

    Kernels are partitioned on the message thread and handed over through a single-slot mailbox
    (submitKernel); the audio thread takes one into the idle slot by swapping pointers and hands
    the kernel it replaces back, to be freed on the message thread. Nothing on the audio thread
    allocates or locks.

    A slot holds input history only for as long a kernel as it has run: a longer kernel travels
    with a convolver built for it on the message thread, which the audio thread swaps into the
    idle slot along with the kernel, handing the smaller one back the same way. */
class ConvolutionCrossfader
{
public:
    /** The longest kernel a slot runs (the FIR designer's longest). */
    static constexpr int maxKernelLength = 262144;

    /** Prepares both slots for the kernels they hold (none: next to no memory); the active slot
        index is kept, and so are the kernels (rebuilt for a new sample rate). A kernel on its way
        still fades in, after a whole kernel length of input. Allocates. Never concurrent with
        process() nor with submitKernel(): the caller orders them (the processor's control lock). */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Runs the FIR path on the buffer in place (audio thread). timelineSample, during a host's
        export, is where the buffer's first sample lies on the host's timeline: a slot that starts
        from nothing heard then lays its partitions on the timeline, so the convolution rounds
        alike in every export of a session however the host started it. */
    void process (juce::AudioBuffer<float>& buffer, std::optional<std::int64_t> timelineSample = std::nullopt) noexcept;

    /** The caller skipped the convolution while the input was silent: the slots have heard
        silence meanwhile, and in an export both start again on the timeline. */
    void skippedSilence() noexcept { restartOnTimeline = true; }

    /** Forgets the audio both slots have heard (audio thread), e.g. when leaving bypass. A fade
        that was waiting or running waits again for a complete history. */
    void clearHistory() noexcept;

    /** Hands a kernel (one channel, designed at kernelRate) to the audio thread, to be faded in
        over fadeLength samples, with a convolver of its own if it is longer than a slot has room
        for. A kernel still waiting from an earlier call is replaced and freed here, and so is
        what the audio thread has handed back. Called by the control tick only: the timer's, or
        offline the rendering thread's, never at once, and never during prepare(). */
    void submitKernel (juce::AudioBuffer<float>&& kernel, double kernelRate, int fadeLength);

    /** A kernel is waiting in the mailbox, or taken and waiting or fading in. */
    bool isFadePending() const noexcept { return fadePending.load() || mailbox.load() >= 0; }
    float getFadeProgress() const noexcept { return fadeProgress.load(); }
    void setFadeProgress (float p) noexcept { fadeProgress.store (p); }
    int getActiveSlot() const noexcept { return activeSlot.load(); }

private:
    enum class Stage
    {
        idle, // no kernel on its way
        priming, // in the idle slot, which is fed until its history is complete
        fading
    };

    enum HandOverState
    {
        free,
        filled, // in the mailbox, or being taken by the audio thread
        returned // holds the kernel the audio thread replaced, to be freed on the message thread
    };

    struct HandOver
    {
        std::unique_ptr<PartitionedKernel> kernel;
        std::unique_ptr<PartitionedConvolver> convolver; // only when the kernel needs more room
        int fadeLength = 0;
        std::atomic<int> state { free };
    };

    void takeKernelFromMailbox (int idleSlot) noexcept;
    void feed (int slot, int channels, int n) noexcept;
    std::unique_ptr<PartitionedConvolver> convolverFor (const PartitionedKernel& kernel) const;

    std::atomic<float> fadeProgress { 1.0f };
    std::array<std::unique_ptr<PartitionedConvolver>, 2> slots { std::make_unique<PartitionedConvolver>(),
                                                                 std::make_unique<PartitionedConvolver>() };
    // The longest kernel each slot has room for, for the message thread: only the audio thread
    // changes a slot outside prepare(), and only ever for a larger one.
    std::array<std::atomic<int>, 2> slotRoom { 0, 0 };
    std::atomic<int> preparedChannels { 1 };
    std::array<std::unique_ptr<PartitionedKernel>, 2> kernels; // what each slot runs
    juce::AudioBuffer<float> scratch;
    std::atomic<int> activeSlot { 0 };
    std::atomic<bool> fadePending { false };
    std::atomic<double> preparedRate { 48000.0 };
    std::atomic<int> preparedBlockSize { 512 }; // kernels are partitioned for it

    // One waiting, one being taken by the audio thread and one being filled: three hand-overs
    // always leave the message thread a free one.
    std::array<HandOver, 3> handOvers;
    std::atomic<int> mailbox { -1 };

    // Audio thread only.
    bool restartOnTimeline = false;
    Stage stage = Stage::idle;
    int fadePosition = 0;
    int fadeLength = 0;
    int startDelay = 0;
    int tailCountdown = 14400;
    int tailLength = 14400;
};
} // namespace vesk
