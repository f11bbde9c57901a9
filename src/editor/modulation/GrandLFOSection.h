#pragma once

#include "editor/look/ScrollCombo.h"

#include "editor/modulation/SourceDragChip.h"
#include "editor/modulation/SourceMiniMap.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <tuple>
#include <functional>

namespace vesk
{
class VeskEQProcessor;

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

/** The footer panel in which a modulation source is picked and set up: five LFO tabs, three
    envelope-follower tabs, the selected source's controls, the mini map, the drag chip and the
    MATRIX button. It keeps no modulation settings of its own: every control writes the
    processor's records through its setters, and the timer reads them back. */
class GrandLFOSection : public juce::Component, private juce::Timer
{
public:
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
    SourceMiniMap miniMap;
    SourceDragChip dragChip;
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
