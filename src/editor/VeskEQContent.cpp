#include "editor/VeskEQContent.h"

#include "editor/look/EditorPaths.h"
#include "editor/look/PanelGeometry.h"
#include "processor/EditorStateProperties.h"
#include "editor/look/PopInAnimation.h"
#include "editor/look/ShadowedText.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/StyleProperties.h"
#include "editor/look/UiFont.h"
#include "processor/ModulationModel.h"
#include "processor/VeskEQProcessor.h"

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
} // namespace

VeskEQContent::VeskEQContent (VeskEQProcessor& p, EditorModel* sharedModel)
    : processor (p), ownModel (sharedModel == nullptr ? std::make_unique<EditorModel> (p) : nullptr),
      model (sharedModel != nullptr ? *sharedModel : *ownModel), display (p, &model.selection), bandPanel (p, &model.selection),
      bottomStrip (p, &model.selection), masterSection (p), selection (model.selection.get()), modulationSection (p),
      curveEditor (p), matrixPanel (p), serialPanel (p)
{
    snapshots.fill (emptySnapshot());

    mainLook.setupColours();
    barLook.setupColours();
    setLookAndFeel (&mainLook);
    setOpaque (true);

    addAndMakeVisible (display);
    addChildComponent (bandPanel);
    addChildComponent (bottomStrip);
    addAndMakeVisible (masterSection);

    // A content built anew (a skin change) starts with nothing selected, as a new window does.
    model.selection.set ({});
    model.selection.addListener (this);
    display.onBandClicked = [this] (int band, juce::Point<float>) { selectBand (band); };
    bandPanel.onBandsDeleted = [this]
    {
        model.selection.set ({});
        hideBandControls();
        syncBandKnobs();
    };

    stripKnobs.addTo (*this);
    masterSection.setLookAndFeel (&barLook);

    macroStrip.addTo (*this);
    macroStrip.onSourcePressed = [this] (int source)
    {
        highlightedSource = source;
        rebuildModRings();
    };
    macroStrip.onSourceDrag = [this] (int source, MacroChip& chip, juce::Point<int> at, bool isUp)
    {
        assigner.pinDragSource (source, &chip);
        assigner.dragSourceToTarget (at, isUp);
    };
    for (int i = 0; i < numMacros; ++i)
        macroStrip.getKnob (i).addMouseListener (this, true);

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
    footerButton.getProperties().set (StyleProperties::footArrow, true);
    footerButton.onClick = [this] { toggleFooter(); };
    addAndMakeVisible (footerButton);

    footerOpen = (bool) Props::read (processor, Props::footerOpen, true);

    addChildComponent (assigner.getDragOverlay());

    pointingHand (footerButton);

    setSize (designWidth, designHeight);
    applyFooterState();
    setupTooltips();
    updateTooltipWindow();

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
    model.selection.removeListener (this);
    model.removeListener (this);
    stopTimer();
}

//==============================================================================
void VeskEQContent::toggleFooter()
{
    footerOpen = ! footerOpen;
    Props::write (processor, Props::footerOpen, footerOpen);
    applyFooterState();
}

void VeskEQContent::applyFooterState()
{
    footerButton.setButtonText (footerOpen ? "x" : "^");
    masterSection.setVisible (footerOpen);
    modulationSection.setVisible (footerOpen);
    macroStrip.setVisible (footerOpen);
    syncBandKnobs();
    resized();
    repaint();
}

void VeskEQContent::resized()
{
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

    if (bottomStrip.isVisible())
        layoutBandStrip();
    if (bandPanel.isVisible())
        placeBandPanel();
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
        const int x = juce::jmin (juce::jmax (0, panel->getX()), W - w);
        const int y = juce::jmin (juce::jmax (0, panel->getY()), H - h);
        panel->setBounds (x, y, w, h);
    }
    for (auto* overlay : { &aboutOverlay, &helpOverlay })
        if (overlay->isVisible())
            overlay->setBounds (0, 0, W, H);
}

void VeskEQContent::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight(), t = footerHeight();
    const auto white = juce::Colours::white;
    g.fillAll (SkinPalette::windowFill);

    g.setGradientFill (juce::ColourGradient::vertical (SkinPalette::barTop, 0.0f, SkinPalette::barBottom, (float) headerHeight));
    g.fillRect (0, 0, W, headerHeight);
    g.setColour (white.withAlpha ((juce::uint8) (skinIsDark ? 13 : 140)));
    g.fillRect (0, 0, W, 1);
    g.setColour (SkinPalette::barLine);
    g.fillRect (0, headerHeight - 1, W, 1);

    auto logo = getLogoPath();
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
    g.fillRect (0, y0 - 1, W, 1);

    if (footerOpen)
    {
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

    const bool onContent = pressed == this;
    if (drawButton.getToggleState() && onContent && ! display.getBounds().contains (e.getPosition()))
    {
        drawButton.setToggleState (false, juce::dontSendNotification);
        leaveDrawMode();
        return;
    }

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
    display.drawMode = false;
    display.drawStroke.clear();
    display.setMouseCursor (juce::MouseCursor::NormalCursor);
    display.repaint();
}

} // namespace vesk
