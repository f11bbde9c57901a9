// The content's band controls: its copy of the selection, the band panel and the strip beside the
// primary band's node, and the four band knobs on the strip.
#include "editor/PointerGlow.h"
#include "editor/SkinPalette.h"
#include "editor/VeskEQContent.h"
#include "editor/eq/BandApply.h"
#include "editor/eq/BandControlPlacement.h"
#include "editor/eq/BandGestures.h"
#include "processor/ValueText.h"
#include "processor/VeskEQProcessor.h"

#include <cmath>

namespace vesk
{
namespace
{
bool isPrimaryBand (int band) noexcept
{
    return band >= 0 && band < numBands;
}

/** Fades a hidden component in, or takes a fading one back to full opacity, and raises it. */
void fadeInToFront (juce::Component& c)
{
    if (c.isVisible())
        c.setAlpha (1.0f);
    else
        juce::Desktop::getInstance().getAnimator().fadeIn (&c, 130);
    c.toFront (false);
}
} // namespace

void VeskEQContent::applySelection (const Selection& newSelection)
{
    selection = newSelection;
    if (! isPrimaryBand (selection.primary))
        hideBandControls();
    else
        showBandControls();
    syncBandKnobs();
    repaint();
}

void VeskEQContent::selectBand (int band)
{
    auto chosen = display.selection;
    if (! isPrimaryBand (band) || ! chosen.selected[(size_t) band])
    {
        chosen.selected.fill (false);
        if (isPrimaryBand (band))
            chosen.selected[(size_t) band] = true;
    }
    chosen.primary = isPrimaryBand (band) ? band : -1;
    selection = chosen;
    display.selection = chosen;
    if (isPrimaryBand (band))
        showBandControls();
    else
        hideBandControls();
}

void VeskEQContent::showBandControls()
{
    bandPanel.setSelection (selection);
    bottomStrip.setSelection (selection);
    layoutBandStrip();
    fadeInToFront (bottomStrip);
    layoutBandKnobs();
    for (auto* knob : { &freqKnob, &gainKnob, &timeKnob, &qKnob })
        knob->toFront (false);
    syncBandKnobs();
    placeBandPanel();
    fadeInToFront (bandPanel);
}

void VeskEQContent::hideBandControls()
{
    for (auto* c : { static_cast<juce::Component*> (&bandPanel), static_cast<juce::Component*> (&bottomStrip) })
    {
        if (! c->isVisible())
            continue;
        if (c->isShowing())
            juce::Desktop::getInstance().getAnimator().animateComponent (c, c->getBounds(), 0.0f, 150, true, 1.0, 1.0);
        c->setVisible (false);
    }
    display.setBottomCover (0);
}

void VeskEQContent::placeBandPanel()
{
    const int p = display.selection.primary;
    if (! isPrimaryBand (p) || ! display.bands[(size_t) p].used)
        return;
    const auto node = display.getNodePosition (p);
    const auto D = display.getBounds();
    // Over the strip the frequency labels stand in the display's last free row: the panel keeps clear of them.
    const int bottomLimit = bottomStrip.isVisible() ? D.getY() + display.frequencyLabelTop() : D.getBottom();

    processor.getBandSnapshots (snapshots);
    const int cp = selection.primary;
    const bool above = isPrimaryBand (cp) && snapshots[(size_t) cp].gain >= 0.0f;
    // The panel keeps its own height for the rows it shows.
    bandPanel.setBounds (bandPanelBounds (D, node, bandPanel.getHeight(), bottomLimit, above));
}

void VeskEQContent::layoutBandStrip()
{
    const int width = bandStripWidth (bottomStrip.aux1Knob.isVisible(), bottomStrip.aux2Knob.isVisible());
    std::optional<float> nodeX;
    const int p = display.selection.primary;
    if (isPrimaryBand (p) && display.bands[(size_t) p].used)
        nodeX = display.getNodePosition (p).x;
    bottomStrip.setBounds (bandStripBounds (display.getBounds(), width, nodeX));
    display.setBottomCover (display.getBottom() - bottomStrip.getY());
    layoutBandKnobs();
}

void VeskEQContent::layoutBandKnobs()
{
    const auto b = bandKnobBounds (bottomStrip.getBounds());
    freqKnob.setBounds (b.freq);
    gainKnob.setBounds (b.gain);
    timeKnob.setBounds (b.time);
    qKnob.setBounds (b.q);
}

void VeskEQContent::syncBandKnobs()
{
    processor.getBandSnapshots (snapshots);
    const int p = selection.primary;
    const bool show = bottomStrip.isVisible() && isPrimaryBand (p) && snapshots[(size_t) p].used;
    for (auto* knob : { &freqKnob, &gainKnob, &qKnob, &timeKnob })
        knob->setVisible (show);
    if (! show)
        return;

    layoutBandKnobs();
    const juce::ScopedValueSetter<bool> guard (syncing, true);
    const auto& s = snapshots[(size_t) p];
    const auto colour = SkinPalette::bandColours[p % 5];
    for (auto* knob : { &freqKnob, &gainKnob, &qKnob, &timeKnob })
    {
        knob->setColour (juce::Slider::trackColourId, colour);
        knob->setColour (juce::Slider::rotarySliderFillColourId, colour);
    }

    // A knob under a held mouse button belongs to the user until the release.
    const std::pair<juce::Slider*, std::pair<double*, float>> followers[] = {
        { &freqKnob, { &previousFreq, s.freq } }, { &gainKnob, { &previousGain, s.gain } }, { &qKnob, { &previousQ, s.q } }
    };
    for (const auto& [knob, target] : followers)
    {
        if (isHeldByMouse (*knob))
            continue;
        knob->setValue (target.second, juce::dontSendNotification);
        *target.first = target.second;
    }

    primaryVeskMode = s.veskMode;
    const double r = s.rangeValue;
    if (std::abs (timeKnob.getMaximum() - r) > 0.001)
        timeKnob.setRange (-r, r, 0.01);
    if (isHeldByMouse (timeKnob))
        return;
    timeKnob.setValue (juce::jlimit (-r, r, (double) s.time), juce::dontSendNotification);
    previousTime = timeKnob.getValue();
}

void VeskEQContent::applyBandKnob (juce::Slider& knob)
{
    if (syncing)
        return;
    struct Rule
    {
        juce::Slider* knob;
        const char* suffix;
        BandApplyMode mode;
        double* previous;
    };
    const Rule rules[] = { { &freqKnob, "freq", BandApplyMode::Ratio, &previousFreq },
                           { &gainKnob, "gain", BandApplyMode::Additive, &previousGain },
                           { &qKnob, "q", BandApplyMode::Ratio, &previousQ },
                           { &timeKnob, "time", BandApplyMode::RangeRelative, &previousTime } };
    for (const auto& rule : rules)
    {
        if (rule.knob != &knob)
            continue;
        const double x = knob.getValue();
        applyToSelectedBands (processor, selection, rule.suffix, rule.mode, x, *rule.previous);
        *rule.previous = x;
    }
}

void VeskEQContent::attachKnobGestures (juce::Slider& knob, const juce::String& suffix)
{
    attachBandDragGestures (knob, processor, suffix, [this] {
        std::vector<int> bands;
        for (int band = 0; band < numBands; ++band)
            if (selection.selected[(size_t) band])
                bands.push_back (band);
        return bands;
    });
}

juce::String VeskEQContent::formatTime (double value) const
{
    return vesk::formatTime (value, primaryVeskMode);
}

void VeskEQContent::setupBandKnobs()
{
    struct KnobSetup
    {
        juce::Slider* knob;
        const char* suffix;
        double minimum, maximum, interval, midPoint, resetValue; // midPoint 0: no skew
        const char* tooltip;
    };
    const KnobSetup setups[] = {
        { &freqKnob, "freq", 20.0, 20000.0, 0.0, 1000.0, 1000.0, "Band frequency" },
        { &gainKnob, "gain", -30.0, 30.0, 0.01, 0.0, 0.0, "Band gain" },
        { &qKnob, "q", 0.3, 6.0, 0.0, 1.0, 1.0, "Band width (Q)" },
        { &timeKnob, "time", -5.0, 5.0, 0.01, 0.0, 0.0, "Vesk: early / late arrival" },
    };
    for (const auto& k : setups)
    {
        auto& knob = *k.knob;
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setRange (k.minimum, k.maximum, k.interval);
        // The frequency and Q knobs are skewed so the given value sits at half travel.
        if (k.midPoint > 0.0)
            knob.setSkewFactorFromMidPoint (k.midPoint);
        knob.setMouseDragSensitivity (120);
        knob.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        knob.setLookAndFeel (&mainLook);
        knob.setDoubleClickReturnValue (true, k.resetValue, juce::ModifierKeys::altModifier);
        knob.setTooltip (k.tooltip);
        knob.onValueChange = [this, &knob] { applyBandKnob (knob); };
        attachKnobGestures (knob, k.suffix);
    }
    freqKnob.textFromValueFunction = [] (double v) { return formatFrequency (v); };
    gainKnob.textFromValueFunction = [] (double v) { return formatGain (v); };
    qKnob.textFromValueFunction = [] (double v) { return formatQ (v); };
    timeKnob.textFromValueFunction = [this] (double v) { return formatTime (v); };
}
} // namespace vesk
