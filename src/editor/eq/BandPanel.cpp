/*
 * Floating panel that edits the selected bands. It holds a title, shape, on and delete buttons,
 * four main knob rows, and up to three extra rows for feedback and the shape's aux knobs. The
 * selection comes from a shared SelectionModel or from the panel's own. selectionChanged recolours
 * and retitles, then refresh reads band snapshots, rebinds every BandKnobBinding to the primary
 * band, shows or hides rows and resizes through applyHeight. While refresh runs, refreshing stops
 * knob and on-button callbacks from writing.
 */
#include "editor/eq/BandPanel.h"

#include "editor/look/PointerGlow.h"
#include "editor/look/LookHelpers.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/StyleProperties.h"
#include "editor/look/UiFont.h"
#include "editor/eq/TableRange.h"
#include "processor/ParameterLayout.h"
#include "processor/ValueText.h"
#include "processor/VeskEQProcessor.h"

namespace vesk
{
namespace
{
// Shared look for the row captions: small dim text, left-aligned, with no side borders.
void setUpCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (makeUiFont (11.0f));
    label.setColour (juce::Label::textColourId, SkinPalette::textDim);
    label.setJustificationType (juce::Justification::centredLeft);
    // The longest caption ("WANDER") needs the whole column.
    label.setBorderSize ({ 1, 0, 1, 0 });
}

void setUpKnob (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setMouseDragSensitivity (120);
    knob.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    knob.getProperties().set (StyleProperties::cell, true);
}

void setUpButton (juce::Button& button)
{
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// aux1 and aux2 mean different things for each shape, so only bands sharing the primary's shape
// follow these suffixes.
bool isShapeOwnSuffix (const juce::String& suffix)
{
    return suffix == "aux1" || suffix == "aux2";
}
} // namespace

// selections refers to ownSelection when no shared model is given, so ownSelection must already be
// built when selections is bound.
BandPanel::BandPanel (VeskEQProcessor& p, SelectionModel* sharedSelection)
    : processor (p), ownSelection (sharedSelection == nullptr ? std::make_unique<SelectionModel>() : nullptr),
      selections (sharedSelection != nullptr ? *sharedSelection : *ownSelection), selection (selections.get())
{
    // Removed again in the destructor.
    selections.addListener (this);
    // "20 BANDS" fits the room left of the shape button at this size and without side borders.
    title.setFont (makeUiBoldFont (13.0f));
    title.setJustificationType (juce::Justification::centredLeft);
    title.setBorderSize ({ 1, 0, 1, 0 });
    setUpCaption (freqCaption, "FREQ");
    setUpCaption (gainCaption, "GAIN");
    setUpCaption (qCaption, "Q");
    setUpCaption (auxCaption1, {});
    setUpCaption (auxCaption2, {});
    setUpCaption (feedbackCaption, "FDBK");

    veskButton.getProperties().set (StyleProperties::menu, true);
    veskButton.setTriggeredOnMouseDown (true);
    setUpButton (veskButton);
    veskButton.onClick = [this] { showVeskRangeMenu(); };

    onButton.setClickingTogglesState (true);
    setUpButton (onButton);
    onButton.onClick = [this] { toggleBandsOn(); };

    deleteButton.getProperties().set (StyleProperties::danger, true);
    setUpButton (deleteButton);
    deleteButton.onClick = [this] { deleteSelectedBands(); };

    shapeButton.setTriggeredOnMouseDown (true);
    setUpButton (shapeButton);
    shapeButton.onClick = [this] { showShapeMenu(); };
    shapeButton.onWheel = [this] (int step) { shapeWheelStep (step); };

    for (auto* knob : { &freqKnob, &gainKnob, &qKnob, &timeKnob, &aux1Knob, &aux2Knob, &feedbackKnob })
        setUpKnob (*knob);
    freqKnob.textFromValueFunction = [] (double v) { return formatFrequency (v); };
    gainKnob.textFromValueFunction = [] (double v) { return formatGain (v); };
    qKnob.textFromValueFunction = [] (double v) { return formatQ (v); };
    // Reads veskMode when the text is formatted, so refresh only has to repaint the knob when the
    // mode changes.
    timeKnob.textFromValueFunction = [this] (double v) { return formatTime (v, veskMode); };
    feedbackKnob.textFromValueFunction = [] (double v) { return bandFeedbackText (v); };
    feedbackKnob.setTooltip ("Vesk feedback: repeats at the vesk spacing (vesk right only)");

    struct KnobWiring
    {
        juce::Slider* knob;
        const char* suffix;
        BandApplyMode mode;
    };
    // The order matters: the first four entries are the main rows, and index 5 (aux2) is reached
    // as knobBindings[5] in configureExtraRows.
    const KnobWiring wiring[] = {
        { &freqKnob, "freq", BandApplyMode::Ratio },
        { &gainKnob, "gain", BandApplyMode::Additive },
        { &qKnob, "q", BandApplyMode::Ratio },
        { &timeKnob, "time", BandApplyMode::RangeRelative },
        { &aux1Knob, "aux1", BandApplyMode::Absolute },
        { &aux2Knob, "aux2", BandApplyMode::Absolute },
        { &feedbackKnob, "fb", BandApplyMode::Absolute },
    };
    for (size_t i = 0; i < std::size (wiring); ++i)
    {
        const auto w = wiring[i];
        // Range, skew and default from the parameter table; the time knob's range is the band's own.
        // A held main knob keeps all four main rows still: they are one picture of the band.
        const bool mainRow = i < 4;
        // All four main rows share one hold rule. Any other knob gets an empty function, which the
        // binding replaces with its own knob being held.
        auto heldRule = mainRow ? std::function<bool()> (
                            [this] {
            return isHeldByMouse (freqKnob) || isHeldByMouse (gainKnob) || isHeldByMouse (qKnob) || isHeldByMouse (timeKnob);
        })
            : std::function<bool()>();
        auto& binding = *knobBindings.emplace_back (
            std::make_unique<BandKnobBinding> (processor, *w.knob, w.suffix, w.mode, w.knob != &timeKnob, std::move (heldRule)));
        // The reference stays valid because each binding lives behind its own unique_ptr, whatever
        // the vector does.
        w.knob->onValueChange = [this, w, &binding] { sliderValueChanged (w.suffix, binding); };
        // The gesture slot is the wiring index, so each knob keeps its own set of drag bands.
        attachGestureCallbacks (*w.knob, w.suffix, i);
    }

    for (auto* child :
         std::initializer_list<juce::Component*> { &title, &freqCaption, &gainCaption, &qCaption, &veskButton, &onButton,
                                                   &deleteButton, &shapeButton, &freqKnob, &gainKnob, &qKnob, &timeKnob })
        addAndMakeVisible (child);
    // Added hidden; configureExtraRows and refresh show them when the shape or the vesk mode calls
    // for them.
    for (auto* child : std::initializer_list<juce::Component*> { &auxCaption1, &auxCaption2, &aux1Knob, &aux2Knob,
                                                                 &feedbackCaption, &feedbackKnob })
        addChildComponent (child);

    // The starting height has no extra rows and no feedback; the position is kept.
    setBounds (getX(), getY(), panelWidth, bandPanelHeight (0, false));
}

BandPanel::~BandPanel()
{
    selections.removeListener (this);
}

void BandPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    look::drawFloatingPanelFrame (g, w, h, 199, 230);

    if (selection.primary >= 0)
    {
        // The colour index cycles through five entries, so band 6 shares band 1's colour.
        g.setColour (SkinPalette::bandColours[selection.primary % 5].withAlpha ((juce::uint8) 230));
        // A 3.5 px accent on the left edge, inset 9 px top and bottom.
        g.fillRoundedRectangle (0.0f, 9.0f, std::min (w, 3.5f), h - 18.0f, 1.75f);
    }
}

void BandPanel::resized()
{
    const int w = getWidth();
    // The title leaves the right 98 px to the shape, on and delete buttons.
    title.setBounds (6, 4, w - 98, 15);
    shapeButton.setBounds (w - 92, 4, 28, 15);
    onButton.setBounds (w - 60, 4, 32, 15);
    deleteButton.setBounds (w - 24, 4, 18, 15);

    // Each row is 18 px tall, and rows are placed 20 px apart.
    const auto row = [w] (juce::Component& caption, juce::Component& knob, int y)
    {
        caption.setBounds (8, y, 46, 18);
        knob.setBounds (56, y, w - 64, 18);
    };
    row (freqCaption, freqKnob, 23);
    row (gainCaption, gainKnob, 43);
    row (qCaption, qKnob, 63);
    // The vesk range button serves as the time row's caption.
    row (veskButton, timeKnob, 83);

    // The extra rows stack from y 103, in the order feedback, first aux, second aux.
    int y = 103;
    if (feedbackShown)
    {
        row (feedbackCaption, feedbackKnob, y);
        y += 20;
    }
    if (extraRows >= 1)
    {
        // A shape with a single row on aux2 shows the aux2 knob under the first caption.
        row (auxCaption1, singleRowOnAux2 ? aux2Knob : aux1Knob, y);
        y += 20;
    }
    if (extraRows == 2)
        row (auxCaption2, aux2Knob, y);
}

void BandPanel::setSelection (const Selection& newSelection)
{
    // The same selection again shows its primary band again, as it is now.
    if (newSelection == selection)
        selectionChanged();
    else
        selections.set (newSelection);
}

void BandPanel::selectionChanged()
{
    // Without a primary band, the panel keeps its last colours, title and values.
    if (selection.primary < 0)
        return;

    const auto c = SkinPalette::bandColours[selection.primary % 5];
    for (auto* knob : { &freqKnob, &gainKnob, &qKnob, &timeKnob, &aux1Knob, &aux2Knob, &feedbackKnob })
    {
        knob->setColour (juce::Slider::trackColourId, c);
        knob->setColour (juce::Slider::rotarySliderFillColourId, c);
        knob->setColour (juce::Slider::backgroundColourId, SkinPalette::controlFill.interpolatedWith (c, 0.08f));
    }
    onButton.setColour (juce::TextButton::buttonOnColourId, c.withAlpha (0.3f));

    const int count = selection.count();
    // A single band is titled by its 1-based number in its own colour; several bands get a count
    // in plain text.
    if (count < 2)
    {
        title.setText ("BAND " + juce::String (selection.primary + 1), juce::dontSendNotification);
        title.setColour (juce::Label::textColourId, c);
    }
    else
    {
        title.setText (juce::String (count) + " BANDS", juce::dontSendNotification);
        title.setColour (juce::Label::textColourId, SkinPalette::text);
    }

    refresh();
    repaint();
}

void BandPanel::refresh()
{
    if (selection.primary < 0)
        return;

    processor.getBandSnapshots (snapshots);
    const auto& s = snapshots[(size_t) selection.primary];
    // The primary band is no longer in use: the owner is told, and nothing else is updated.
    if (! s.used)
    {
        if (onBandsDeleted)
            onBandsDeleted();
        return;
    }

    // Holds refreshing for the rest of refresh, so knob changes made here are not written back as
    // user edits.
    const juce::ScopedValueSetter<bool> guard (refreshing, true);

    // The time knob spans the band's own vesk range, which its mode and range choice set; its
    // binding shows the value again inside the new range.
    const double r = s.rangeValue;
    // Reranged only when the band's range differs by more than 0.001 and the user is not dragging
    // the knob. A range of 5 gives a knob from −5 to 5.
    if (std::abs (timeKnob.getMaximum() - r) > 0.001 && ! isHeldByMouse (timeKnob))
        timeKnob.setRange (-r, r, bandRange (BandParameterIds::time).interval);
    // Same band: the attachment stays, but bind still shows the current value unless the knob is
    // held.
    for (auto& binding : knobBindings)
        binding->bind (selection.primary);

    onButton.setToggleState (s.on, juce::dontSendNotification);

    if (s.shape != shapeButton.shape)
    {
        shapeButton.shape = s.shape;
        shapeButton.repaint();
    }

    if (veskMode != s.veskMode)
    {
        veskMode = s.veskMode;
        timeKnob.repaint();
    }

    // Cut shapes and the notch have no gain to set, so the knob is disabled and dimmed rather than
    // hidden.
    const bool gainMeaningless = isCutShape (s.shape) || s.shape == BandShape::notch;
    gainKnob.setEnabled (! gainMeaningless);
    gainKnob.setAlpha (gainMeaningless ? 0.35f : 1.0f);

    // lastShape limits row reconfiguration to actual shape changes.
    if (s.shape != lastShape)
        configureExtraRows (s.shape);

    const bool showFeedback = bandPanelShowsFeedback (s.veskMode, s.shape);
    // The height changes only when feedback visibility flips.
    if (showFeedback != feedbackShown)
    {
        feedbackShown = showFeedback;
        feedbackCaption.setVisible (showFeedback);
        feedbackKnob.setVisible (showFeedback);
        applyHeight();
    }

    if (feedbackShown)
    {
        // Feedback repeats only a move to the right; to the left it has nothing to repeat.
        feedbackKnob.setAlpha (s.time > 0.01f ? 1.0f : 0.4f);
        // At feedback 0.75 or more the knob's text is marked as a warning. The property is set,
        // and the knob repainted, only when the state changes.
        const bool warn = s.fb >= 0.75f;
        if (StyleProperties::warnTextOn (feedbackKnob) != warn)
        {
            feedbackKnob.getProperties().set (StyleProperties::warnText, warn);
            feedbackKnob.repaint();
        }
    }
}

void BandPanel::configureExtraRows (int shape)
{
    lastShape = shape;
    const auto rows = bandPanelRowsForShape (shape);
    aux2Knob.setTooltip (rows.aux2Tooltip);
    auxCaption1.setText (rows.caption1, juce::dontSendNotification);
    auxCaption2.setText (rows.caption2, juce::dontSendNotification);
    singleRowOnAux2 = rows.singleRowOnAux2;
    // Each capture holds the shape as it is now, so the text matches the rows just configured.
    aux1Knob.textFromValueFunction = [shape] (double v) { return bandAuxText (shape, 1, v); };
    aux2Knob.textFromValueFunction = [shape] (double v) { return bandAuxText (shape, 2, v); };
    // A cut's slope steps through its nine table entries, one per knob step.
    knobBindings[5]->applyTableRange();
    if (isCutShape (shape))
        aux2Knob.setRange (aux2Knob.getMinimum(), aux2Knob.getMaximum(), 0.125);
    extraRows = rows.extraRows;

    // Example: one extra row with singleRowOnAux2 shows aux2 and the first caption, and hides
    // aux1.
    aux1Knob.setVisible (extraRows >= 1 && ! singleRowOnAux2);
    aux2Knob.setVisible (extraRows == 2 || singleRowOnAux2);
    auxCaption1.setVisible (extraRows >= 1);
    auxCaption2.setVisible (extraRows == 2);
    aux1Knob.repaint();
    aux2Knob.repaint();
    applyHeight();
}

void BandPanel::applyHeight()
{
    const int h = bandPanelHeight (extraRows, feedbackShown);
    // At the same height, setBounds would not lay the rows out again, so resized is called
    // directly.
    if (h == getHeight())
        resized();
    else
        setBounds (getX(), getY(), panelWidth, h);
}

juce::Slider* BandPanel::getSliderFor (const juce::String& suffix)
{
    if (suffix == "freq")
        return &freqKnob;
    if (suffix == "gain")
        return &gainKnob;
    if (suffix == "q")
        return &qKnob;
    if (suffix == "time")
        return &timeKnob;
    if (suffix == "fb")
        return &feedbackKnob;
    // The aux knobs are not returned here; any suffix other than the five listed gives nullptr.
    return nullptr;
}

// Gives the whole selection for every suffix but aux1 and aux2. For those, bands whose shape
// differs from the primary's are dropped, and the primary itself always stays.
Selection BandPanel::bandsFor (const juce::String& suffix)
{
    auto bands = selection;
    if (bands.primary < 0 || ! isShapeOwnSuffix (suffix))
        return bands;

    processor.getBandSnapshots (snapshots);
    const int primaryShape = snapshots[(size_t) bands.primary].shape;
    for (size_t b = 0; b < bands.selected.size(); ++b)
        if (bands.selected[b] && snapshots[b].shape != primaryShape)
            bands.selected[b] = false;
    return bands;
}

void BandPanel::sliderValueChanged (const juce::String& suffix, BandKnobBinding& binding)
{
    // Nothing is written while refresh runs or without a primary band.
    if (refreshing || selection.primary < 0)
        return;
    binding.knobMoved (bandsFor (suffix));
}

void BandPanel::attachGestureCallbacks (juce::Slider& knob, const juce::String& suffix, size_t gestureSlot)
{
    // Opens or closes a gesture on every selected band's parameter, the primary included; a
    // missing parameter is skipped.
    const auto gesture = [this, suffix] (const Selection& bands, bool begin)
    {
        for (int b = 0; b < numBands; ++b)
        {
            if (! bands.selected[(size_t) b])
                continue;
            if (auto* parameter = processor.parameters.getParameter (bandParamId (b, suffix)))
            {
                if (begin)
                    parameter->beginChangeGesture();
                else
                    parameter->endChangeGesture();
            }
        }
    };
    // The bands are fixed when the drag starts: a selection that changes under a held knob must
    // not leave a gesture open on one band or close one that was never opened on another.
    knob.onDragStart = [this, suffix, gestureSlot, gesture]
    {
        gestureBands[gestureSlot] = bandsFor (suffix);
        gesture (gestureBands[gestureSlot], true);
    };
    knob.onDragEnd = [this, gestureSlot, gesture]
    {
        gesture (gestureBands[gestureSlot], false);
        // Cleared, so a further drag end closes nothing.
        gestureBands[gestureSlot].clear();
    };
}

void BandPanel::writeNormalised (int band, const char* suffix, float normalised)
{
    // The value is already normalised, so it is written without snapping.
    if (auto* parameter = processor.parameters.getParameter (bandParamId (band, suffix)))
        parameter->setValueNotifyingHost (normalised);
}

void BandPanel::toggleBandsOn()
{
    if (refreshing)
        return;
    // Every selected band takes the button's new state, whatever each band's state was before.
    const float value = onButton.getToggleState() ? 1.0f : 0.0f;
    for (int b = 0; b < numBands; ++b)
        if (selection.selected[(size_t) b])
            writeNormalised (b, "on", value);
}

void BandPanel::deleteSelectedBands()
{
    for (int b = 0; b < numBands; ++b)
    {
        if (selection.selected[(size_t) b])
        {
            // The band is reset before it is marked unused, and the owner is told once after all
            // selected bands are done.
            processor.resetBand (b);
            writeNormalised (b, "used", 0.0f);
        }
    }
    if (onBandsDeleted)
        onBandsDeleted();
}
} // namespace vesk
