#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace vesk
{
/** The FIR path: two convolution slots, one active. A new kernel goes into the idle slot, which is
    fed the same input until its history is complete and then crossfaded in linearly; the slots
    then swap roles. The outgoing slot keeps being fed for a while after a swap.

    Kernels come from the message thread through a single-slot mailbox (submitKernel) and are
    loaded on the audio thread, because a slot may only be loaded in step with its processing.
    Each load makes the slot build a new engine with an empty history, which it blends in over
    about 50 ms once its background thread has built it; the fade waits until that engine is in
    and has heard a whole kernel length of input, so the idle slot's output is complete before
    anything of it is heard. */
class ConvolutionCrossfader
{
public:
    static constexpr int headSize = 512;

    ConvolutionCrossfader();

    /** Prepares both slots; the active slot index is kept. A kernel waiting in the mailbox stays
        there, and one already loaded still fades in, after a whole kernel length of input.
        Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Runs the FIR path on the buffer in place (audio thread). */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Forgets the audio both slots have heard (audio thread), e.g. when leaving bypass. A fade
        that was waiting or running waits again for a complete history. */
    void clearHistory() noexcept;

    /** Hands a kernel (one channel, designed at kernelRate) to the audio thread, to be faded in
        over fadeLength samples. A kernel still waiting from an earlier call is replaced and freed
        here. Message thread only. */
    void submitKernel (juce::AudioBuffer<float>&& kernel, double kernelRate, int fadeLength);

    /** A kernel is waiting in the mailbox, or loaded and waiting or fading in. */
    bool isFadePending() const noexcept { return fadePending.load() || mailbox.load() >= 0; }
    float getFadeProgress() const noexcept { return fadeProgress.load(); }
    void setFadeProgress (float p) noexcept { fadeProgress.store (p); }
    int getActiveSlot() const noexcept { return activeSlot.load(); }

private:
    enum class Stage
    {
        idle,    // no kernel on its way
        loading, // loaded into the idle slot; its engine is not built and in yet
        priming, // the new engine is in and being fed until its history is complete
        fading
    };

    struct HandOver
    {
        juce::AudioBuffer<float> kernel;
        double rate = 0.0;
        int fadeLength = 0;
        std::atomic<bool> inUse { false };
    };

    void takeKernelFromMailbox (int idleSlot) noexcept;
    void feedIdle (int idleSlot, int channels, int n) noexcept;

    std::atomic<float> fadeProgress { 1.0f };
    juce::dsp::Convolution slots[2];
    juce::AudioBuffer<float> scratch;
    std::atomic<int> activeSlot { 0 };
    std::atomic<bool> fadePending { false };

    // One waiting, one being taken by the audio thread and one being filled: three hand-overs
    // always leave the message thread a free one.
    std::array<HandOver, 3> handOvers;
    std::atomic<int> mailbox { -1 };

    // Audio thread only.
    Stage stage = Stage::idle;
    double sampleRate = 48000.0;
    int expectedIrSize = 0;
    int primedAfter = 0; // samples the new engine must hear before its output is complete
    int fadePosition = 0;
    int fadeLength = 0;
    int startDelay = 0;
    int tailCountdown = 14400;
    int tailLength = 14400;
};
} // namespace vesk
