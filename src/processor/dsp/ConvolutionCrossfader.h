#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

namespace vesk
{
/** The FIR path: two convolution slots, one active. A new kernel goes into the idle slot, which is
    fed the same input until its history is complete and then crossfaded in linearly; the slots
    then swap roles. The outgoing slot keeps being fed for a while so that a design following
    quickly finds a primed slot. */
class ConvolutionCrossfader
{
public:
    static constexpr int headSize = 512;
    static constexpr int completeHistory = 268435456; // 2^28: the idle slot has seen enough audio

    ConvolutionCrossfader();

    /** Prepares both slots; resets the fade state. The active slot index is kept. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Runs the FIR path on the buffer in place (audio thread). */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Forgets the audio both slots have heard (audio thread), e.g. when leaving bypass. */
    void clearHistory() noexcept;

    bool isFadePending() const noexcept { return fadePending.load(); }
    float getFadeProgress() const noexcept { return fadeProgress.load(); }
    void setFadeProgress (float p) noexcept { fadeProgress.store (p); }
    int getActiveSlot() const noexcept { return activeSlot.load(); }

    std::atomic<float> fadeProgress { 1.0f };
    juce::dsp::Convolution slots[2];
    juce::AudioBuffer<float> scratch;
    std::atomic<int> activeSlot { 0 };
    std::atomic<bool> fadePending { false };
    int fadePosition = 0;
    int fadeLength = 0;
    int startDelay = 0;
    int tailCountdown = 14400;
    int tailLength = 14400;
    int idleRun = 0;
};
} // namespace vesk
