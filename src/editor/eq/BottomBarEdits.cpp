// The bottom bar's edits: every control writes the selected bands through one rule.
#include "editor/eq/BandApply.h"
#include "editor/eq/BandGestures.h"
#include "editor/eq/BottomBar.h"
#include "editor/eq/BottomBarText.h"
#include "editor/eq/TableRange.h"
#include "processor/VeskEQProcessor.h"

#include <cmath>

namespace vesk
{
// Only the three knob suffixes the bar owns map to a slider; any other suffix, such as "shape" or
// "range", gives null.
juce::Slider* BottomBar::getSliderFor (const juce::String& suffix)
{
    if (suffix == "aux1")
        return &aux1Knob;
    if (suffix == "aux2")
        return &aux2Knob;
    if (suffix == "fb")
        return &feedbackKnob;
    return nullptr;
}

// Fresh snapshots are read first so the shape filter compares current shapes. Without a valid
// primary (for example -1) nothing is written. Every band index is passed on, and
// writeToSelectedBands drops the unselected ones.
void BottomBar::applyToSelectedBands (const juce::String& suffix, float value, bool onlyPrimaryShape)
{
    const int p = selection.primary;
    if (p < 0 || p >= numBands)
        return;
    processor.getBandSnapshots (snapshots);
    // The primary's shape is taken once, before any write, and snapshots is not re-read in the
    // loop, so every band is judged against the same shapes.
    const int primaryShape = snapshots[(size_t) p].shape;
    for (int band = 0; band < numBands; ++band)
        writeToSelectedBands (band, suffix, value, onlyPrimaryShape, primaryShape);
}

void BottomBar::writeToSelectedBands (int band, const juce::String& suffix, float value, bool onlyPrimaryShape, int primaryShape)
{
    if (! selection.selected[(size_t) band])
        return;
    // With onlyPrimaryShape, a selected band of another shape is skipped: with a Ripple primary, a
    // selected Brownian band keeps its aux value.
    if (onlyPrimaryShape && snapshots[(size_t) band].shape != primaryShape)
        return;
    writeBandParameter (processor, band, suffix, value);
}

void BottomBar::attachDragGestures (juce::Slider& knob, const juce::String& suffix, bool onlyPrimaryShape)
{
    // The lambda picks bands by the same rule as applyToSelectedBands with the same flag, and it
    // reads snapshots anew each time it runs. The gestures therefore cover the bands the drag
    // writes.
    attachBandDragGestures (knob, processor, suffix,
                            [this, onlyPrimaryShape]
                            {
        std::vector<int> bands;
        const int p = selection.primary;
        if (p < 0 || p >= numBands)
            return bands;
        processor.getBandSnapshots (snapshots);
        for (int band = 0; band < numBands; ++band)
            if (selection.selected[(size_t) band]
                && (! onlyPrimaryShape || snapshots[(size_t) band].shape == snapshots[(size_t) p].shape))
                bands.push_back (band);
        return bands;
    });
}

//==============================================================================
void BottomBar::shapeChanged()
{
    if (refreshing)
        return;
    // The guard is stamped 500 ms past processor.nowMs() before the id is checked, so even a
    // choice that writes nothing restarts it.
    editGuardUntil = (juce::uint32) processor.nowMs() + 500;
    const int id = typeCombo.getSelectedId();
    // Combo ids are the shape index plus one, so id 3 writes shape 2; id 0 means nothing is
    // selected.
    if (id <= 0)
        return;
    applyToSelectedBands ("shape", (float) (id - 1), false);
    // These follow the shape write and use the same selection: a switch to Runaway Res also zeroes
    // aux2, and a switch to Notch also zeroes gain.
    if (id == BandShape::runawayRes + 1)
        applyToSelectedBands ("aux2", 0.0f, false);
    if (id == BandShape::notch + 1)
        applyToSelectedBands ("gain", 0.0f, false);
}

void BottomBar::rangeChanged()
{
    if (refreshing)
        return;
    editGuardUntil = (juce::uint32) processor.nowMs() + 500;
    const int id = rangeCombo.getSelectedId();
    if (id > 0)
        applyToSelectedBands ("range", (float) (id - 1), false);
}

void BottomBar::veskModeChanged()
{
    if (refreshing)
        return;
    editGuardUntil = (juce::uint32) processor.nowMs() + 500;
    // Id 0 and unknown ids map to -1 and write nothing; Shep has no combo item, so it can't be
    // chosen here.
    const int mode = veskModeForComboId (modeCombo.getSelectedId());
    if (mode >= 0)
        applyToSelectedBands ("veskMode", (float) mode, false);
}

void BottomBar::onClicked()
{
    if (! refreshing)
        applyToSelectedBands ("on", onButton.getToggleState() ? 1.0f : 0.0f, false);
}

void BottomBar::parallelClicked()
{
    if (! refreshing)
        applyToSelectedBands ("parallel", parallelButton.getToggleState() ? 1.0f : 0.0f, false);
}

void BottomBar::feedbackChanged()
{
    if (! refreshing)
        applyToSelectedBands ("fb", (float) feedbackKnob.getValue(), false);
}

void BottomBar::auxChanged (int which)
{
    if (refreshing)
        return;
    // What an aux knob means depends on the shape: only bands shaped like the primary follow.
    if (which == 1)
        applyToSelectedBands ("aux1", (float) aux1Knob.getValue(), true);
    else
        applyToSelectedBands ("aux2", (float) aux2Knob.getValue(), true);
}

void BottomBar::commitCustomRange()
{
    // Only what the user typed is written: leaving the field as shown changes nothing.
    if (refreshing || ! customRangeTyped)
        return;
    // The flag is cleared before writing, so a later focus change can't commit the same text
    // again.
    customRangeTyped = false;

    processor.getBandSnapshots (snapshots);
    const auto* s = primarySnapshot();
    // Without a primary snapshot the text counts as milliseconds ("rangeMs"). FFT allows up to
    // 16384, the other hertz modes 2000, and time mode the parameter's own end.
    const bool hertz = s != nullptr && s->veskMode != VeskMode::time;
    const juce::String suffix = hertz ? "rangeHz" : "rangeMs";
    const double upper = ! hertz ? bandRange (BandParameterIds::rangeMs).end : s->veskMode == VeskMode::fft ? 16384.0 : 2000.0;

    // Text that isn't a number reads as 0, and a non-finite value is also set to 0 and then
    // clamped up to the range's start.
    double value = customRangeField.getText().getDoubleValue();
    if (! std::isfinite (value))
        value = 0.0;
    if (s != nullptr && s->veskMode == VeskMode::shep)
        value *= 100.0; // the field holds cycles per second, "rangeHz" hundredths of them
    // Example: 3000 typed in Freq Shift mode is clamped to 2000 before it is written.
    applyToSelectedBands (suffix, (float) juce::jlimit (bandRange (BandParameterIds::slotOf (suffix)).start, upper, value),
                          false);
}

// This reads the snapshots member without refreshing it, so it reflects the last read;
// toggleEngine reads just before calling it.
bool BottomBar::isPrimaryBandMoving() const
{
    const int p = selection.primary;
    if (p < 0 || p >= numBands)
        return false;
    if (snapshots[(size_t) p].lfoDepth > 0.001f || processor.getAutomationStreak (p) > 3)
        return true;
    const auto freqId = bandParamId (p, "freq"), timeId = bandParamId (p, "time");
    for (const auto& a : processor.getAssignments())
        if (std::abs (a.depth) > 0.001f && (a.target == freqId || a.target == timeId))
            return true;
    return false;
}

// Only a switch from smooth to FIR on a moving band asks first. A still band, or a switch back to
// smooth, writes at once.
void BottomBar::toggleEngine()
{
    const int p = selection.primary;
    if (refreshing || p < 0 || p >= numBands)
        return;
    processor.getBandSnapshots (snapshots);
    const bool smooth = snapshots[(size_t) p].smoothVesk;

    if (smooth && isPrimaryBandMoving())
    {
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle ("Switch to FIR?")
                                 .withMessage ("Automating Freq or Vesk in FIR mode may result in unpleasing artifacts")
                                 .withButton ("Great!")
                                 .withButton ("Cancel")
                                 .withAssociatedComponent (this);
        // The SafePointer lets an answer that arrives after the bar is deleted be dropped.
        juce::AlertWindow::showAsync (options,
                                      [safe = juce::Component::SafePointer<BottomBar> (this)] (int result)
                                      {
            if (safe != nullptr)
                safe->firSwitchAnswered (result);
        });
        return;
    }
    // Every selected band gets the opposite of the primary's state, not the opposite of its own.
    applyToSelectedBands ("smoothVesk", smooth ? 0.0f : 1.0f, false);
}

void BottomBar::firSwitchAnswered (int result)
{
    if (result == 1)
        applyToSelectedBands ("smoothVesk", 0.0f, false);
}
} // namespace vesk
