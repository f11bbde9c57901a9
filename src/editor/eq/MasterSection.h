#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vesk
{
class VeskEQProcessor;

/** What the latency readout shows: its text and whether it is drawn in the notice colour. */
struct LatencyReadout
{
    juce::String text;
    bool notice = false;
};

/** The readout for the zero-latency switch and the latency the processor reports. "ZERO LATENCY"
    only while nothing is reported: an FFT-mode band keeps its frame latency with the switch on. */
LatencyReadout latencyReadout (bool zeroLatencyOn, double reportedMs);

/** Whether 0-LAT can be clicked. While a band runs the FFT vesk mode it cannot be turned on, but a
    switch that is already on can still be turned off. */
bool zeroLatencySwitchEnabled (bool zeroLatencyOn, bool fftModeActive) noexcept;

/** The footer's master block: gains, mix and its lock, clipper, auto gain, bypass, zero latency,
    linear phase and routing, and the latency readout. */
class MasterSection : public juce::Component, private juce::Timer
{
public:
    explicit MasterSection (VeskEQProcessor&);
    ~MasterSection() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Off, soft, hard, off again, through the clipper's two parameters. */
    void cycleClipMode();
    /** Stores the lock button's state as the editor's "mixLock". */
    void mixLockClicked();
    /** While Shift is held and the knob is being dragged, moves the other gain knob the opposite
        way so that input plus output gain stays what it was when the drag started. */
    void linkedGainDrag (juce::Slider& knob);

    /** Follows the processor: glows, 0-LAT availability, latency, readouts and the clipper button.
        The editor model's notifications call it; its timer runs only while a knob's glow moves. */
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    VeskEQProcessor& processor;

    juce::Slider outKnob, inKnob, mixKnob;
    juce::TextButton lockButton, autoGainButton { "AUTO GAIN" }, routingButton, bypassButton { "BYPASS" }, clipButton { "SOFT" },
        zeroLatButton { "0-LAT" }, linPhaseButton { "LIN PHASE" };
    juce::Label outLabel, inLabel, mixLabel, latencyLabel;

private:
    float parameterValue (const char* id) const;
    void setParameterValue (const char* id, float plainValue);

    // Declared after the controls they bind, so they go first.
    std::unique_ptr<juce::SliderParameterAttachment> outAttachment, inAttachment, mixAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> autoGainAttachment, routingAttachment, bypassAttachment, zeroLatAttachment,
        linPhaseAttachment;

    double dragStartIn = 0.0, dragStartOut = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterSection)
};
} // namespace vesk
