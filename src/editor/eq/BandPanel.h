#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "editor/look/ShapeIconButton.h"
#include "editor/eq/BandApply.h"
#include "editor/eq/BandKnobBinding.h"
#include "editor/eq/BandPanelRows.h"
#include "editor/eq/Selection.h"
#include "processor/BandSnapshot.h"

namespace vesk
{
class VeskEQProcessor;

/** The shape menu: the eleven shapes by name, item id = shape + 1, the shown shape ticked. */
juce::PopupMenu makeBandShapeMenu (int shownShape);

/** The vesk range menu of a vesk mode: the mode's range choices, item id = choice + 1, the band's
    choice ticked. A choice the mode has no item for has no tick. */
juce::PopupMenu makeVeskRangeMenu (int veskMode, int rangeChoice);

/** The floating editor of the selected bands, placed beside the primary band's node: title, shape,
    on and delete, the frequency, gain, Q and vesk knobs, the shape's own rows and the feedback row.
    Every edit goes to all selected bands. */
class BandPanel : public juce::Component, private SelectionModel::Listener
{
public:
    static constexpr int panelWidth = 164;

    /** Shows and edits the bands of the shared selection; without one, a selection of its own. */
    explicit BandPanel (VeskEQProcessor&, SelectionModel* sharedSelection = nullptr);
    ~BandPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Fired after the panel deleted the selected bands, and when a refresh finds the primary band
        no longer in use. */
    std::function<void()> onBandsDeleted;

    /** Makes a selection the current one, which every component showing it follows; the same one
        again shows its primary band again. */
    void setSelection (const Selection&);

    /** Re-reads the primary band into the controls without writing anything back; the content
        calls it when the editor model reports a change. */
    void refresh();

    /** The knob of "freq", "gain", "q", "time" or "fb"; null for anything else. */
    juce::Slider* getSliderFor (const juce::String& suffix);

    /** The on switch's click: every selected band follows the switch. */
    void toggleBandsOn();
    /** Returns every selected band to its defaults and frees its slot. */
    void deleteSelectedBands();

    // Menus. Showing one is a line around its builder; the results go to these handlers.
    void showShapeMenu();
    void showVeskRangeMenu();
    /** A shape menu result (0: dismissed). */
    void shapeMenuChosen (int itemId);
    /** A vesk range menu result (0: dismissed). */
    void veskRangeMenuChosen (int itemId);
    /** The shape button's wheel: one shape towards the first (-1) or the last (+1). */
    void shapeWheelStep (int step);
    /** Writes one band's shape by its menu item id, with the shape's side effects. */
    void setBandShape (int band, int itemId);
    /** Writes one band's shape after a wheel step. */
    void stepBandShape (int band, int shape);

    const Selection& getSelection() const noexcept { return selection; }
    int getExtraRows() const noexcept { return extraRows; }
    bool isFeedbackShown() const noexcept { return feedbackShown; }

    VeskEQProcessor& processor;

    juce::Label title, freqCaption, gainCaption, qCaption;
    juce::TextButton veskButton { "VESK" }, onButton { "ON" }, deleteButton { "x" };
    ShapeIconButton shapeButton;
    juce::Slider freqKnob, gainKnob, qKnob, timeKnob;
    juce::Label auxCaption1, auxCaption2;
    juce::Slider aux1Knob, aux2Knob;
    juce::Label feedbackCaption;
    juce::Slider feedbackKnob;

private:
    std::unique_ptr<SelectionModel> ownSelection;
    SelectionModel& selections;
    const Selection& selection;
    std::array<BandSnapshot, numBands> snapshots;
    bool refreshing = false;
    /** Every knob on the primary band's parameter, in the order of the knobs' wiring. */
    std::vector<std::unique_ptr<BandKnobBinding>> knobBindings;
    int veskMode = 0;
    int extraRows = 0;
    bool singleRowOnAux2 = false;
    int lastShape = -1;
    bool feedbackShown = false;

    /** The bands an edit of a suffix reaches: every selected band, but for the shape's own knobs
        only those of the primary band's shape, whose aux controls mean the same thing. */
    Selection bandsFor (const juce::String& suffix);
    void sliderValueChanged (const juce::String& suffix, BandKnobBinding&);
    void attachGestureCallbacks (juce::Slider&, const juce::String& suffix, size_t gestureSlot);
    void configureExtraRows (int shape);
    void applyHeight();
    void writeNormalised (int band, const char* suffix, float normalised);
    /** Shows the new selection: colours and title of its primary band, or of its count. */
    void selectionChanged() override;

    /** The bands each knob's open gesture was begun on, so the end reaches exactly those. */
    std::array<Selection, 7> gestureBands;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandPanel)
};
} // namespace vesk
