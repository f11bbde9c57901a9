/*
 * Builds the docked bar that edits a selection's primary band: a title, combos for band type, vesk
 * mode and vesk range, on, parallel and engine buttons, a feedback knob, a custom range field and
 * the shape's aux knobs, with freq, gain, vesk and Q readouts painted in. It listens to a
 * selection model, either shared or its own, and each selection change recolours the controls and
 * refreshes them. refresh reads every band snapshot from the processor and pushes the primary
 * band's values into the controls without notifications, while holding refreshing true, then lays
 * out again. followBands refreshes and repaints the readout strip only when those readouts change.
 */
#include "editor/eq/BottomBar.h"

#include "editor/look/PointerGlow.h"
#include "editor/look/LookHelpers.h"
#include "editor/look/PanelGeometry.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/UiFont.h"
#include "editor/eq/BottomBarText.h"
#include "editor/eq/TableRange.h"
#include "processor/ValueText.h"
#include "processor/VeskEQProcessor.h"

namespace vesk
{
namespace
{
// Labels neither take clicks nor pass them to children, so clicks on them go to what lies beneath.
void setUpLabel (juce::Label& label, const juce::Font& font, juce::Colour colour, juce::Justification justification)
{
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
    label.setInterceptsMouseClicks (false, false);
}

// The combo's clock reads the processor's milliseconds. It captures by reference, so the processor
// must outlive the combo.
void setUpCombo (ScrollCombo& combo, const juce::String& tooltip, VeskEQProcessor& processor)
{
    combo.setJustificationType (juce::Justification::centredLeft);
    combo.setTooltip (tooltip);
    combo.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    combo.setClock ([&processor] { return (juce::uint32) processor.nowMs(); });
}

// Range, step and the alt-double-click default all come from bandRange for the parameter slot, so
// the knob matches the band parameter.
void setUpRotary (juce::Slider& knob, juce::Slider::SliderStyle style, int slot)
{
    knob.setSliderStyle (style);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    const auto range = bandRange (slot);
    knob.setRange (range.start, range.end, range.interval);
    knob.setDoubleClickReturnValue (true, range.defaultValue, juce::ModifierKeys::altModifier);
    knob.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

/** A global parameter's current value as the processor holds it; 0 when there is none. */
float rawGlobal (VeskEQProcessor& processor, const char* id)
{
    // The value is null when the id names no parameter, and the function then returns 0.
    const auto* value = processor.parameters.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

juce::Colour bandColourOf (int band)
{
    // The colours repeat every five bands, so band 7 shares band 2's colour.
    return SkinPalette::bandColours[band % 5];
}

/** The readouts under the band knobs: caption and value centred on a knob of size s at x. */
struct ReadoutSpot
{
    const char* caption;
    int x, s;
};
// x is the knob's left edge. Caption and value are centred on x + s / 2, and each knob is centred
// at height 50.
constexpr ReadoutSpot readoutSpots[] = { { "FREQ", 200, 34 }, { "GAIN", 248, 52 }, { "VESK", 314, 52 }, { "Q", 380, 34 } };
} // namespace

// ownSelection is created only when no shared model is given, and selections binds to whichever
// model exists. This needs ownSelection to be initialised before selections. selection refers to
// the model's current selection, so it always shows the latest set.
BottomBar::BottomBar (VeskEQProcessor& p, SelectionModel* sharedSelection)
    : processor (p), ownSelection (sharedSelection == nullptr ? std::make_unique<SelectionModel>() : nullptr),
      selections (sharedSelection != nullptr ? *sharedSelection : *ownSelection), selection (selections.get())
{
    selections.addListener (this);
    setUpControls();
    setSize (600, 96);
}

BottomBar::~BottomBar()
{
    // Removing the listener keeps a shared model that outlives the bar from calling into it.
    selections.removeListener (this);
}

void BottomBar::setUpControls()
{
    // "20 BANDS" fits the room up to the type combo at this size and without side borders.
    setUpLabel (title, makeUiBoldFont (15.0f), SkinPalette::text, juce::Justification::centredLeft);
    title.setBorderSize ({ 1, 0, 1, 0 });
    setUpLabel (shapeName, makeUiBoldFont (15.0f), SkinPalette::textHint, juce::Justification::centredLeft);
    for (auto* l : { &aux1Readout, &aux2Readout })
    {
        // "WANDER 4.0 oct" fits the room under its knob only at this size.
        setUpLabel (*l, makeUiFont (10.0f), SkinPalette::textDim, juce::Justification::centred);
        l->setBorderSize ({ 1, 0, 1, 0 });
    }
    // The longest warnings (FFT mode) take two lines of the corner left of the band knobs.
    setUpLabel (status, makeUiFont (11.5f), SkinPalette::accentWarm, juce::Justification::centredLeft);
    status.setBorderSize ({ 1, 0, 1, 0 });
    typeCaption.setText ("BAND TYPE", juce::dontSendNotification);
    rangeCaption.setText ("VESK RANGE", juce::dontSendNotification);
    modeCaption.setText ("VESK MODE", juce::dontSendNotification);
    engineCaption.setText ("FIR/SMOOTH", juce::dontSendNotification);
    for (auto* l : { &typeCaption, &rangeCaption, &modeCaption, &engineCaption })
        setUpLabel (*l, makeUiFont (11.0f), SkinPalette::textDim, juce::Justification::centredLeft);
    for (auto* l :
         { &title, &shapeName, &aux1Readout, &aux2Readout, &status, &typeCaption, &rangeCaption, &modeCaption, &engineCaption })
        addAndMakeVisible (*l);

    for (int i = 0; i < (int) std::size (BandShape::names); ++i)
        typeCombo.addItem (BandShape::names[i], i + 1);
    // Starts with the Time mode's range list. refreshCombos rebuilds the list whenever the primary
    // band's mode differs from rangeListMode.
    for (const auto& item : veskRangeItems (VeskMode::time))
        rangeCombo.addItem (item.text, item.id);
    // The mode combo has four ids, each mapped to a mode through veskModeForComboId. refreshCombos
    // maps back with veskModeComboId.
    for (int id = 1; id <= 4; ++id)
        modeCombo.addItem (VeskMode::names[veskModeForComboId (id)], id);
    setUpCombo (typeCombo, "Band type", processor);
    setUpCombo (rangeCombo, "Vesk range", processor);
    setUpCombo (modeCombo, "Vesk mode", processor);
    typeCombo.onChange = [this] { shapeChanged(); };
    rangeCombo.onChange = [this] { rangeChanged(); };
    modeCombo.onChange = [this] { veskModeChanged(); };
    for (auto* c : { &typeCombo, &rangeCombo, &modeCombo })
        addAndMakeVisible (*c);

    onButton.setClickingTogglesState (true);
    onButton.setColour (juce::TextButton::buttonOnColourId, SkinPalette::accent.withAlpha (0.4f));
    onButton.setTooltip ("Band on / off");
    onButton.onClick = [this] { onClicked(); };
    parallelButton.setButtonText ("Parallel");
    parallelButton.setClickingTogglesState (true);
    parallelButton.setColour (juce::TextButton::buttonOnColourId, SkinPalette::accentAlt.withAlpha (0.55f));
    parallelButton.setTooltip ("50/50 parallel vesk");
    parallelButton.onClick = [this] { parallelClicked(); };
    engineButton.setColour (juce::TextButton::buttonOnColourId, SkinPalette::accent.withAlpha (0.55f));
    engineButton.onClick = [this] { toggleEngine(); };
    for (auto* b : { &onButton, &parallelButton, &engineButton })
    {
        b->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*b);
    }

    setUpRotary (feedbackKnob, juce::Slider::RotaryVerticalDrag, BandParameterIds::fb);
    feedbackKnob.setTooltip ("Vesk feedback: repeats at the vesk spacing");
    feedbackKnob.onValueChange = [this] { feedbackChanged(); };
    attachDragGestures (feedbackKnob, "fb", false);
    setUpLabel (feedbackReadout, makeUiFont (12.0f), SkinPalette::textHint, juce::Justification::centred);
    feedbackCaption.setText ("FDBK", juce::dontSendNotification);
    setUpLabel (feedbackCaption, makeUiFont (11.0f), SkinPalette::textDim, juce::Justification::centred);
    for (juce::Component* c : { static_cast<juce::Component*> (&feedbackKnob), static_cast<juce::Component*> (&feedbackReadout),
                                static_cast<juce::Component*> (&feedbackCaption) })
        addAndMakeVisible (*c);

    // Accepts at most seven characters of digits and points. Typing marks the text as the user's,
    // and Return or focus loss commits it.
    customRangeField.setInputRestrictions (7, "0123456789.");
    customRangeField.setFont (makeUiFont (15.0f));
    customRangeField.setJustification (juce::Justification::centredLeft);
    customRangeField.onTextChange = [this] { customRangeTyped = true; };
    customRangeField.onReturnKey = [this]
    {
        commitCustomRange();
        customRangeField.giveAwayKeyboardFocus();
    };
    customRangeField.onFocusLost = [this] { commitCustomRange(); };
    // Added hidden; refreshCustomRange shows it only for a custom range.
    addChildComponent (customRangeField);

    setUpRotary (aux1Knob, juce::Slider::RotaryHorizontalVerticalDrag, BandParameterIds::aux1);
    setUpRotary (aux2Knob, juce::Slider::RotaryHorizontalVerticalDrag, BandParameterIds::aux2);
    aux1Knob.onValueChange = [this] { auxChanged (1); };
    aux2Knob.onValueChange = [this] { auxChanged (2); };
    attachDragGestures (aux1Knob, "aux1", true);
    attachDragGestures (aux2Knob, "aux2", true);
    // The aux knobs stay hidden until refreshAux finds text for them.
    addChildComponent (aux1Knob);
    addChildComponent (aux2Knob);
}

//==============================================================================
void BottomBar::resized()
{
    title.setBounds (geometry::bottomBar::title);
    onButton.setBounds (geometry::bottomBar::onButton);
    typeCaption.setBounds (geometry::bottomBar::typeCaption);
    typeCombo.setBounds (geometry::bottomBar::typeCombo);
    modeCaption.setBounds (geometry::bottomBar::modeCaption);
    modeCombo.setBounds (geometry::bottomBar::modeCombo);
    rangeCaption.setBounds (geometry::bottomBar::rangeCaption);
    rangeCombo.setBounds (geometry::bottomBar::rangeCombo);
    feedbackCaption.setBounds (geometry::bottomBar::feedbackCaption);
    feedbackKnob.setBounds (geometry::bottomBar::feedbackKnob);
    feedbackReadout.setBounds (geometry::bottomBar::feedbackReadout);
    customRangeField.setBounds (geometry::bottomBar::customRangeField);
    engineCaption.setBounds (geometry::bottomBar::engineCaption);
    engineButton.setBounds (geometry::bottomBar::engineButton);
    parallelButton.setBounds (geometry::bottomBar::parallelButton);
    status.setBounds (geometry::bottomBar::status);
    shapeName.setBounds (geometry::bottomBar::shapeName);
    aux1Knob.setBounds (geometry::bottomBar::aux1Knob);
    aux1Readout.setBounds (geometry::bottomBar::aux1Readout);
    aux2Knob.setBounds (geometry::bottomBar::aux2Knob);
    aux2Readout.setBounds (geometry::bottomBar::aux2Readout);
    // The separator between the band knobs and the shape section is drawn only while aux1 shows.
    // -1 turns it off in paint.
    auxSeparatorX = aux1Knob.isVisible() ? 704 : -1;
}

void BottomBar::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // The frame is always drawn. The stripe, separator, warning and readouts need a valid primary
    // band.
    look::drawFloatingPanelFrame (g, w, h, 235, 230, 7.5f);

    const int p = selection.primary;
    if (p < 0 || p >= numBands)
        return;
    // A stripe in the band's colour runs down the left edge, inset 7.5 px top and bottom.
    g.setColour (bandColourOf (p).withAlpha ((juce::uint8) 204));
    g.fillRoundedRectangle (0.0f, 7.5f, 4.5f, h - 15.0f, 2.2f);

    if (auxSeparatorX > 0 && shapeName.isVisible())
    {
        g.setColour (SkinPalette::panelBorder);
        g.fillRect ((float) auxSeparatorX, 12.0f, 1.0f, h - 24.0f);
    }

    const auto& s = snapshots[(size_t) p];
    // For Runaway Res, a 12 x 11 px warning triangle with "!" sits just right of the aux2 knob.
    if (aux2Knob.isVisible() && s.shape == BandShape::runawayRes)
    {
        const int kx = aux2Knob.getRight() + 3, ky = aux2Knob.getY() + 2;
        juce::Path warning;
        warning.addTriangle ((float) kx + 6.0f, (float) ky, (float) kx, (float) ky + 11.0f, (float) kx + 12.0f,
                             (float) ky + 11.0f);
        g.setColour (SkinPalette::accentWarm);
        g.fillPath (warning);
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 217));
        g.setFont (makeUiBoldFont (9.0f));
        g.drawText ("!", kx, ky + 1, 12, 11, juce::Justification::centred);
    }

    // An unused band shows no readouts, only the frame and stripe.
    if (s.used)
        paintReadouts (g, s);
}

void BottomBar::paintReadouts (juce::Graphics& g, const BandSnapshot& s)
{
    const auto values = barReadoutValues (s);
    for (size_t i = 0; i < std::size (readoutSpots); ++i)
    {
        const auto& spot = readoutSpots[i];
        // L is the knob's top. For GAIN, s = 52, so L = 24: the caption sits at y 10 and the value
        // at y 78, centred on x 274.
        const int L = 50 - spot.s / 2;
        g.setFont (makeUiFont (11.0f));
        g.setColour (SkinPalette::textDim);
        g.drawText (spot.caption, spot.x - 14, L - 14, spot.s + 28, 12, juce::Justification::centred);
        g.setFont (makeUiFont (12.0f));
        g.setColour (SkinPalette::textHint);
        g.drawText (values[i], spot.x - 18, L + spot.s + 2, spot.s + 36, 13, juce::Justification::centred);
    }
}

void BottomBar::followBands()
{
    // A hidden bar does nothing, not even read snapshots.
    if (! isVisible())
        return;
    refresh();

    const auto* s = primarySnapshot();
    if (s == nullptr || ! s->used)
        return;
    // The readout's unit follows the mode.
    const ShownReadouts now { selection.primary, s->veskMode, s->freq, s->gain, s->q, s->time };
    if (now == shownReadouts)
        return;
    shownReadouts = now;
    // Only the strip from x 180 to the smaller of the width and 440 is repainted, which holds all
    // four readouts. At a width of 600 this is 260 px.
    const int w = juce::jmin (getWidth(), 440) - 180;
    if (w > 0 && getHeight() > 0)
        repaint (180, 0, w, getHeight());
}

//==============================================================================
const BandSnapshot* BottomBar::primarySnapshot() const
{
    const int p = selection.primary;
    // Null when there is no valid primary band, so callers must check before reading.
    return p >= 0 && p < numBands ? &snapshots[(size_t) p] : nullptr;
}

void BottomBar::setSelection (const Selection& newSelection)
{
    // The same selection again shows its primary band again, as it is now.
    if (newSelection == selection)
        selectionChanged();
    else
        selections.set (newSelection);
}

void BottomBar::selectionChanged()
{
    // An out-of-range primary, such as an empty selection, leaves the controls as they were.
    if (selection.primary < 0 || selection.primary >= numBands)
        return;
    const auto c = bandColourOf (selection.primary);
    for (auto* knob : { &aux1Knob, &aux2Knob })
        knob->setColour (juce::Slider::rotarySliderFillColourId, c);
    for (auto* combo : { &typeCombo, &rangeCombo })
        combo->setColour (juce::ComboBox::backgroundColourId, SkinPalette::controlFill.interpolatedWith (c, 0.08f));
    refresh();
    resized();
    repaint();
}

bool BottomBar::mayResyncCombos()
{
    const auto now = (juce::uint32) processor.nowMs();
    // Every combo is asked, so each notices its own popup closing.
    const bool settled = typeCombo.isSettled() & rangeCombo.isSettled() & modeCombo.isSettled();
    // The signed difference stays correct when the 32-bit millisecond count wraps. If the guard is
    // 0xFFFFFFF0 and now is 5, the difference is 21, so the guard has passed. Resync also needs
    // every combo settled.
    return (juce::int32) (now - editGuardUntil) >= 0 && settled;
}

void BottomBar::refresh()
{
    const int p = selection.primary;
    if (p < 0 || p >= numBands)
        return;
    // All snapshots are read again, but an unused primary band returns before any control changes.
    processor.getBandSnapshots (snapshots);
    const auto& s = snapshots[(size_t) p];
    if (! s.used)
        return;

    // Holds refreshing true for the whole refresh and restores it on every return path.
    const juce::ScopedValueSetter<bool> guard (refreshing, true);
    const auto colour = bandColourOf (p);

    const int count = selection.count();
    // One band shows "BAND 3" in its colour; four bands show "4 BANDS" in the plain text colour.
    title.setText (count < 2 ? "BAND " + juce::String (p + 1) : juce::String (count) + " BANDS", juce::dontSendNotification);
    title.setColour (juce::Label::textColourId, count < 2 ? colour : SkinPalette::text);

    refreshCombos (s, mayResyncCombos());
    parallelButton.setToggleState (s.parallel, juce::dontSendNotification);
    onButton.setToggleState (s.on, juce::dontSendNotification);
    refreshFeedbackAndEngine (s, colour);
    refreshCustomRange (s);
    status.setText (barStatusText (s, processor.latencyMs.load(), rawGlobal (processor, GlobalParameterIds::zeroLat) > 0.5f),
                    juce::dontSendNotification);
    refreshAux (s, colour);
    // Laid out again because the visibility changes above decide whether the separator is drawn.
    resized();
}

void BottomBar::refreshCombos (const BandSnapshot& s, bool resync)
{
    if (resync)
    {
        // Type and mode are set only when resync is allowed, so an open or just-closed combo keeps
        // the user's pick.
        typeCombo.setSelectedId (s.shape + 1, juce::dontSendNotification);
        modeCombo.setSelectedId (veskModeComboId (s.veskMode), juce::dontSendNotification);
    }

    // A choice the mode does not list shows no item and stays what it is: a refresh never writes,
    // so only the user's own pick moves a band to another range.
    const bool rebuild = s.veskMode != rangeListMode;
    if (rebuild)
    {
        rangeListMode = s.veskMode;
        rangeCombo.clear (juce::dontSendNotification);
        for (const auto& item : veskRangeItems (s.veskMode))
            rangeCombo.addItem (item.text, item.id);
        // Lays the text out again: its size follows the widest item.
        rangeCombo.resized();
    }
    // Clearing on a rebuild drops the selected id, so a rebuilt list selects the band's choice
    // even without resync.
    if (rebuild || resync)
        rangeCombo.setSelectedId (s.rangeChoice + 1, juce::dontSendNotification);
}

void BottomBar::refreshFeedbackAndEngine (const BandSnapshot& s, juce::Colour colour)
{
    // The engine and parallel buttons show or hide together, and so do the three feedback
    // controls.
    const bool engine = showsEngineSection (s);
    for (juce::Component* c : { static_cast<juce::Component*> (&engineButton), static_cast<juce::Component*> (&engineCaption),
                                static_cast<juce::Component*> (&parallelButton) })
        c->setVisible (engine);

    const bool feedback = showsFeedbackSection (s);
    for (juce::Component* c : { static_cast<juce::Component*> (&feedbackKnob), static_cast<juce::Component*> (&feedbackReadout),
                                static_cast<juce::Component*> (&feedbackCaption) })
        c->setVisible (feedback);
    if (feedback)
    {
        // A knob held by the mouse is left where it is, so a refresh does not pull it away
        // mid-drag.
        if (! isHeldByMouse (feedbackKnob))
            feedbackKnob.setValue (s.fb, juce::dontSendNotification);
        feedbackKnob.setColour (juce::Slider::rotarySliderFillColourId, colour);
        // The feedback knob dims to 40% while the time is at or below 0.01.
        feedbackKnob.setAlpha (s.time > 0.01f ? 1.0f : 0.4f);
        feedbackReadout.setText (formatWholePercent (s.fb * 100.0), juce::dontSendNotification);
        // The readout turns to the danger colour from 75% feedback upward.
        feedbackReadout.setColour (juce::Label::textColourId, s.fb >= 0.75f ? SkinPalette::danger : SkinPalette::textHint);
    }

    // Serial bands disable and dim the engine button and show SMOOTH, while the tooltip still
    // follows the band's own engine.
    const bool serial = rawGlobal (processor, GlobalParameterIds::bandsSerial) > 0.5f;
    engineButton.setEnabled (! serial);
    engineButton.setAlpha (serial ? 0.4f : 1.0f);
    engineButton.setButtonText (serial || s.smoothVesk ? "SMOOTH" : "FIR");
    engineButton.setToggleState (serial || s.smoothVesk, juce::dontSendNotification);
    engineButton.setTooltip (s.smoothVesk ? "Smooth engine: artifact-free motion"
                                          : "FIR engine: signature character, may artifact in motion");
}

void BottomBar::refreshCustomRange (const BandSnapshot& s)
{
    // The field shows only for the custom choice and never in Transient mode.
    const bool shown = s.rangeChoice == VeskRange::custom && s.veskMode != VeskMode::transient;
    customRangeField.setVisible (shown);
    // The field is not overwritten while it has focus, so typing is never replaced. Writing the
    // band's value clears customRangeTyped.
    if (shown && ! customRangeField.hasKeyboardFocus (true))
    {
        customRangeField.setText (customRangeText (s), false);
        customRangeTyped = false;
    }
}

void BottomBar::refreshAux (const BandSnapshot& s, juce::Colour colour)
{
    if (! isHeldByMouse (aux1Knob))
        aux1Knob.setValue (s.aux1, juce::dontSendNotification);
    if (! isHeldByMouse (aux2Knob))
        aux2Knob.setValue (s.aux2, juce::dontSendNotification);
    for (auto* knob : { &aux1Knob, &aux2Knob })
        knob->setColour (juce::Slider::rotarySliderFillColourId, colour);

    // Empty aux text hides that knob and its readout. The shape name shows when either aux has
    // text. The danger flag turns the aux2 readout red.
    const auto text = auxSectionText (s.shape, s.aux1, s.aux2);
    const bool aux1 = text.aux1.isNotEmpty(), aux2 = text.aux2.isNotEmpty();
    aux1Knob.setVisible (aux1);
    aux1Readout.setVisible (aux1);
    aux2Knob.setVisible (aux2);
    aux2Readout.setVisible (aux2);
    shapeName.setVisible (aux1 || aux2);
    shapeName.setText (text.shapeName, juce::dontSendNotification);
    aux1Readout.setText (text.aux1, juce::dontSendNotification);
    aux2Readout.setText (text.aux2, juce::dontSendNotification);
    aux2Readout.setColour (juce::Label::textColourId, text.aux2Danger ? SkinPalette::danger : SkinPalette::textDim);
    aux2Knob.setTooltip (text.aux2Tooltip);
}
} // namespace vesk
