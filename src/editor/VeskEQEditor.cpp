#include "editor/VeskEQEditor.h"

#include "processor/EditorStateProperties.h"
#include "editor/look/SkinPalette.h"
#include "editor/WindowSizing.h"
#include "processor/VeskEQProcessor.h"

#include <cmath>

namespace vesk
{
namespace
{
using Props = EditorStateProperties;
}

VeskEQEditor::VeskEQEditor (VeskEQProcessor& p) : juce::AudioProcessorEditor (p), veskProcessor (p)
{
    applySkin ((int) Props::read (veskProcessor, Props::skinIdx, 0));
    veskProcessor.setEditorOpen (true);
    model.setWatchedComponent (this);
    addMouseListener (this, true);
    rebuildContent();

    // Read before the limits are applied: applying them resizes the empty window, which would
    // otherwise store the smallest width over the user's.
    const int width = window::openingWidth (Props::read (veskProcessor, Props::editorW2, 0));

    setResizable (true, true);
    setResizeLimits (window::minWidth, window::minHeight, window::maxWidth, window::maxHeight);
    getConstrainer()->setFixedAspectRatio ((double) VeskEQContent::designWidth / VeskEQContent::designHeight);

    constructing = false;
    if (getWidth() == width)
        resized();
    else
        setSize (width, window::heightForWidth (width));
}

VeskEQEditor::~VeskEQEditor()
{
    veskProcessor.setEditorOpen (false);
    // A menu still open would outlive its window: JUCE dismisses a menu whose button is gone only
    // on a click, so a host closing the window would leave the menu floating on its own.
    juce::PopupMenu::dismissAllActiveMenus();
    content.reset();
}

void VeskEQEditor::paint (juce::Graphics& g)
{
    // The content is opaque and covers the window but for a fraction of a pixel at its far edges.
    // JUCE paints under a scaled child all the same: filling there would fill every repainted pixel
    // twice.
    if (content != nullptr)
    {
        const float scale = (float) getWidth() / (float) VeskEQContent::designWidth;
        g.excludeClipRegion ({ 0, 0, (int) std::floor ((float) VeskEQContent::designWidth * scale),
                               (int) std::floor ((float) VeskEQContent::designHeight * scale) });
    }
    g.fillAll (SkinPalette::windowFill);
}

void VeskEQEditor::resized()
{
    const int w = getWidth();
    if (w != window::nearestSnapWidth (w))
    {
        // A VST3 host resizing the view does not hear a size set from inside its own resize:
        // posting the snap makes the wrapper ask the host for it.
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<VeskEQEditor> (this)]
            {
            if (safe != nullptr)
                safe->snapToNearestWidth();
        });
        return;
    }
    if (content != nullptr)
        content->setTransform (juce::AffineTransform::scale ((float) w / (float) VeskEQContent::designWidth));
    if (! constructing)
        Props::write (veskProcessor, Props::editorW2, w);
}

void VeskEQEditor::snapToNearestWidth()
{
    const int snapped = window::nearestSnapWidth (getWidth());
    if (snapped != getWidth())
        setSize (snapped, window::heightForWidth (snapped));
}

void VeskEQEditor::mouseDown (const juce::MouseEvent&)
{
    beginUndoStep();
}

void VeskEQEditor::mouseUp (const juce::MouseEvent&)
{
    beginUndoStep();
}

void VeskEQEditor::beginUndoStep()
{
    // The parameter state writes parameter moves into its tree (where the undo manager sees them)
    // only on its own timer. Flushing them first keeps a drag's tail in the drag's step and two
    // quick clicks in two steps.
    const juce::ScopedLock sl (veskProcessor.getModelLock());
    veskProcessor.getParameterState().copyState();
    veskProcessor.beginUndoTransaction();
}

void VeskEQEditor::rebuildContent()
{
    auto next = std::make_unique<VeskEQContent> (veskProcessor, &model);
    std::swap (content, next);
    next.reset();
    addAndMakeVisible (*content);
    content->setBounds (0, 0, VeskEQContent::designWidth, VeskEQContent::designHeight);
    content->onSkinChanged = [this] { scheduleSkinReload(); };
    // A rebuilt content would otherwise cover the resize corner.
    if (resizableCorner != nullptr)
        resizableCorner->toFront (false);
}

void VeskEQEditor::scheduleSkinReload()
{
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<VeskEQEditor> (this)]
        {
        if (safe != nullptr)
            safe->reloadSkin();
    });
}

void VeskEQEditor::reloadSkin()
{
    applySkin ((int) Props::read (veskProcessor, Props::skinIdx, 0));
    rebuildContent();
    resized();
    repaint();
}
} // namespace vesk
