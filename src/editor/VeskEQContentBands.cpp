// The content's band controls: the band panel and the strip beside the primary band's node, shown
// for the editor's selection, and the four band knobs on the strip.
#include "editor/look/PointerGlow.h"
#include "editor/look/SkinPalette.h"
#include "editor/VeskEQContent.h"
#include "editor/eq/BandApply.h"
#include "editor/eq/BandControlPlacement.h"
#include "editor/eq/BandGestures.h"
#include "editor/eq/TableRange.h"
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

constexpr int fadeInMs = 130;

/** Fades a hidden component in, or takes a fading one back to full opacity, and raises it. */
void fadeInToFront (juce::Component& c)
{
    if (c.isVisible())
        c.setAlpha (1.0f);
    else
        juce::Desktop::getInstance().getAnimator().fadeIn (&c, fadeInMs);
    c.toFront (false);
}
} // namespace

void VeskEQContent::applySelection (const Selection& newSelection)
{
    model.selection.set (newSelection);
}

void VeskEQContent::selectionChanged()
{
    if (! isPrimaryBand (selection.primary))
        hideBandControls();
    else
        showBandControls();
    syncBandKnobs();
}

void VeskEQContent::selectBand (int band)
{
    auto chosen = selection;
    if (! isPrimaryBand (band) || ! chosen.selected[(size_t) band])
    {
        chosen.selected.fill (false);
        if (isPrimaryBand (band))
            chosen.selected[(size_t) band] = true;
    }
    chosen.primary = isPrimaryBand (band) ? band : -1;
    // A click on the band already primary changes nothing, yet brings its controls back up.
    if (chosen == selection)
        selectionChanged();
    else
        model.selection.set (chosen);
}

void VeskEQContent::showBandControls()
{
    // A band added by this very click may not have reached the display through the editor model yet.
    if (isPrimaryBand (selection.primary) && ! display.bands[(size_t) selection.primary].used)
        display.refreshBands();
    // The panel and the strip follow the selection after the content: what they show for it now
    // decides their size and rows, which the layout below reads.
    bandPanel.refresh();
    bottomStrip.refresh();
    layoutBandStrip();
    fadeInToFront (bottomStrip);
    layoutBandKnobs();
    for (auto* knob : { &freqKnob, &gainKnob, &timeKnob, &qKnob })
        knob->toFront (false);
    syncBandKnobs();
    placeBandPanel();
    fadeInToFront (bandPanel);
    // The fade holds the bounds it began with; whatever moved meanwhile is placed once it is over.
    placeAfterFadeIn.startTimer (fadeInMs + 20);
}

void VeskEQContent::PlaceAfterFadeIn::timerCallback()
{
    stopTimer();
    content.refreshFromModel (0);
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
    const int p = selection.primary;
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
    const int p = selection.primary;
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

    primaryVeskMode = s.veskMode;
    // The time knob spans the band's own vesk range, which its mode and range choice set.
    const double r = s.rangeValue;
    if (std::abs (timeKnob.getMaximum() - r) > 0.001)
        timeKnob.setRange (-r, r, bandRange (BandParameterIds::time).interval);
    for (auto& binding : knobBindings)
        binding->bind (p);
}

void VeskEQContent::applyBandKnob (juce::Slider& knob)
{
    if (syncing)
        return;
    const juce::Slider* knobs[] = { &freqKnob, &gainKnob, &qKnob, &timeKnob };
    for (size_t i = 0; i < knobBindings.size(); ++i)
        if (knobs[i] == &knob)
            knobBindings[i]->knobMoved (selection);
}

void VeskEQContent::attachKnobGestures (juce::Slider& knob, const juce::String& suffix)
{
    attachBandDragGestures (knob, processor, suffix,
                            [this]
                            {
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
        BandApplyMode mode;
        const char* tooltip;
    };
    const KnobSetup setups[] = {
        { &freqKnob, "freq", BandApplyMode::Ratio, "Band frequency" },
        { &gainKnob, "gain", BandApplyMode::Additive, "Band gain" },
        { &qKnob, "q", BandApplyMode::Ratio, "Band width (Q)" },
        { &timeKnob, "time", BandApplyMode::RangeRelative, "Vesk: early / late arrival" },
    };
    for (size_t i = 0; i < std::size (setups); ++i)
    {
        const auto& k = setups[i];
        auto& knob = *k.knob;
        knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        // Range, skew and default from the parameter table; the time knob's range is the band's own.
        knobBindings[i] = std::make_unique<BandKnobBinding> (processor, knob, k.suffix, k.mode, k.knob != &timeKnob);
        knob.setMouseDragSensitivity (120);
        knob.setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
        knob.setLookAndFeel (&mainLook);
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
