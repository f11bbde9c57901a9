/*
 * Lays out and drives the editor's master strip: input, output and mix knobs, switches bound to
 * global parameters, a clip button that cycles three states, and a latency readout. The
 * constructor styles the controls, binds them to parameters through attachments and wires their
 * callbacks. It also listens to mouse events on the three knobs. A press or release starts a 33 ms
 * timer that eases the knobs' pointer glow and, while it runs, refreshes the value labels, latency
 * text, zero-latency switch and clip button from parameter state. The timer stops once no glow is
 * moving. Shift-dragging the input or output knob moves the other one the opposite way.
 */
#include "editor/eq/MasterSection.h"

#include "processor/EditorStateProperties.h"
#include "editor/look/PointerGlow.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/PanelGeometry.h"
#include "editor/look/StyleProperties.h"
#include "editor/look/UiFont.h"
#include "editor/eq/TableRange.h"
#include "processor/ParameterLayout.h"
#include "processor/VeskEQProcessor.h"

namespace vesk
{
namespace ids = GlobalParameterIds;

// The text reads ZERO LATENCY only when the switch is on and the reported latency is not above
// zero. Otherwise the number is shown, flagged as a notice above 20 ms, so 25 ms is flagged and
// exactly 20 is not.
LatencyReadout latencyReadout (bool zeroLatencyOn, double reportedMs)
{
    if (zeroLatencyOn && reportedMs <= 0.0)
        return { "ZERO LATENCY", true };
    return { "LATENCY " + juce::String (reportedMs) + " ms", reportedMs > 20.0 };
}

// The switch stays usable while on, so it can always be turned off. It is locked only while off
// with FFT mode active.
bool zeroLatencySwitchEnabled (bool zeroLatencyOn, bool fftModeActive) noexcept
{
    return zeroLatencyOn || ! fftModeActive;
}

namespace
{
void setUpKnob (juce::Slider& knob, juce::Colour fill, const juce::String& tooltip, double resetValue)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setColour (juce::Slider::rotarySliderFillColourId, fill);
    knob.setTooltip (tooltip);
    // Alt-double-click resets the knob to resetValue, the parameter's default at each call site.
    knob.setDoubleClickReturnValue (true, resetValue, juce::ModifierKeys::altModifier);
}

void setUpSwitch (juce::TextButton& button, const juce::String& tooltip, juce::Colour onColour)
{
    button.setClickingTogglesState (true);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    button.setTooltip (tooltip);
    // The on colour has alpha 82 of 255.
    button.setColour (juce::TextButton::buttonOnColourId, onColour.withAlpha ((juce::uint8) 82));
}

void setUpLabel (juce::Label& label, float fontHeight, juce::Justification justification)
{
    label.setFont (makeUiFont (fontHeight));
    label.setColour (juce::Label::textColourId, SkinPalette::barTextDim);
    label.setJustificationType (justification);
}

template <typename Attachment, typename Control>
std::unique_ptr<Attachment> attach (VeskEQProcessor& processor, const char* id, Control& control)
{
    // An unknown id returns null, and the control then stays unbound.
    auto* parameter = processor.getParameterState().getParameter (id);
    if (parameter == nullptr)
        return nullptr;
    // No undo manager of its own: the editor starts an undo step at every mouse press and release,
    // under the lock that keeps the history from a host's threads.
    return std::make_unique<Attachment> (*parameter, control, nullptr);
}
} // namespace

MasterSection::MasterSection (VeskEQProcessor& p) : processor (p)
{
    setUpKnob (outKnob, SkinPalette::accent, "Output gain", globalRange (ids::outGain).defaultValue);
    setUpKnob (inKnob, SkinPalette::accent, "Input gain", globalRange (ids::inGain).defaultValue);
    setUpKnob (mixKnob, SkinPalette::accentAlt, "Dry / wet mix (time-aligned)", globalRange (ids::mix).defaultValue);
    outKnob.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    inKnob.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    lockButton.getProperties().set (StyleProperties::lockIcon, true);
    lockButton.getProperties().set (StyleProperties::flat, true);
    lockButton.setClickingTogglesState (true);
    lockButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    lockButton.setTooltip ("Lock mix across presets");
    // The lock reads the editor-state property and defaults to off when the property is absent.
    lockButton.setToggleState ((int) EditorStateProperties::read (processor, EditorStateProperties::mixLock, 0) != 0,
                               juce::dontSendNotification);

    setUpSwitch (autoGainButton, "Auto gain: match loudness", SkinPalette::accent);
    routingButton.getProperties().set (StyleProperties::routeIcon, true);
    setUpSwitch (routingButton,
                 "Band routing: parallel (tree) or serial chain. Serial runs each band into the next; vesks go "
                 "late-only.",
                 SkinPalette::accent);
    setUpSwitch (bypassButton, "Bypass", SkinPalette::accent);
    setUpSwitch (zeroLatButton, "Zero latency (no early vesks)", SkinPalette::accentWarm);
    setUpSwitch (linPhaseButton, "Linear phase", SkinPalette::accent);
    clipButton.setTooltip ("Clipper: off / soft / hard");
    clipButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);

    // "OUT -12.0 dB" fits between its neighbours only at the smallest UI size and without borders.
    for (auto* label : { &outLabel, &inLabel, &mixLabel })
    {
        // Narrow top and bottom borders with no side borders leave the whole width for the text.
        setUpLabel (*label, 10.5f, juce::Justification::centred);
        label->setBorderSize ({ 1, 0, 1, 0 });
    }
    setUpLabel (latencyLabel, 14.0f, juce::Justification::centredLeft);

    for (auto* child : std::initializer_list<juce::Component*> { &outKnob, &inKnob, &mixKnob, &lockButton, &autoGainButton,
                                                                 &routingButton, &bypassButton, &clipButton, &zeroLatButton,
                                                                 &linPhaseButton, &outLabel, &inLabel, &mixLabel, &latencyLabel })
        addAndMakeVisible (child);

    // Attachments are made after the children exist; each one syncs its control to the parameter's
    // current value.
    outAttachment = attach<juce::SliderParameterAttachment> (processor, ids::outGain, outKnob);
    inAttachment = attach<juce::SliderParameterAttachment> (processor, ids::inGain, inKnob);
    mixAttachment = attach<juce::SliderParameterAttachment> (processor, ids::mix, mixKnob);
    autoGainAttachment = attach<juce::ButtonParameterAttachment> (processor, ids::agc, autoGainButton);
    routingAttachment = attach<juce::ButtonParameterAttachment> (processor, ids::bandsSerial, routingButton);
    bypassAttachment = attach<juce::ButtonParameterAttachment> (processor, ids::bypassAll, bypassButton);
    zeroLatAttachment = attach<juce::ButtonParameterAttachment> (processor, ids::zeroLat, zeroLatButton);
    linPhaseAttachment = attach<juce::ButtonParameterAttachment> (processor, ids::linPhase, linPhaseButton);

    lockButton.onClick = [this] { mixLockClicked(); };
    clipButton.onClick = [this] { cycleClipMode(); };
    // Both start values are captured at either knob's drag start, so a linked drag measures from
    // the press.
    const auto captureDragStart = [this]
    {
        dragStartIn = inKnob.getValue();
        dragStartOut = outKnob.getValue();
    };
    inKnob.onDragStart = captureDragStart;
    outKnob.onDragStart = captureDragStart;
    // onValueChange also fires for host or attachment changes; linkedGainDrag filters those out.
    inKnob.onValueChange = [this] { linkedGainDrag (inKnob); };
    outKnob.onValueChange = [this] { linkedGainDrag (outKnob); };
    // Listening to nested children routes the knobs' presses and releases to mouseDown and mouseUp
    // here.
    for (auto* knob : { &inKnob, &outKnob, &mixKnob })
        knob->addMouseListener (this, true);
}

MasterSection::~MasterSection()
{
    for (auto* knob : { &inKnob, &outKnob, &mixKnob })
        knob->removeMouseListener (this);
    // Stops the timer before members go, so no callback touches them.
    stopTimer();
    // Released in the destructor body, which runs before any member is destroyed, so no attachment
    // outlives its control.
    outAttachment.reset();
    inAttachment.reset();
    mixAttachment.reset();
    autoGainAttachment.reset();
    routingAttachment.reset();
    bypassAttachment.reset();
    zeroLatAttachment.reset();
    linPhaseAttachment.reset();
}

void MasterSection::paint (juce::Graphics& g)
{
    g.setFont (makeUiBoldFont (13.0f));
    g.setColour (SkinPalette::barTextDim);
    g.drawText ("MASTER", juce::Rectangle<int> (0, 0, 90, 15), juce::Justification::centredLeft);
}

void MasterSection::resized()
{
    namespace G = geometry::master;
    const auto toggleRow = [] (int row, juce::Button& wide, juce::Button& narrow)
    {
        // Row r sits at toggleTop + r × togglePitch.
        const int y = G::toggleTop + row * G::togglePitch;
        wide.setBounds (G::wideToggleX, y, G::wideToggleWidth, G::toggleHeight);
        narrow.setBounds (G::narrowToggleX, y, G::narrowToggleWidth, G::toggleHeight);
    };
    toggleRow (0, autoGainButton, routingButton);
    toggleRow (1, bypassButton, clipButton);
    toggleRow (2, linPhaseButton, zeroLatButton);
    inKnob.setBounds (G::inKnob);
    outKnob.setBounds (G::outKnob);
    mixKnob.setBounds (G::mixKnob);
    lockButton.setBounds (G::mixLock);
    inLabel.setBounds (G::inLabel);
    outLabel.setBounds (G::outLabel);
    mixLabel.setBounds (G::mixLabel);
    latencyLabel.setBounds (G::latencyLabel);
}

float MasterSection::parameterValue (const char* id) const
{
    auto* parameter = processor.getParameterState().getParameter (id);
    // Returns the plain value, or 0 when the id is unknown. Switch parameters are tested against
    // 0.5.
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : 0.0f;
}

void MasterSection::setParameterValue (const char* id, float plainValue)
{
    if (auto* parameter = processor.getParameterState().getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void MasterSection::cycleClipMode()
{
    // Cycles off → soft (on, mode 0) → hard (mode 1) → off. Turning off resets the mode, so the
    // next press starts at soft.
    if (parameterValue (ids::clipOn) <= 0.5f)
    {
        setParameterValue (ids::clipOn, 1.0f);
        setParameterValue (ids::clipMode, 0.0f);
    }
    else if (parameterValue (ids::clipMode) <= 0.5f)
    {
        setParameterValue (ids::clipMode, 1.0f);
    }
    else
    {
        setParameterValue (ids::clipOn, 0.0f);
        setParameterValue (ids::clipMode, 0.0f);
    }
}

void MasterSection::mixLockClicked()
{
    // Stores the lock in editor state rather than a parameter.
    EditorStateProperties::write (processor, EditorStateProperties::mixLock, lockButton.getToggleState() ? 1 : 0);
}

void MasterSection::linkedGainDrag (juce::Slider& knob)
{
    // Returns unless shift is down and isHeldByMouse reports this knob held.
    if (! juce::ModifierKeys::getCurrentModifiers().isShiftDown() || ! isHeldByMouse (knob))
        return;
    const bool isIn = &knob == &inKnob;
    auto& partner = isIn ? outKnob : inKnob;
    const double knobStart = isIn ? dragStartIn : dragStartOut;
    const double partnerStart = isIn ? dragStartOut : dragStartIn;
    // Moves the partner by the opposite amount: in from 0 to +3 sets out from 0 to -3. The
    // partner's own onValueChange then returns at the check above unless isHeldByMouse reports it
    // held.
    partner.setValue (partnerStart - (knob.getValue() - knobStart), juce::sendNotificationAsync);
}

void MasterSection::mouseDown (const juce::MouseEvent&)
{
    // A press on a knob lights its glow; the timer eases it and stops once it rests.
    startTimer (33);
}

void MasterSection::mouseUp (const juce::MouseEvent&)
{
    // A release restarts the timer so the glow can ease back.
    startTimer (33);
}

void MasterSection::timerCallback()
{
    bool glowing = updatePointerGlow (inKnob);
    // Each update is called before the || so short-circuiting never skips a knob.
    glowing = updatePointerGlow (outKnob) || glowing;
    glowing = updatePointerGlow (mixKnob) || glowing;
    if (! glowing)
        stopTimer();

    const bool zeroLatOn = parameterValue (ids::zeroLat) > 0.5f;
    const auto latency = processor.getLatencyReport();
    const bool zeroLatEnabled = zeroLatencySwitchEnabled (zeroLatOn, latency.fftActive);
    zeroLatButton.setEnabled (zeroLatEnabled);
    // A locked switch is dimmed to 40 %.
    zeroLatButton.setAlpha (zeroLatEnabled ? 1.0f : 0.4f);

    const auto readout = latencyReadout (zeroLatOn, latency.ms);
    latencyLabel.setText (readout.text, juce::dontSendNotification);
    latencyLabel.setColour (juce::Label::textColourId, readout.notice ? SkinPalette::notice : SkinPalette::barTextDim);

    // Labels show one decimal, so -12 reads "OUT -12.0 dB". Mix is truncated to a whole percent.
    outLabel.setText ("OUT " + juce::String (outKnob.getValue(), 1) + " dB", juce::dontSendNotification);
    inLabel.setText ("IN " + juce::String (inKnob.getValue(), 1) + " dB", juce::dontSendNotification);
    mixLabel.setText ("MIX " + juce::String ((int) mixKnob.getValue()) + " %", juce::dontSendNotification);

    const bool clipOn = parameterValue (ids::clipOn) > 0.5f;
    const bool hard = parameterValue (ids::clipMode) > 0.5f;
    clipButton.setToggleState (clipOn, juce::dontSendNotification);
    // The button reads SOFT while off as well.
    clipButton.setButtonText (clipOn && hard ? "HARD" : "SOFT");
    // Alpha is 115 of 255, red for hard mode.
    clipButton.setColour (juce::TextButton::buttonOnColourId,
                          (hard ? SkinPalette::danger : SkinPalette::accent).withAlpha ((juce::uint8) 115));
}
} // namespace vesk
