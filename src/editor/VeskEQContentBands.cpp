// The content's band controls: the band panel and the strip beside the primary band's node, shown
// for the editor's selection, and the knobs over the strip.
#include "editor/VeskEQContent.h"
#include "editor/eq/BandControlPlacement.h"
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
    stripKnobs.layout (bottomStrip.getBounds());
    stripKnobs.toFront();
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
    stripKnobs.layout (bottomStrip.getBounds());
}

void VeskEQContent::syncBandKnobs()
{
    processor.getBandSnapshots (snapshots);
    const int p = selection.primary;
    const bool show = bottomStrip.isVisible() && isPrimaryBand (p) && snapshots[(size_t) p].used;
    stripKnobs.setVisible (show);
    if (! show)
        return;

    stripKnobs.layout (bottomStrip.getBounds());
    stripKnobs.follow (p, snapshots[(size_t) p]);
}
} // namespace vesk
