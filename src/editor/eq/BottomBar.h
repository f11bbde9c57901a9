#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

#include "editor/look/ScrollCombo.h"
#include "editor/eq/Selection.h"
#include "processor/BandSnapshot.h"
#include "processor/ParameterLayout.h"

namespace vesk
{
class VeskEQProcessor;

/** The strip along the display's bottom edge that edits the selected bands' type, vesk range and
    mode, engine, feedback and switches, with readouts under the content's four band knobs.

    It follows the primary band when told of a change, without ever writing: a refresh only shows.
    Combos catch up only once the user has left them alone (the edit guard and
    ScrollCombo::isSettled), and a knob held with the mouse is not moved under the pointer. */
class BottomBar : public juce::Component, private SelectionModel::Listener
{
public:
    /** Shows and edits the bands of the shared selection; without one, a selection of its own. */
    explicit BottomBar (VeskEQProcessor&, SelectionModel* sharedSelection = nullptr);
    ~BottomBar() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Follows the primary band and repaints the readouts that changed; the content calls it when
        the editor model reports a change. */
    void followBands();

    /** Makes a selection the current one, which every component showing it follows; the same one
        again shows its primary band again. */
    void setSelection (const Selection&);
    /** Re-reads the primary band into the controls. */
    void refresh();

    /** The bar's knob for a band parameter suffix ("aux1", "aux2", "fb"), or null. */
    juce::Slider* getSliderFor (const juce::String& suffix);

    /** Writes one value to every selected band, or only to those of the primary band's shape. */
    void applyToSelectedBands (const juce::String& suffix, float value, bool onlyPrimaryShape);

    // Edit handlers; each does nothing while a refresh runs.
    void shapeChanged();
    void rangeChanged();
    void veskModeChanged();
    void commitCustomRange();
    void toggleEngine();
    void onClicked();
    void parallelClicked();
    void feedbackChanged();
    void auxChanged (int which);
    /** The answer to "Switch to FIR?": 1 switches the selected bands to FIR, anything else nothing. */
    void firSwitchAnswered (int result);
    /** Whether the primary band moves by itself: its LFO, host automation, or a modulation
        assignment on its frequency or time. */
    bool isPrimaryBandMoving() const;

    VeskEQProcessor& processor;

private:
    std::unique_ptr<SelectionModel> ownSelection;
    SelectionModel& selections;

public:
    const Selection& selection;
    std::array<BandSnapshot, numBands> snapshots {};
    bool refreshing = false;
    juce::Label title, shapeName, aux1Readout, aux2Readout, status;
    juce::Label typeCaption, rangeCaption, modeCaption, engineCaption;
    ScrollCombo typeCombo, rangeCombo, modeCombo;
    int rangeListMode = -1;
    juce::TextButton parallelButton { "PAR" }, onButton { "ON" };
    juce::Slider feedbackKnob;
    juce::Label feedbackReadout, feedbackCaption;
    juce::TextButton engineButton { "FIR" };
    juce::TextEditor customRangeField;
    juce::Slider aux1Knob, aux2Knob;
    int auxSeparatorX = -1;
    juce::uint32 editGuardUntil = 0;

private:
    /** What the readouts under the knobs were last painted from. */
    struct ShownReadouts
    {
        int band = -1, veskMode = 0;
        float freq = 0.0f, gain = 0.0f, q = 0.0f, time = 0.0f;
        bool operator== (const ShownReadouts&) const = default;
    };
    ShownReadouts shownReadouts;

    void selectionChanged() override;
    void writeToSelectedBands (int band, const juce::String& suffix, float value, bool onlyPrimaryShape, int primaryShape);
    void setUpControls();
    bool mayResyncCombos();
    void refreshCombos (const BandSnapshot&, bool resync);
    void refreshFeedbackAndEngine (const BandSnapshot&, juce::Colour bandColour);
    void refreshCustomRange (const BandSnapshot&);
    void refreshAux (const BandSnapshot&, juce::Colour bandColour);
    void paintReadouts (juce::Graphics&, const BandSnapshot&);
    const BandSnapshot* primarySnapshot() const;
    /** Opens a change gesture on the selected bands a knob drag writes; closes them at its end. */
    void attachDragGestures (juce::Slider& knob, const juce::String& suffix, bool onlyPrimaryShape);

    // True from a keystroke in the custom range field until it commits: a click in and out of
    // the field must not write back what it shows.
    bool customRangeTyped = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBar)
};
} // namespace vesk
