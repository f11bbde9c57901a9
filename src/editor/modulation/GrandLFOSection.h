#pragma once

#include "editor/look/ScrollCombo.h"

#include "editor/modulation/SourceDragGate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <tuple>
#include <functional>

namespace vesk
{
class VeskEQProcessor;

/** The fixed colour of an envelope follower, the same in every skin; indices past 1 share the
    darkest. What lfoColour is to the LFOs. */
juce::Colour envFollowerColour (int index);

/** The captions of an LFO's sync values 0..11: nothing for the free rate, then "8/1" to "1/128". */
inline constexpr std::array<const char*, 12> lfoDivisionNames { "",    "8/1", "4/1",  "2/1",  "1/1",  "1/2",
                                                                "1/4", "1/8", "1/16", "1/32", "1/64", "1/128" };

/** What the section shows under the rate knob: the free rate with two decimals in Hz, else the
    sync division. */
juce::String lfoRateText (float rateHz, int sync);

/** An envelope attack: one decimal of milliseconds below 0.1 s ("99.9 ms"), else two decimals of
    seconds ("0.10 s"). */
juce::String envelopeAttackText (float seconds);

/** An envelope release: milliseconds in general format below 0.1 s ("50 ms", "73.4567 ms"), else
    two decimals of seconds. */
juce::String envelopeReleaseText (float seconds);

/** How much the drag chip is scaled popAge seconds after a press: a damped wobble that starts at
    1, overshoots to about 1.25 and settles; 1 from 0.7 s on. */
float dragChipScale (float popAge);

/** The footer panel in which a modulation source is picked and set up: five LFO tabs, three
    envelope-follower tabs, the selected source's controls, the mini map, the drag chip and the
    MATRIX button. It keeps no modulation settings of its own: every control writes the
    processor's records through its setters, and the timer reads them back. */
class GrandLFOSection : public juce::Component, private juce::Timer
{
public:
    /** The selected source's preview: one cycle of the LFO's wave with its playhead, or the
        follower's level as a bar. A click in LFO mode opens the curve editor. */
    class MiniMap : public juce::Component
    {
    public:
        MiniMap();
        void paint (juce::Graphics&) override;
        void mouseUp (const juce::MouseEvent&) override;

        /** Preview value 0..1 of sample i, i = 0..63. */
        std::function<float (int)> getWaveValue;
        /** Playhead position 0..1. */
        std::function<double()> getPhase;
        std::function<void()> onClick;
        bool envMode = false;
        /** Follower level 0..1. */
        std::function<float()> getEnvLevel;
        int envIndex = 0;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniMap)
    };

    /** The round chip that is dragged onto a knob to assign the current source; it pops when
        pressed. */
    class DragChip : public juce::Component, private juce::Timer
    {
    public:
        DragChip();
        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        /** One 16 ms step of the pop animation. */
        void timerCallback() override;

        /** The pointer's screen position while dragging (isUp false), and once more on release. */
        std::function<void (juce::Point<int>, bool isUp)> onDrag;
        SourceDragGate gate;
        /** The chip's colour; the second accent when not set. */
        std::function<juce::Colour()> getColour;
        /** Fired on press. */
        std::function<void()> onClick;
        /** Seconds since the last press; starts long past, so nothing pops before the first. */
        float popAge = 10.0f;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragChip)
    };

    explicit GrandLFOSection (VeskEQProcessor&);
    ~GrandLFOSection() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Heard from the tabs as their mouse listener, and from the section itself. */
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    /** Reads the selected sources' records back into the controls and moves the mini map's
        playhead. The editor model's notifications call it too; its timer runs while the section is
        on screen (the playhead moves with time) and stops when it is not. */
    void timerCallback() override;

    void selectLfoTab (int lfo);
    void selectEnvelopeTab (int follower);
    /** Stores the selected tab as "grandTab" (the LFO, or 100 + the follower), then fires onTabChanged. */
    void storeTab();
    void updateModeControls();
    /** Preview value 0..1 of sample i (0..63) of the selected LFO's wave. */
    float getWavePreview (int i) const;

    // Control handlers: each writes one field of the selected source through the processor.
    void waveChanged();
    void syncToggled();
    void feelCycled();
    void rateChanged();
    void envelopeAttackChanged();
    void envelopeReleaseChanged();
    void envelopeModeToggled();
    void sidechainToggled();

    /** The source the section edits: 9 + the follower in envelope mode, else the LFO. */
    int currentSource() const noexcept { return envelopeMode ? 9 + selectedFollower : selectedLfo; }
    /** The colour of that source. */
    juce::Colour currentSourceColour() const;

    std::function<void()> onTabChanged;
    std::function<void (int lfo)> onEditCurve;
    std::function<void (juce::Point<int>, bool isUp)> onSourceDrag;

    VeskEQProcessor& processor;
    int selectedLfo = 0;
    std::array<juce::TextButton, 5> lfoTabs;
    std::array<juce::TextButton, 3> envelopeTabs;
    bool envelopeMode = false;
    int selectedFollower = 0;
    int draggedFollowerTab = -1;
    juce::Slider attackKnob, releaseKnob;
    juce::TextButton modeButton, sidechainButton { "SC" };
    float underlineX = 0.0f;
    int draggedLfoTab = -1;
    MiniMap miniMap;
    DragChip dragChip;
    ScrollCombo waveCombo;
    juce::TextButton syncButton { "SYNC" }, tripButton { "TRIP" }, matrixButton { "MATRIX" };
    juce::Slider rateKnob;
    bool refreshing = false;
    bool rateKnobSynced = false;
    std::function<void()> onOpenMatrix;

private:
    void setupKnob (juce::Slider& knob, double minimum, double maximum, double middle);
    void setRateKnobRange (bool synced);
    float selectedTabX() const;
    void paintValueText (juce::Graphics&);
    /** The value texts the section paints under its knobs: the rate, or attack and release. */
    juce::StringArray valueTexts() const;

    /** What the section's own paint shows; it repaints when this changes (its controls repaint
        themselves), so an idle footer costs nothing. */
    struct Look
    {
        float underlineX = -1.0f;
        int source = -1;
        juce::StringArray values;
        bool operator== (const Look&) const = default;
    };
    Look paintedLook;
    /** What the mini map showed when last painted: the playhead's pixel or the follower's level,
        and the mode and source it was for. */
    std::tuple<bool, int, int> paintedMiniMap { false, -1, -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrandLFOSection)
};
} // namespace vesk
