/*
 * Builds the footer panel where a modulation source is picked and set up, and handles its clicks
 * and drags. The five LFO tabs and three follower tabs select their source on click, and they
 * report drags to onSourceDrag through the section, which listens to their mouse events. The
 * constructor restores the last tab from the editor state, shows either the LFO controls (wave,
 * sync, feel, rate) or the follower controls (attack, release, mode, sidechain), and starts a 33
 * ms timer. Each control handler writes one field of the selected source through the processor.
 * Most of them return at once while `refreshing` is set, so the timer's read-back does not turn
 * into writes. Every change of selection goes through storeTab and then updateModeControls.
 */
#include "editor/modulation/GrandLFOSection.h"

#include "processor/EditorStateProperties.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/PanelGeometry.h"
#include "editor/look/StyleProperties.h"
#include "processor/VeskEQProcessor.h"

#include <algorithm>
#include <cmath>

namespace vesk
{
namespace
{
// Tab i of the LFO row sits at x 2 + 24 * i, so the five LFO tabs cover x 2..122 and the follower
// row starts 12 px later, at 134.
constexpr int tabWidth = 24, tabHeight = 17, tabY = 11;
constexpr int firstLfoTabX = 2, firstFollowerTabX = 134;
// Tab value 2 means LFO 2, and tab value 102 means follower 2.
constexpr int followerTabBase = 100; // "grandTab" values from here on name a follower
// Index 7 of lfoDivisionNames is "1/8".
constexpr int syncOnDivision = 7; // SYNC starts at "1/8"

// Left edge of LFO tab i; for example, i = 4 gives 2 + 96 = 98.
int lfoTabX (int i)
{
    return firstLfoTabX + tabWidth * i;
}

// Left edge of follower tab j; for example, j = 2 gives 134 + 48 = 182.
int followerTabX (int j)
{
    return firstFollowerTabX + tabWidth * j;
}

void pointingHand (juce::Component& c)
{
    c.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

/** The index of the button in the array that is this component, or -1. */
template <size_t N>
int indexOf (const std::array<juce::TextButton, N>& buttons, const juce::Component* component)
{
    // Matches by address, so a drag counts only when it started on the button itself.
    for (size_t i = 0; i < N; ++i)
        if (&buttons[i] == component)
            return (int) i;
    return -1;
}
} // namespace

GrandLFOSection::GrandLFOSection (VeskEQProcessor& p) : processor (p)
{
    // Shared set-up for both rows: the caption is index + 1, and segTab marks the tab's place in
    // its row (1 first, 3 last, 2 between), so five tabs get 1, 2, 2, 2, 3.
    const auto setUpTab = [this] (juce::TextButton& tab, int index, int count, juce::Colour colour, const juce::String& tooltip)
    {
        tab.setButtonText (juce::String (index + 1));
        pointingHand (tab);
        tab.setColour (juce::TextButton::buttonOnColourId, colour.withAlpha ((juce::uint8) 115));
        tab.getProperties().set (StyleProperties::segTab, index == 0 ? 1 : (index == count - 1 ? 3 : 2));
        tab.setTooltip (tooltip);
        // The section listens to each tab so that a drag begun on a tab reaches mouseDrag and
        // mouseUp; the destructor removes these listeners.
        tab.addMouseListener (this, false);
        addAndMakeVisible (tab);
    };
    for (int i = 0; i < (int) lfoTabs.size(); ++i)
    {
        setUpTab (lfoTabs[(size_t) i], i, (int) lfoTabs.size(), lfoColour (i),
                  "LFO " + juce::String (i + 1) + ": click to edit, drag to assign");
        lfoTabs[(size_t) i].onClick = [this, i] { selectLfoTab (i); };
    }
    for (int j = 0; j < (int) envelopeTabs.size(); ++j)
    {
        setUpTab (envelopeTabs[(size_t) j], j, (int) envelopeTabs.size(), envFollowerColour (j),
                  "Env follower " + juce::String (j + 1) + ": click to edit, drag to assign");
        envelopeTabs[(size_t) j].onClick = [this, j] { selectEnvelopeTab (j); };
    }

    // Attack runs from 1 ms to 1 s with 30 ms at mid-travel; release runs from 50 ms to 5 s with
    // 0.4 s at mid-travel.
    setupKnob (attackKnob, 0.001, 1.0, 0.03);
    setupKnob (releaseKnob, 0.05, 5.0, 0.4);
    attackKnob.getProperties().set (StyleProperties::centreLabel, "A");
    releaseKnob.getProperties().set (StyleProperties::centreLabel, "R");
    attackKnob.setTooltip ("Envelope attack");
    releaseKnob.setTooltip ("Envelope release");
    attackKnob.onValueChange = [this] { envelopeAttackChanged(); };
    releaseKnob.onValueChange = [this] { envelopeReleaseChanged(); };

    pointingHand (modeButton);
    modeButton.setTooltip ("Envelope mode: level follower / transient pops");
    modeButton.onClick = [this] { envelopeModeToggled(); };
    // Added hidden; updateModeControls shows it only in envelope mode.
    addChildComponent (modeButton);

    sidechainButton.setClickingTogglesState (true);
    pointingHand (sidechainButton);
    sidechainButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff35c46f).withAlpha (0.4f));
    sidechainButton.setTooltip ("Follow the SIDECHAIN input");
    sidechainButton.onClick = [this] { sidechainToggled(); };
    addChildComponent (sidechainButton);

    matrixButton.setTooltip ("Modulation matrix");
    syncButton.setTooltip ("Beat sync");

    // The lambdas read selectedLfo and selectedFollower when they are called, so the map always
    // follows the current selection.
    miniMap.getPhase = [this] { return processor.getGrandLfo (selectedLfo).phase.load(); };
    miniMap.getEnvLevel = [this] { return processor.getEnvFollower (selectedFollower).level.load(); };
    miniMap.getWaveValue = [this] (int i) { return getWavePreview (i); };
    miniMap.onClick = [this]
    {
        if (onEditCurve)
            onEditCurve (selectedLfo);
    };
    addAndMakeVisible (miniMap);

    dragChip.onDrag = [this] (juce::Point<int> at, bool isUp)
    {
        if (onSourceDrag)
            onSourceDrag (at, isUp);
    };
    dragChip.getColour = [this] { return currentSourceColour(); };
    // Pressing the chip fires onTabChanged without changing the tab.
    dragChip.onPress = [this]
    {
        if (onTabChanged)
            onTabChanged();
    };
    addAndMakeVisible (dragChip);

    // The ids are the wave's value + 1; the band LFO's choice list has no Custom, this one does.
    for (int w = 0; w < (int) std::size (LfoWave::names); ++w)
        waveCombo.addItem (LfoWave::names[w], w + 1);
    // With ids set to the wave value + 1, waveChanged and the timer convert between id and wave by
    // subtracting or adding 1.
    waveCombo.addItem ("Custom", LfoWave::custom + 1);
    pointingHand (waveCombo);
    waveCombo.onChange = [this] { waveChanged(); };
    addChildComponent (waveCombo);

    syncButton.setClickingTogglesState (true);
    pointingHand (syncButton);
    syncButton.setColour (juce::TextButton::buttonOnColourId, SkinPalette::accentAlt.withAlpha ((juce::uint8) 82));
    syncButton.onClick = [this] { syncToggled(); };
    addChildComponent (syncButton);

    pointingHand (tripButton);
    tripButton.setTooltip ("Triplet / dotted feel for the synced rate");
    tripButton.onClick = [this] { feelCycled(); };
    addChildComponent (tripButton);

    rateKnob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    rateKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The knob starts with the free-rate range; the timer switches it to the sync range once the
    // record shows a sync value.
    setRateKnobRange (false);
    // Alt-double-click returns the knob to 0.25, which in the free range is 0.25 Hz.
    rateKnob.setDoubleClickReturnValue (true, 0.25, juce::ModifierKeys::altModifier);
    pointingHand (rateKnob);
    rateKnob.setColour (juce::Slider::rotarySliderFillColourId, SkinPalette::accentAlt);
    rateKnob.onValueChange = [this] { rateChanged(); };
    addChildComponent (rateKnob);

    pointingHand (miniMap);
    pointingHand (matrixButton);
    matrixButton.onClick = [this]
    {
        if (onOpenMatrix)
            onOpenMatrix();
    };
    addAndMakeVisible (matrixButton);

    // A state block may hold anything here; out of range picks the nearest tab.
    const double stored = EditorStateProperties::read (processor, EditorStateProperties::grandTab, 0);
    // NaN or infinity reads 0, and clamping before the cast keeps a huge value from overflowing
    // int. For example, 250 picks follower min(150, 2) = 2, and -5 clamps to LFO 0.
    const int tab = std::isfinite (stored) ? (int) std::clamp (stored, -1.0e6, 1.0e6) : 0;
    if (tab >= followerTabBase)
    {
        envelopeMode = true;
        selectedFollower = std::min (tab - followerTabBase, (int) envelopeTabs.size() - 1);
    }
    else
    {
        envelopeMode = false;
        selectedLfo = std::clamp (tab, 0, (int) lfoTabs.size() - 1);
    }

    // Sets visibility before the first paint; the timer then refreshes about 30 times a second.
    updateModeControls();
    startTimer (33);
}

GrandLFOSection::~GrandLFOSection()
{
    // Stops the timer before the members it reads are destroyed.
    stopTimer();
    for (auto& tab : lfoTabs)
        tab.removeMouseListener (this);
    for (auto& tab : envelopeTabs)
        tab.removeMouseListener (this);
}

void GrandLFOSection::setupKnob (juce::Slider& knob, double minimum, double maximum, double middle)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRange (minimum, maximum, 0.0);
    knob.setSkewFactorFromMidPoint (middle);
    pointingHand (knob);
    knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xff35c46f));
    addAndMakeVisible (knob);
}

// Records which range is set, so the timer changes the range only when the record's sync state
// flips.
void GrandLFOSection::setRateKnobRange (bool synced)
{
    rateKnobSynced = synced;
    if (synced)
    {
        // Knob position k is sync k + 1: "8/1" at the left end to "1/128" at the right.
        rateKnob.setRange (0.0, (double) lfoDivisionNames.size() - 2.0, 1.0);
        rateKnob.setSkewFactor (1.0);
    }
    else
    {
        // Free rate is 0.02 to 20 Hz, with 1 Hz at mid-travel.
        rateKnob.setRange (0.02, 20.0, 0.0);
        rateKnob.setSkewFactorFromMidPoint (1.0);
    }
}

juce::Colour GrandLFOSection::currentSourceColour() const
{
    return envelopeMode ? envFollowerColour (selectedFollower) : lfoColour (selectedLfo);
}

//==============================================================================
void GrandLFOSection::resized()
{
    // Tabs are placed from the constants above; every other control takes its rectangle from the
    // shared panel geometry.
    for (int i = 0; i < (int) lfoTabs.size(); ++i)
        lfoTabs[(size_t) i].setBounds (lfoTabX (i), tabY, tabWidth, tabHeight);
    for (int j = 0; j < (int) envelopeTabs.size(); ++j)
        envelopeTabs[(size_t) j].setBounds (followerTabX (j), tabY, tabWidth, tabHeight);
    namespace G = geometry::modulation;
    miniMap.setBounds (G::miniMap);
    waveCombo.setBounds (G::waveCombo);
    syncButton.setBounds (G::syncButton);
    tripButton.setBounds (G::tripButton);
    rateKnob.setBounds (G::rateKnob);
    dragChip.setBounds (G::dragChip);
    matrixButton.setBounds (G::matrixButton);
    attackKnob.setBounds (G::attackKnob);
    releaseKnob.setBounds (G::releaseKnob);
    modeButton.setBounds (G::modeButton);
    sidechainButton.setBounds (G::sidechainButton);

    // The first paint shows the underline in place instead of sliding in from the left.
    if (underlineX <= 0.01f)
        underlineX = selectedTabX();
}

float GrandLFOSection::selectedTabX() const
{
    return (float) (envelopeMode ? followerTabX (selectedFollower) : lfoTabX (selectedLfo));
}

//==============================================================================
void GrandLFOSection::selectLfoTab (int lfo)
{
    // The selection is set first because storeTab and updateModeControls both read it; the
    // underline then slides to the new tab on the timer.
    selectedLfo = std::clamp (lfo, 0, (int) lfoTabs.size() - 1);
    envelopeMode = false;
    storeTab();
    updateModeControls();
    repaint();
}

void GrandLFOSection::selectEnvelopeTab (int follower)
{
    // Clamped the same way as an LFO, so an index outside 0..2 picks the nearest follower.
    selectedFollower = std::clamp (follower, 0, (int) envelopeTabs.size() - 1);
    envelopeMode = true;
    storeTab();
    updateModeControls();
    repaint();
}

void GrandLFOSection::storeTab()
{
    // Follower 1 is stored as 101, and LFO 3 as 3.
    EditorStateProperties::write (processor, EditorStateProperties::grandTab,
                                  envelopeMode ? followerTabBase + selectedFollower : selectedLfo);
    if (onTabChanged)
        onTabChanged();
}

void GrandLFOSection::updateModeControls()
{
    // The LFO and envelope control sets are exact opposites; the mini map, drag chip, matrix
    // button and tabs stay visible in both modes.
    for (auto* c : std::initializer_list<juce::Component*> { &waveCombo, &syncButton, &tripButton, &rateKnob })
        c->setVisible (! envelopeMode);
    for (auto* c : std::initializer_list<juce::Component*> { &attackKnob, &releaseKnob, &modeButton, &sidechainButton })
        c->setVisible (envelopeMode);
    miniMap.showSource (envelopeMode, selectedFollower);
    miniMap.setMouseCursor (envelopeMode ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    miniMap.repaint();
    dragChip.repaint();
}

// Builds the value from the wave's formula rather than the processor's output. For i = 16, b is
// 0.25: triangle gives 0.5 + 0.5 * (1 - 4 * 0.25) = 0.5, and sine gives 1.0. Custom reads the
// processor's table, with the index clamped into it. Any wave value not listed draws as a sine.
float GrandLFOSection::getWavePreview (int i) const
{
    const auto& lfo = processor.getGrandLfo (selectedLfo);
    // i / 64 rather than i / 63: the preview shows the cycle up to, not including, its restart.
    const double b = (double) i / 64.0;
    switch (lfo.wave.load())
    {
        case LfoWave::triangle: return (float) (0.5 + 0.5 * (1.0 - 4.0 * std::abs (b - 0.5)));
        case LfoWave::sawUp: return (float) b;
        case LfoWave::sawDown: return (float) (1.0 - b);
        case LfoWave::square: return b < 0.5 ? 1.0f : 0.0f;
        case LfoWave::custom: return lfo.table[(size_t) std::clamp (i, 0, (int) lfo.table.size() - 1)].load();
        default: return (float) (0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * b));
    }
}

//==============================================================================
void GrandLFOSection::waveChanged()
{
    // With no selection the id is 0, which gives -1 and clamps to wave 0; ids above Custom clamp
    // to Custom.
    if (! refreshing)
        processor.setLfoWave (selectedLfo, std::clamp (waveCombo.getSelectedId() - 1, 0, (int) LfoWave::custom));
}

void GrandLFOSection::syncToggled()
{
    // Turning SYNC on always starts at 1/8, and turning it off writes 0, the free rate; the last
    // division is not kept.
    if (! refreshing)
        processor.setLfoSync (selectedLfo, syncButton.getToggleState() ? syncOnDivision : 0);
}

void GrandLFOSection::feelCycled()
{
    // Feel cycles 0, 1, 2, 0; the timer captions 2 as "DOT" and the others as "TRIP".
    if (! refreshing)
        processor.setLfoSyncFeel (selectedLfo, (processor.getGrandLfo (selectedLfo).feel.load() + 1) % 3);
}

void GrandLFOSection::rateChanged()
{
    if (refreshing)
        return;
    if (rateKnobSynced)
        processor.setLfoSync (selectedLfo, std::clamp ((int) rateKnob.getValue() + 1, 0, (int) lfoDivisionNames.size() - 1));
    else
        processor.setLfoRate (selectedLfo, (float) rateKnob.getValue());
}

void GrandLFOSection::envelopeAttackChanged()
{
    if (! refreshing)
        processor.setEnvAttack (selectedFollower, (float) attackKnob.getValue());
}

void GrandLFOSection::envelopeReleaseChanged()
{
    if (! refreshing)
        processor.setEnvRelease (selectedFollower, (float) releaseKnob.getValue());
}

void GrandLFOSection::envelopeModeToggled()
{
    // A click, never a refresh, reaches this: the refresh only sets the button's text.
    processor.setEnvMode (selectedFollower, processor.getEnvFollower (selectedFollower).mode.load() == 0 ? 1 : 0);
}

void GrandLFOSection::sidechainToggled()
{
    if (! refreshing)
        processor.setEnvSidechain (selectedFollower, sidechainButton.getToggleState());
}

//==============================================================================
void GrandLFOSection::mouseDrag (const juce::MouseEvent& e)
{
    if (draggedLfoTab < 0 && draggedFollowerTab < 0)
    {
        if (e.getDistanceFromDragStart() <= SourceDragGate::threshold)
            return;
        draggedLfoTab = indexOf (lfoTabs, e.originalComponent);
        draggedFollowerTab = indexOf (envelopeTabs, e.originalComponent);
        if (draggedLfoTab < 0 && draggedFollowerTab < 0)
            return;
    }
    if (onSourceDrag)
        onSourceDrag (e.getScreenPosition(), false);
}

// Only a drag that passed the gate in mouseDrag gets here. The final position is reported with
// isUp set, and then both indexes reset so that the next drag starts fresh.
void GrandLFOSection::mouseUp (const juce::MouseEvent& e)
{
    if (draggedLfoTab < 0 && draggedFollowerTab < 0)
        return;
    if (onSourceDrag)
        onSourceDrag (e.getScreenPosition(), true);

    // The drag also selects the source it assigned.
    envelopeMode = draggedFollowerTab >= 0;
    if (envelopeMode)
        selectedFollower = draggedFollowerTab;
    else
        selectedLfo = draggedLfoTab;
    draggedLfoTab = -1;
    draggedFollowerTab = -1;
    storeTab();
    updateModeControls();
    repaint();
}
} // namespace vesk
