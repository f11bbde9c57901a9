/*
 * Builds the plugin's whole editor surface and keeps it in step with the processor. It creates
 * every panel, gives each a look, wires their callbacks to its own methods, and paints the header
 * and footer bars itself. The selection lives in the editor model: changes arrive at
 * selectionChanged, which shows or hides the band panel and strip, and syncBandKnobs then reads
 * fresh band snapshots from the processor to place and feed the knobs over the strip. Modulation
 * rings are rebuilt through the assign controller when the highlighted source, the matrix or the
 * preset state changes, and the content answers that controller's questions about targets, source
 * names and drag origins. Menus are built and handled by separate functions, and their results
 * come back through a SafePointer, so a content deleted while a menu is open ignores the result.
 */
#include "editor/VeskEQContent.h"

#include "editor/WindowSizing.h"
#include "editor/eq/BandControlPlacement.h"
#include "editor/look/EditorPaths.h"
#include "editor/look/PanelGeometry.h"
#include "editor/look/PopInAnimation.h"
#include "editor/look/PopupMenuShow.h"
#include "editor/look/ShadowedText.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/StyleProperties.h"
#include "editor/look/UiFont.h"
#include "editor/presets/PresetDialogs.h"
#include "processor/EditorStateProperties.h"
#include "processor/ModulationModel.h"
#include "processor/VeskEQProcessor.h"

#include <cmath>

namespace vesk
{
namespace
{
using Props = EditorStateProperties;

/** What the content shows before its first look at the processor: every slot unused. */
BandSnapshot emptySnapshot()
{
    BandSnapshot s;
    s.on = false;
    s.rangeValue = 5.0f;
    s.rangeChoice = 0;
    s.aux2 = 0.0f;
    s.smoothVesk = false;
    s.modAux2 = 0.0f;
    return s;
}

void pointingHand (juce::Component& c)
{
    c.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// True only for a real band index from 0 to numBands - 1; the -1 used for "no primary band" fails.
bool isPrimaryBand (int band) noexcept
{
    return band >= 0 && band < numBands;
}

// Also times placeAfterFadeIn, which waits this long plus 20 ms before placing the band controls
// again.
constexpr int fadeInMs = 130;

/** Fades a hidden component in, or takes a fading one back to full opacity, and raises it. */
void fadeInToFront (juce::Component& c)
{
    // A component that is already shown, or still fading in, is set straight to full opacity; only
    // a hidden one gets the animator's fade, so no second fade starts over a running one.
    if (c.isVisible())
        c.setAlpha (1.0f);
    else
        juce::Desktop::getInstance().getAnimator().fadeIn (&c, fadeInMs);
    c.toFront (false);
}

// Ids stay non-zero because PopupMenu reports 0 for a dismissed menu. Window sizes take
// firstWindowSizeId plus their index (10 to 16 for the seven sizes), and skins take firstSkinId
// plus theirs, so the two ranges stay apart.
enum SettingsMenuId
{
    initializeId = 1,
    showUserFolderId = 2,
    reorderSerialId = 4,
    firstWindowSizeId = 10,
    firstSkinId = 30
};

enum HelpMenuId
{
    tooltipsId = 1,
    helpOverlayId = 2
};

// Labels for the window size submenu, one per snap width and in the same order; the assert keeps
// both lists the same length.
constexpr const char* windowSizeNames[] = { "75 %", "87 %", "100 %", "112 %", "125 %", "150 %", "200 %" };
static_assert (std::size (windowSizeNames) == window::snapWidths.size());

// The time in ms the pointer must rest before the tooltip window shows a tip.
constexpr int tooltipDelayMs = 60;
} // namespace

// Without a shared model, ownModel is made first and model binds to it. This depends on ownModel
// being declared before model, since members are initialised in declaration order.
VeskEQContent::VeskEQContent (VeskEQProcessor& p, EditorModel* sharedModel)
    : processor (p), ownModel (sharedModel == nullptr ? std::make_unique<EditorModel> (p) : nullptr),
      model (sharedModel != nullptr ? *sharedModel : *ownModel), display (p, &model.selection), bandPanel (p, &model.selection),
      bottomStrip (p, &model.selection), masterSection (p), selection (model.selection.get()), modulationSection (p),
      curveEditor (p), matrixPanel (p), serialPanel (p)
{
    // Until the first refresh reads the processor, every slot reads as unused.
    snapshots.fill (emptySnapshot());

    mainLook.setupColours();
    barLook.setupColours();
    setLookAndFeel (&mainLook);
    // paint fills the whole area, so JUCE need not paint what lies behind the content.
    setOpaque (true);

    addAndMakeVisible (display);
    // The band panel and strip start hidden; showBandControls fades them in once a band is
    // primary.
    addChildComponent (bandPanel);
    addChildComponent (bottomStrip);
    addAndMakeVisible (masterSection);

    // A content built anew (a skin change) starts with nothing selected, as a new window does.
    model.selection.set ({});
    model.selection.addListener (this);
    // The click point is ignored; only the band index decides what the selection becomes.
    display.onBandClicked = [this] (int band, juce::Point<float>) { selectBand (band); };
    // The selection is cleared first, so the knob sync below finds no primary band and, with the
    // strip hidden, hides the strip knobs.
    bandPanel.onBandsDeleted = [this]
    {
        model.selection.set ({});
        hideBandControls();
        syncBandKnobs();
    };

    stripKnobs.addTo (*this);
    masterSection.setLookAndFeel (&barLook);

    macroStrip.addTo (*this);
    // Pressing a macro's source chip makes it the highlighted source, so the rings show that
    // macro's assignments instead of the section's.
    macroStrip.onSourcePressed = [this] (int source)
    {
        highlightedSource = source;
        rebuildModRings();
    };
    // The macro and its chip are pinned before every drag step, so the assigner works with this
    // macro rather than the section's drag source; isUp marks the release.
    macroStrip.onSourceDrag = [this] (int source, MacroChip& chip, juce::Point<int> at, bool isUp)
    {
        assigner.pinDragSource (source, &chip);
        assigner.dragSourceToTarget (at, isUp);
    };
    // The content listens to each macro knob and its children, so its own mouseDown sees presses
    // on them and can highlight that macro.
    for (int i = 0; i < numMacros; ++i)
        macroStrip.getKnob (i).addMouseListener (this, true);

    // The toggle state is what display.setDrawMode receives. onDrawFinished below turns it off
    // without a click notification, so draw mode is not set again.
    drawButton.setClickingTogglesState (true);
    drawButton.setLookAndFeel (&mainLook);
    pointingHand (drawButton);
    drawButton.setColour (juce::TextButton::buttonOnColourId, SkinPalette::accentAlt.withAlpha (0.35f));
    drawButton.onClick = [this] { display.setDrawMode (drawButton.getToggleState()); };
    addAndMakeVisible (drawButton);

    header.addTo (*this);
    header.onPresetMenu = [this] { showPresetMenu(); };
    header.onSaveMenu = [this] { showSaveMenu(); };
    header.onPreviousPreset = [this] { loadPreviousPreset(); };
    header.onNextPreset = [this] { loadNextPreset(); };
    header.onHelpMenu = [this] { showHelpMenu(); };
    header.onSettingsMenu = [this] { showSettingsMenu(); };

    display.onDrawFinished = [this] { drawButton.setToggleState (false, juce::dontSendNotification); };

    helpOverlay.title = "VESK EQ - the basics";
    helpOverlay.body = "It's an EQ where bands can also move stuff in TIME. That's the vesk. Boost something, hold SHIFT "
                       "and drag it sideways, listen.\n\n"
                       "Click the curve to add a band. Drag it around. Wheel changes Q. Alt-click bypasses, delete "
                       "deletes.\n\n"
                       "The menus on each band pick its shape and vesk mode. Try them all, some of them are not normal "
                       "lol (the PAIN knob is honest).\n\n"
                       "DRAW: sketch a curve right on the display. Draw a loop and the loop becomes a vesk.\n\n"
                       "The bottom row is modulation. Drag a + ball onto any knob: purple = LFOs, amber = macros, green "
                       "= envelope followers. Drag the glowing ring to set how much.\n\n"
                       "MIX, AUTO GAIN and friends live bottom right. The little lock keeps MIX put when you change "
                       "presets.\n\n"
                       "Hover anything for a tooltip, that's where the details are.\n\n"
                       "click anywhere to close";
    aboutOverlay.aboutMode = true;
    addChildComponent (helpOverlay);
    addChildComponent (aboutOverlay);

    addChildComponent (namePrompt);
    namePrompt.onSave = [this] (const juce::String& name) { saveAsNewPreset (name); };

    modulationSection.setLookAndFeel (&barLook);
    addAndMakeVisible (modulationSection);
    addChildComponent (curveEditor);
    modulationSection.onEditCurve = [this] (int lfo) { openCurveEditor (lfo); };
    curveEditor.onClose = [this] { curveEditor.setVisible (false); };
    addChildComponent (matrixPanel);
    modulationSection.onOpenMatrix = [this] { showMatrixPanel(); };
    matrixPanel.onChanged = [this] { rebuildModRings(); };
    addChildComponent (serialPanel);
    modulationSection.onSourceDrag = [this] (juce::Point<int> at, bool isUp) { assigner.dragSourceToTarget (at, isUp); };
    modulationSection.onTabChanged = [this]
    {
        highlightedSource = -1;
        rebuildModRings();
    };

    footerButton.setLookAndFeel (&barLook);
    // A style property that the bar look reads when it draws this button.
    footerButton.getProperties().set (StyleProperties::footArrow, true);
    footerButton.onClick = [this] { toggleFooter(); };
    addAndMakeVisible (footerButton);

    // The footer state is kept in the processor's editor properties, so a new content starts as
    // the last one left it. Without a stored value the footer is open.
    footerOpen = (bool) Props::read (processor, Props::footerOpen, true);

    addChildComponent (assigner.getDragOverlay());

    pointingHand (footerButton);

    // setSize lays out once at the design size; applyFooterState then shows or hides the footer
    // parts and lays out again.
    setSize (designWidth, designHeight);
    applyFooterState();
    setupTooltips();
    updateTooltipWindow();

    // Only a model owned here is told to watch this component; a shared model is set up by whoever
    // owns it.
    if (ownModel != nullptr)
        ownModel->setWatchedComponent (this);
    model.addListener (this);
    display.showBands (model.getBands());
    refreshFromModel (EditorModel::everything);
}

VeskEQContent::~VeskEQContent()
{
    // JUCE holds looks weakly, but these children are drawn with looks this component owns and
    // destroys before them.
    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &drawButton, &footerButton, &modulationSection, &masterSection, this })
        c->setLookAndFeel (nullptr);
    // Listeners come off before any member is destroyed, so a change in a shared model never
    // reaches a half-destroyed content.
    model.selection.removeListener (this);
    model.removeListener (this);
    stopTimer();
}

//==============================================================================
void VeskEQContent::toggleFooter()
{
    // The new state is written to the processor at once, so the next content opens with it.
    footerOpen = ! footerOpen;
    Props::write (processor, Props::footerOpen, footerOpen);
    applyFooterState();
}

void VeskEQContent::applyFooterState()
{
    // "x" closes an open footer and "^" opens a closed one.
    footerButton.setButtonText (footerOpen ? "x" : "^");
    masterSection.setVisible (footerOpen);
    modulationSection.setVisible (footerOpen);
    macroStrip.setVisible (footerOpen);
    // The footer height moves the display and the strip; resized then places them, and the knobs,
    // for the new height.
    syncBandKnobs();
    resized();
    repaint();
}

void VeskEQContent::resized()
{
    // All positions are in design pixels. Example: at 1080 × 705 with the footer open (117), the
    // display is 1032 × 522 at (24, 66).
    const int W = getWidth(), H = getHeight(), t = footerHeight();
    display.setBounds (24, 66, W - 48, H - t - 66);
    if (footerOpen)
        footerButton.setBounds (W - 26, H - 114, 18, 15);
    else
        footerButton.setBounds (W / 2 - 32, H - 15, 64, 13);
    drawButton.setBounds (display.getRight() - 62, display.getY() + 2, 56, 17);
    masterSection.setBounds (716, H - 111, 331, 102);
    modulationSection.setBounds (410, H - 116, 250, 114);
    header.layout (W);
    macroStrip.layout (H);

    // Only visible band controls are placed, because their layout reads the primary band's node.
    if (bottomStrip.isVisible())
        layoutBandStrip();
    if (bandPanel.isVisible())
        placeBandPanel();
    // The prompt and the curve editor are re-centred only while one of them shows; hidden ones
    // keep their old bounds until then.
    if (namePrompt.isVisible() || curveEditor.isVisible())
    {
        namePrompt.setBounds ((W - 340) / 2, 200, 340, 112);
        curveEditor.setBounds ((W - 460) / 2, 180, 460, 260);
    }
    for (auto* panel : { static_cast<juce::Component*> (&matrixPanel), static_cast<juce::Component*> (&serialPanel) })
    {
        if (! panel->isVisible())
            continue;
        // A panel dragged partly off the content comes back inside at the next layout.
        const int w = juce::jmin (panel->getWidth(), W), h = juce::jmin (panel->getHeight(), H);
        // Example: W 1080 and a 640-wide panel at x 600 give x = min(max(0, 600), 1080 - 640) =
        // 440.
        const int x = juce::jmin (juce::jmax (0, panel->getX()), W - w);
        const int y = juce::jmin (juce::jmax (0, panel->getY()), H - h);
        panel->setBounds (x, y, w, h);
    }
    // An open overlay always covers the whole content.
    for (auto* overlay : { &aboutOverlay, &helpOverlay })
        if (overlay->isVisible())
            overlay->setBounds (0, 0, W, H);
}

// Draws the bar gradients, the logo and title, and, in the open footer, two dividers and the
// MACROS label; the children draw over all of it.
void VeskEQContent::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight(), t = footerHeight();
    const auto white = juce::Colours::white;
    g.fillAll (SkinPalette::windowFill);

    g.setGradientFill (juce::ColourGradient::vertical (SkinPalette::barTop, 0.0f, SkinPalette::barBottom, (float) headerHeight));
    g.fillRect (0, 0, W, headerHeight);
    // A one-pixel highlight along the top edge, faint on dark skins and strong on light ones.
    g.setColour (white.withAlpha ((juce::uint8) (skinIsDark ? 13 : 140)));
    g.fillRect (0, 0, W, 1);
    g.setColour (SkinPalette::barLine);
    g.fillRect (0, headerHeight - 1, W, 1);

    auto logo = getLogoPath();
    // The logo is scaled to fit a 32 × 24 box at (22, 12) with its proportions kept.
    logo.applyTransform (logo.getTransformToScaleToFit ({ 22.0f, 12.0f, 32.0f, 24.0f }, true));
    g.setColour (skinIsDark ? SkinPalette::accent.brighter (0.35f) : SkinPalette::barText);
    g.fillPath (logo);

    drawShadowedText (g, "VESK EQ", { 64, 0, 300, headerHeight }, makeUiBoldFont (20.0f).withExtraKerningFactor (0.42f),
                      SkinPalette::barText, juce::Justification::centredLeft);

    const int y0 = H - t;
    g.setGradientFill (juce::ColourGradient::vertical (SkinPalette::barTop, (float) y0, SkinPalette::barBottom, (float) H));
    g.fillRect (0, y0, W, t);
    g.setColour (white.withAlpha ((juce::uint8) 140));
    g.fillRect (0, y0, W, 1);
    g.setColour (SkinPalette::barLine);
    // A dark line just above the footer's top edge, under the light line drawn at y0.
    g.fillRect (0, y0 - 1, W, 1);

    if (footerOpen)
    {
        // Both dividers still use barLine from above. They sit at x 402 and 666, which separates
        // the macros, the modulation section (410 to 660) and the master section (716).
        g.fillRect (402, y0 + 12, 1, t - 24);
        g.fillRect (666, y0 + 12, 1, t - 24);
        drawShadowedText (g, "MACROS", { 24, y0 + 9, 120, 15 }, makeUiFont (13.0f), SkinPalette::barTextDim,
                          juce::Justification::centredLeft);
    }
}

//==============================================================================
void VeskEQContent::mouseDown (const juce::MouseEvent& e)
{
    // A press on a modulation target lights its glow.
    startTimer (33);
    // A press on a macro knob, or on a direct child of one, makes that macro the highlighted
    // source.
    auto* pressed = e.originalComponent;
    for (int i = 0; i < numMacros; ++i)
    {
        auto* knob = &macroStrip.getKnob (i);
        if (pressed == knob || (pressed != nullptr && pressed->getParentComponent() == knob))
        {
            highlightedSource = firstMacroSource + i;
            rebuildModRings();
            break;
        }
    }

    // True only when the press landed on the content itself, not on a child reported through a
    // mouse listener.
    const bool onContent = pressed == this;
    // With DRAW on, a press on the content outside the display only ends draw mode.
    if (drawButton.getToggleState() && onContent && ! display.getBounds().contains (e.getPosition()))
    {
        drawButton.setToggleState (false, juce::dontSendNotification);
        leaveDrawMode();
        return;
    }

    // A right press on any assign target, or inside one, opens that target's assign menu. Targets
    // are rebuilt first so they match the panels shown now. Every right press ends here.
    if (e.mods.isRightButtonDown())
    {
        assigner.rebuildTargets();
        for (const auto& target : assigner.getTargets())
        {
            if (target.component != nullptr && pressed != nullptr
                && (pressed == target.component || target.component->isParentOf (pressed)))
            {
                assigner.showAssignMenu (target);
                break;
            }
        }
        return;
    }

    if (! onContent)
        return;
    const auto at = e.getPosition();
    // The left 220 pixels of the header (logo and title) open the about overlay, which pops in
    // from the logo area to cover the content.
    if (at.y < headerHeight && at.x < 220)
    {
        animatePopIn (aboutOverlay, { 24, 8, 180, 32 }, getLocalBounds());
        aboutOverlay.toFront (false);
    }
    else if (at.y < getHeight() - footerHeight())
    {
        hideBandControls();
    }
}

void VeskEQContent::leaveDrawMode()
{
    display.leaveDrawMode();
}

//==============================================================================
// The band controls: the band panel and the strip beside the primary band's node, shown for the
// editor's selection, and the knobs over the strip.
void VeskEQContent::applySelection (const Selection& newSelection)
{
    // Goes through the model, so every listener follows, this content included through
    // selectionChanged.
    model.selection.set (newSelection);
}

void VeskEQContent::selectionChanged()
{
    if (! isPrimaryBand (selection.primary))
        hideBandControls();
    else
        showBandControls();
    // Runs in both branches, so hiding the controls also hides the strip knobs.
    syncBandKnobs();
}

// A click on a band that is already selected keeps the selection and only makes that band primary.
// Any other click replaces the selection with that band alone, or with nothing for a negative
// index. Example: with bands 1 and 3 selected, clicking 3 keeps {1, 3} with 3 as primary; clicking
// 2 gives {2} with 2 as primary.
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
    if (isPrimaryBand (selection.primary) && ! display.getBands()[(size_t) selection.primary].used)
        display.refreshBands();
    // The panel and the strip follow the selection after the content: what they show for it now
    // decides their size and rows, which the layout below reads.
    bandPanel.refresh();
    bottomStrip.refresh();
    // The strip is laid out before its fade starts; the knobs are placed over its new bounds and
    // raised above it.
    layoutBandStrip();
    fadeInToFront (bottomStrip);
    stripKnobs.layout (bottomStrip.getBounds());
    stripKnobs.toFront();
    syncBandKnobs();
    // The panel is placed after the strip is shown, because its lower limit depends on whether the
    // strip is visible.
    placeBandPanel();
    fadeInToFront (bandPanel);
    // The fade holds the bounds it began with; whatever moved meanwhile is placed once it is over.
    placeAfterFadeIn.startTimer (fadeInMs + 20);
}

void VeskEQContent::PlaceAfterFadeIn::timerCallback()
{
    // Stops itself, so it fires once per show; a later show restarts the wait.
    stopTimer();
    content.refreshFromModel (0);
}

void VeskEQContent::hideBandControls()
{
    // A control on screen fades out through a proxy image (the animator's last flag) while the
    // real component is hidden at once, so layout and clicks see it gone immediately.
    for (auto* c : { static_cast<juce::Component*> (&bandPanel), static_cast<juce::Component*> (&bottomStrip) })
    {
        if (! c->isVisible())
            continue;
        if (c->isShowing())
            juce::Desktop::getInstance().getAnimator().animateComponent (c, c->getBounds(), 0.0f, 150, true, 1.0, 1.0);
        c->setVisible (false);
    }
    // The display no longer keeps its bottom rows clear for the strip.
    display.setBottomCover (0);
}

void VeskEQContent::placeBandPanel()
{
    const int p = selection.primary;
    // With no primary band, or none the display has yet, there is no node to place the panel
    // against.
    if (! isPrimaryBand (p) || ! display.getBands()[(size_t) p].used)
        return;
    const auto node = display.getNodePosition (p);
    const auto D = display.getBounds();
    // Over the strip the frequency labels stand in the display's last free row: the panel keeps clear of them.
    const int bottomLimit = bottomStrip.isVisible() ? D.getY() + display.frequencyLabelTop() : D.getBottom();

    // Fresh snapshots make the side follow the band's current gain: the flag passed on is true for
    // a gain of zero or more and false for a cut.
    processor.getBandSnapshots (snapshots);
    const int cp = selection.primary;
    const bool above = isPrimaryBand (cp) && snapshots[(size_t) cp].gain >= 0.0f;
    // The panel keeps its own height for the rows it shows.
    bandPanel.setBounds (bandPanelBounds (D, node, bandPanel.getHeight(), bottomLimit, above));
}

void VeskEQContent::layoutBandStrip()
{
    // The width depends on which aux knobs the strip shows. With no used primary band, nodeX stays
    // empty and bandStripBounds gets no node.
    const int width = bandStripWidth (bottomStrip.aux1Knob.isVisible(), bottomStrip.aux2Knob.isVisible());
    std::optional<float> nodeX;
    const int p = selection.primary;
    if (isPrimaryBand (p) && display.getBands()[(size_t) p].used)
        nodeX = display.getNodePosition (p).x;
    bottomStrip.setBounds (bandStripBounds (display.getBounds(), width, nodeX));
    // Example: with the display's bottom at 588 and the strip's top at 540, the display keeps its
    // lowest 48 pixels clear.
    display.setBottomCover (display.getBottom() - bottomStrip.getY());
    stripKnobs.layout (bottomStrip.getBounds());
}

void VeskEQContent::syncBandKnobs()
{
    processor.getBandSnapshots (snapshots);
    const int p = selection.primary;
    // The knobs show only over a visible strip whose primary band is in use; otherwise they hide
    // and keep their last layout.
    const bool show = bottomStrip.isVisible() && isPrimaryBand (p) && snapshots[(size_t) p].used;
    stripKnobs.setVisible (show);
    if (! show)
        return;

    stripKnobs.layout (bottomStrip.getBounds());
    stripKnobs.follow (p, snapshots[(size_t) p]);
}

//==============================================================================
// What the assign controller asks of the content: which knobs are targets, the sources' names and
// where a drag from the source section starts.
void VeskEQContent::collectTargets (std::vector<ModTarget>& modTargets)
{
    // The order is fixed: master knobs, macros, then the section's knobs, then, with a primary
    // band, the band panel's, the strip's and the strip knobs, each mapped to that band's
    // parameter id. A name a panel has no slider for is skipped.
    modTargets.push_back ({ &masterSection.outKnob, "outGain" });
    modTargets.push_back ({ &masterSection.mixKnob, "mix" });
    for (int n = 0; n < numMacros; ++n)
        modTargets.push_back ({ &macroStrip.getKnob (n), "macro" + juce::String (n + 1) });
    auto& section = modulationSection;
    // These ids carry the index of the tab shown now, so the same knob targets another parameter
    // after a tab change.
    modTargets.push_back ({ &section.rateKnob, "grate" + juce::String (section.selectedLfo) });
    modTargets.push_back ({ &section.attackKnob, "envatk" + juce::String (section.selectedFollower) });
    modTargets.push_back ({ &section.releaseKnob, "envrel" + juce::String (section.selectedFollower) });

    if (const int p = selection.primary; p >= 0 && p < numBands)
    {
        for (const char* name : { "freq", "gain", "q", "time", "fb" })
            if (auto* knob = bandPanel.getSliderFor (name))
                modTargets.push_back ({ knob, bandParamId (p, name) });
        for (const char* name : { "aux1", "aux2", "fb" })
            if (auto* knob = bottomStrip.getSliderFor (name))
                modTargets.push_back ({ knob, bandParamId (p, name) });
        const std::pair<StripKnobs::Knob, const char*> bandKnobs[] {
            { StripKnobs::freq, "freq" }, { StripKnobs::gain, "gain" }, { StripKnobs::q, "q" }, { StripKnobs::time, "time" }
        };
        for (const auto& [knob, name] : bandKnobs)
            modTargets.push_back ({ &stripKnobs.getKnob (knob), bandParamId (p, name) });
    }
}

juce::String VeskEQContent::getSourceName (int source) const
{
    // LFO sources count from 0, so source 0 reads "Grand LFO 1". Macros take their label from the
    // strip, and a source in no range gets an empty name.
    if (isLfoSource (source))
        return "Grand LFO " + juce::String (source + 1);
    if (isMacroSource (source))
        return macroStrip.getLabel (source - firstMacroSource).getText();
    if (isFollowerSource (source))
        return "Env Follower " + juce::String (source - firstFollowerSource + 1);
    return {};
}

void VeskEQContent::refreshMacroNames()
{
    macroStrip.refreshNames (processor.getAssignments());
}

void VeskEQContent::rebuildModRings()
{
    // The place is recorded first, so later checks can tell whether anything the rings depend on
    // has moved.
    builtRingPlace = ringPlace();
    assigner.rebuildTargets();
    const int highlight = highlightedSource >= 0 ? highlightedSource : modulationSection.currentSource();
    assigner.rebuildRings (highlight, { &bandPanel, &bottomStrip });
}

void VeskEQContent::assignmentsEdited()
{
    rebuildModRings();
}

int VeskEQContent::getSectionDragSource() const
{
    // A tab being dragged wins over the section's current source, and follower tabs are checked
    // before LFO tabs; getSectionDragOrigin below follows the same order.
    if (modulationSection.draggedFollowerTab >= 0)
        return firstFollowerSource + modulationSection.draggedFollowerTab;
    if (modulationSection.draggedLfoTab >= 0)
        return modulationSection.draggedLfoTab;
    return modulationSection.currentSource();
}

juce::Component& VeskEQContent::getSectionDragOrigin()
{
    auto& section = modulationSection;
    if (section.draggedFollowerTab >= 0)
        return section.envelopeTabs[(size_t) section.draggedFollowerTab];
    if (section.draggedLfoTab >= 0)
        return section.lfoTabs[(size_t) section.draggedLfoTab];
    return section.dragChip;
}

//==============================================================================
// The presets, the name prompt, and the settings and help menus.
PresetStore::RootFunction VeskEQContent::presetRoot = PresetStore::defaultPresetRoot;

// The handler is a template argument, so one function serves both menus. The SafePointer becomes
// null if the content is deleted while the menu is open, and the result is then dropped.
template <void (VeskEQContent::*handler) (int)>
void VeskEQContent::showMenu (juce::PopupMenu menu, juce::Component& button)
{
    showMenuAt (std::move (menu), button, &barLook,
                [safe = juce::Component::SafePointer<VeskEQContent> (this)] (int result)
                {
        if (safe != nullptr)
            ((*safe).*handler) (result);
    });
}

//==============================================================================
void VeskEQContent::showPresetMenu()
{
    // The preset menus show through the preset manager, drawn with the bar look at their header
    // buttons.
    presetManager.showPresetMenu (header.getButton (HeaderBar::presetName), &barLook);
}

void VeskEQContent::showSaveMenu()
{
    presetManager.showSaveMenu (header.getButton (HeaderBar::save), &barLook);
}

void VeskEQContent::loadNextPreset()
{
    presetManager.loadNextPreset();
}

void VeskEQContent::loadPreviousPreset()
{
    presetManager.loadPreviousPreset();
}

void VeskEQContent::saveAsNewPreset (const juce::String& name)
{
    presetManager.saveAsNewPreset (name);
}

void VeskEQContent::showPresetName (const juce::String& name)
{
    header.showPresetName (name);
}

void VeskEQContent::presetStateChanged()
{
    rebuildModRings();
    refreshMacroNames();
}

void VeskEQContent::showNamePrompt()
{
    // Pops in from the save button to a box centred across the content, 200 pixels down.
    namePrompt.popIn (header.getButton (HeaderBar::save).getBounds(),
                      { (getWidth() - NamePrompt::promptWidth) / 2, 200, NamePrompt::promptWidth, NamePrompt::promptHeight });
}

void VeskEQContent::askToReplace (const juce::File& file, std::function<void (bool)> answer)
{
    askToReplacePreset (*this, file, std::move (answer));
}

void VeskEQContent::reportSaveFailure (const juce::String& message)
{
    showPresetSaveFailure (*this, message);
}

//==============================================================================
juce::PopupMenu VeskEQContent::buildSettingsMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (initializeId, "Initialize preset");
    menu.addItem (showUserFolderId, "Show user presets folder");
    // Reordering is offered only while the bandsSerial parameter is above 0.5.
    const bool serial = processor.getParameterState().getRawParameterValue ("bandsSerial")->load() > 0.5f;
    menu.addItem (reorderSerialId, "Reorder serial bands...", serial);

    // The width comes from the parent, or is the design width when there is no parent. A size is
    // ticked only when it equals a snap width exactly.
    const auto* editorWindow = getParentComponent();
    const int width = editorWindow != nullptr ? editorWindow->getWidth() : designWidth;
    juce::PopupMenu sizes;
    for (size_t i = 0; i < window::snapWidths.size(); ++i)
        sizes.addItem (firstWindowSizeId + (int) i, windowSizeNames[i], true, window::snapWidths[i] == width);
    menu.addSubMenu ("Window size", sizes);

    juce::PopupMenu skins;
    for (int i = 0; i < Skin::count; ++i)
        skins.addItem (firstSkinId + i, Skin::names[i], true, i == currentSkin);
    menu.addSubMenu ("Skin", skins);
    return menu;
}

void VeskEQContent::handleSettingsMenuResult (int result)
{
    // Both offsets are worked out first. A dismissed menu's 0 matches no branch, since both
    // offsets are then negative. Example: result 32 gives sizeIndex 22, beyond the seven sizes,
    // and skin 2.
    const int sizeIndex = result - firstWindowSizeId;
    const int skin = result - firstSkinId;
    if (result == initializeId)
    {
        presetManager.initializePreset();
    }
    else if (result == showUserFolderId)
    {
        // The folder is revealed only when the store has one and a reveal function is set.
        if (const auto folder = presetStore.userPresetDirectory(); folder != juce::File() && revealFolder != nullptr)
            revealFolder (folder);
    }
    else if (result == reorderSerialId)
    {
        serialPanel.open();
    }
    else if (sizeIndex >= 0 && sizeIndex < (int) window::snapWidths.size())
    {
        if (auto* editorWindow = getParentComponent())
        {
            const int width = window::snapWidths[(size_t) sizeIndex];
            // The height keeps the design aspect. Example: a width of 1350 gives lround(1350 × 705
            // / 1080) = 881.
            editorWindow->setSize (width, (int) std::lround (width * (double) designHeight / designWidth));
        }
    }
    else if (skin >= 0 && skin < Skin::count)
    {
        // The skin is stored before the callback, so the content that replaces this one reads it.
        Props::write (processor, Props::skinIdx, skin);
        // The editor replaces this content later, from the message loop: nothing here may run
        // after the content is gone.
        if (onSkinChanged != nullptr)
            onSkinChanged();
    }
}

void VeskEQContent::showSettingsMenu()
{
    showMenu<&VeskEQContent::handleSettingsMenuResult> (buildSettingsMenu(), header.getButton (HeaderBar::settings));
}

//==============================================================================
bool VeskEQContent::tooltipsOn() const
{
    // Off only when the stored value is 0; with nothing stored, tooltips are on.
    return (int) Props::read (processor, Props::tipsOn, 1) != 0;
}

juce::PopupMenu VeskEQContent::buildHelpMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (tooltipsId, "Tooltips", true, tooltipsOn());
    menu.addSeparator();
    menu.addItem (helpOverlayId, "What everything does...");
    return menu;
}

void VeskEQContent::handleHelpMenuResult (int result)
{
    if (result == tooltipsId)
    {
        // Flips the stored flag, then creates or destroys the tooltip window to match it.
        Props::write (processor, Props::tipsOn, tooltipsOn() ? 0 : 1);
        updateTooltipWindow();
    }
    else if (result == helpOverlayId)
    {
        // The help overlay pops in from the help button to cover the content.
        animatePopIn (helpOverlay, header.getButton (HeaderBar::help).getBounds(), getLocalBounds());
        helpOverlay.toFront (false);
    }
}

void VeskEQContent::showHelpMenu()
{
    showMenu<&VeskEQContent::handleHelpMenuResult> (buildHelpMenu(), header.getButton (HeaderBar::help));
}

//==============================================================================
void VeskEQContent::setupTooltips()
{
    // Each pair gives a control and its tooltip text, applied in the loop below.
    const std::pair<juce::SettableTooltipClient*, const char*> tips[] = {
        { &drawButton, "Draw a curve, loops vesk" },
        // The same text while the footer is closed: the button's arrow says which way it goes.
        { &footerButton, "Collapse footer" },
    };
    for (const auto& [control, tip] : tips)
        control->setTooltip (tip);
}

void VeskEQContent::updateTooltipWindow()
{
    // Destroying the window is what turns tips off. A window is created only when none exists, so
    // repeated calls keep the same one.
    if (! tooltipsOn())
        tooltipWindow.reset();
    else if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow> (this, tooltipDelayMs);
}

//==============================================================================
void VeskEQContent::showMatrixPanel()
{
    // Pops in from the section's corner to a centred box 640 wide at the panel's ideal height, 140
    // pixels down.
    animatePopIn (matrixPanel, modulationSection.getBounds().withSize (96, 48),
                  { (getWidth() - 640) / 2, 140, 640, matrixPanel.getIdealHeight() });
    matrixPanel.show();
}

//==============================================================================
void VeskEQContent::openCurveEditor (int lfo)
{
    // Opening only shows: a standard wave is seeded into the editor's working copy, and the LFO
    // (its wave, table and any curve it keeps) changes with the first edit, not with a look.
    curveEditor.showLfo (lfo);
    // Repainted right away so the seeded wave shows before the pop-in starts.
    curveEditor.repaint();

    const int W = getWidth();
    // Pops in from the section's corner to the same centred 460 × 260 box that resized uses for
    // it.
    animatePopIn (curveEditor, modulationSection.getBounds().withSize (96, 48), { (W - 460) / 2, 180, 460, 260 });
    curveEditor.toFront (false);
}
} // namespace vesk
