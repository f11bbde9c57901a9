/*
 * Shows the used bands as nodes on a left-to-right line, in the order the processor reads from its
 * serial order text, and lets one node be dragged into a new place. refreshOrder rebuilds `order`
 * from that text and the band snapshots. The mouse handlers move one entry of `order` while
 * dragging and write the whole order back through setSerialOrder only on release. followChanges
 * keeps a shown panel in step with the processor: it hides the panel when "bandsSerial" goes off,
 * leaves a drag in progress alone, and resizes the panel as the node count changes.
 */
#include "editor/eq/SerialReorderPanel.h"

#include "editor/look/EditorPaths.h"
#include "editor/look/LookHelpers.h"
#include "editor/look/SkinPalette.h"
#include "editor/look/StyleProperties.h"
#include "editor/look/UiFont.h"
#include "processor/VeskEQProcessor.h"

#include <cmath>

namespace vesk
{
namespace
{
// Width grows by nodeSpacing per node plus sideMargins, with minimumWidth as the floor: 5 nodes
// want 5*56+90 = 370, while 3 nodes want 258, which is raised to 300. panelTop and panelHeight fix
// where open() puts the panel.
constexpr int nodeSpacing = 56, sideMargins = 90, minimumWidth = 300, panelTop = 200, panelHeight = 128;
// Half-extents of the box around a node's centre in which a press picks that node up.
constexpr float pickHalfWidth = 18.0f, pickHalfHeight = 26.0f;

// A missing parameter counts as off; otherwise serial means a raw value above 0.5.
bool serialRoutingOn (VeskEQProcessor& processor)
{
    const auto* value = processor.parameters.getRawParameterValue ("bandsSerial");
    return value != nullptr && value->load() > 0.5f;
}

// Gives the text form setSerialOrder takes, e.g. {2,0,5} becomes "2,0,5".
juce::String joinOrder (const std::vector<int>& order)
{
    juce::StringArray parts;
    for (int band : order)
        parts.add (juce::String (band));
    return parts.joinIntoString (",");
}

// Mode 1 draws a wide diamond, 4 a tall one, 3 a star, and any other mode a circle the size of the
// node's 22 px disc.
void strokeModeGlyph (juce::Graphics& g, int veskMode, float x, float y)
{
    const auto diamond = [&] (float halfWidth, float halfHeight)
    {
        juce::Path p;
        p.startNewSubPath (x - halfWidth, y);
        p.lineTo (x, y - halfHeight);
        p.lineTo (x + halfWidth, y);
        p.lineTo (x, y + halfHeight);
        p.closeSubPath();
        g.strokePath (p, juce::PathStrokeType (2.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };
    switch (veskMode)
    {
        case 1: diamond (11.0f, 6.82f); break;
        case 4: diamond (6.82f, 11.0f); break;
        case 3: g.strokePath (makeStarPath (x, y, 12.65f), juce::PathStrokeType (2.0f)); break;
        default: g.drawEllipse (x - 11.0f, y - 11.0f, 22.0f, 22.0f, 2.6f); break;
    }
}
} // namespace

SerialReorderPanel::SerialReorderPanel (VeskEQProcessor& p) : processor (p)
{
    // The danger flag makes ButtonPainter fill the button with the danger colour while it is
    // hovered or pressed.
    closeButton.getProperties().set (StyleProperties::danger, true);
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // The panel hides itself before onClose runs, so the owner already sees it hidden.
    closeButton.onClick = [this]
    {
        setVisible (false);
        if (onClose)
            onClose();
    };
    addAndMakeVisible (closeButton);
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
}

SerialReorderPanel::~SerialReorderPanel() = default;

void SerialReorderPanel::open()
{
    refreshOrder();
    const int parentWidth = getParentWidth();
    const int w = wantedWidth();
    // Centred horizontally at a fixed top: a parent 800 wide and w = 370 give x = 215.
    setBounds ((parentWidth - w) / 2, panelTop, w, panelHeight);
    setVisible (true);
    toFront (false);
}

int SerialReorderPanel::wantedWidth() const
{
    // Limited to the parent's width so the close button at the right edge stays inside the window.
    const int w = juce::jmax ((int) order.size() * nodeSpacing + sideMargins, minimumWidth);
    const auto* parent = getParentComponent();
    return parent != nullptr ? juce::jmin (w, parent->getWidth()) : w;
}

void SerialReorderPanel::refreshOrder()
{
    std::array<BandSnapshot, numBands> bands;
    // The snapshots supply each band's used flag for the filter below.
    processor.getBandSnapshots (bands);

    // The processor's own reading of the text, so the chain shown is the order heard.
    std::vector<int> fresh;
    // Indices outside 0..numBands-1 and bands that are not used are dropped, so a stale entry in
    // the stored text never shows as a node.
    for (int band : parseSerialOrder (processor.getSerialOrder()))
        if (band >= 0 && band < numBands && bands[(size_t) band].used)
            fresh.push_back (band);

    // Repaints only when the chain really changed.
    if (fresh != order)
    {
        order = std::move (fresh);
        repaint();
    }
}

float SerialReorderPanel::getNodeX (int i) const noexcept
{
    const int n = juce::jmax ((int) order.size(), 1);
    // Splits the width minus sideMargins into equal shares and puts each node at the centre of its
    // share, plus 55. With width 370 and 5 nodes each share is 56, so node 0 is at 83 and node 4
    // at 307. An empty chain counts as one node so the division never divides by zero.
    return ((float) i + 0.5f) * (float) (getWidth() - sideMargins) / (float) n + 55.0f;
}

void SerialReorderPanel::resized()
{
    // The close button sits in the top-right corner, 8 px in from the right edge.
    closeButton.setBounds (getWidth() - 28, 8, 20, 18);
}

void SerialReorderPanel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    look::drawFloatingPanelFrame (g, w, h);

    g.setColour (SkinPalette::textHint);
    g.setFont (makeUiBoldFont (14.0f));
    g.drawText ("SERIAL CHAIN", 14, 8, 200, 16, juce::Justification::centredLeft);
    g.setColour (SkinPalette::textDim);
    g.setFont (makeUiFont (11.0f));
    g.drawText ("audio flows left to right - drag a node to reorder", 14, 24, getWidth() - 28, 14,
                juce::Justification::centredLeft);

    // Alpha 153 of 255, about 60%.
    const auto lineColour = SkinPalette::textDim.withAlpha ((juce::uint8) 153);
    g.setColour (lineColour);
    g.drawLine (28.0f, nodeY, w - 28.0f, nodeY, 1.4f);
    juce::Path arrow;
    arrow.addTriangle (w - 28.0f, nodeY, w - 36.0f, nodeY - 4.0f, w - 36.0f, nodeY + 4.0f);
    g.fillPath (arrow);

    // With no nodes, only the hint text is drawn over the line and arrow.
    if (order.empty())
    {
        g.setFont (makeUiFont (13.0f));
        g.drawText ("no bands yet", getLocalBounds(), juce::Justification::centred);
        return;
    }

    std::array<BandSnapshot, numBands> bands;
    processor.getBandSnapshots (bands);
    for (int i = 0; i < (int) order.size(); ++i)
    {
        const int band = order[(size_t) i];
        // Band colours repeat every five bands.
        const auto colour = SkinPalette::bandColours[band % 5];
        // The dragged node follows the mouse rather than its slot, and a halo marks it.
        const float x = i == dragIndex ? dragX : getNodeX (i);
        if (i == dragIndex)
        {
            g.setColour (colour.withAlpha ((juce::uint8) 64));
            g.fillEllipse (x - 16.0f, nodeY - 16.0f, 32.0f, 32.0f);
        }
        // The dark disc covers the flow line behind the glyph.
        g.setColour (juce::Colour (0xff10161f));
        g.fillEllipse (x - 11.0f, nodeY - 11.0f, 22.0f, 22.0f);
        g.setColour (colour);
        strokeModeGlyph (g, bands[(size_t) band].veskMode, x, nodeY);
        g.setColour (SkinPalette::text);
        g.setFont (makeUiBoldFont (11.0f));
        // Bands are numbered from 1 on screen, while the stored order uses indices from 0.
        g.drawText (juce::String (band + 1), (int) x - 10, 70, 20, 16, juce::Justification::centred);
    }
}

void SerialReorderPanel::mouseDown (const juce::MouseEvent& e)
{
    // A press that misses every node leaves dragIndex at -1, so the drag and release that follow
    // do nothing.
    dragIndex = -1;
    for (int i = 0; i < (int) order.size(); ++i)
        if (std::abs (e.position.x - getNodeX (i)) < pickHalfWidth && std::abs (e.position.y - nodeY) < pickHalfHeight)
        {
            dragIndex = i;
            dragX = e.position.x;
            break;
        }
    repaint();
}

void SerialReorderPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex < 0)
        return;
    dragX = e.position.x;
    // The target is the slot whose resting x is nearest the mouse. The strict < keeps the lower
    // index on a tie.
    int target = 0;
    for (int i = 1; i < (int) order.size(); ++i)
        if (std::abs (dragX - getNodeX (i)) < std::abs (dragX - getNodeX (target)))
            target = i;
    // The order changes while the mouse moves: dragging index 0 of {3,1,4} to slot 2 erases the 3
    // to give {1,4}, then inserts it to give {1,4,3}, and dragIndex becomes 2.
    if (target != dragIndex)
    {
        const int band = order[(size_t) dragIndex];
        order.erase (order.begin() + dragIndex);
        order.insert (order.begin() + target, band);
        dragIndex = target;
    }
    repaint();
}

void SerialReorderPanel::mouseUp (const juce::MouseEvent&)
{
    if (dragIndex < 0)
        return;
    dragIndex = -1;
    // The processor hears about the new order only here, once per drag. A click on a node that
    // never moved still writes the unchanged order back.
    processor.setSerialOrder (joinOrder (order));
    repaint();
}

void SerialReorderPanel::followChanges()
{
    // A hidden panel does nothing, so calls from the editor model cost nothing while it is closed.
    if (! isVisible())
        return;
    if (! serialRoutingOn (processor))
    {
        setVisible (false);
        if (onClose)
            onClose();
        return;
    }
    // Rebuilding from the stored text mid-drag would throw away the order being dragged.
    if (dragIndex >= 0)
        return;
    refreshOrder();
    const int w = wantedWidth();
    if (w != getWidth())
    {
        // Keep the centre, but never leave the parent: a panel hanging off the window would hide
        // its close button.
        int x = getBounds().getCentreX() - w / 2;
        // With a parent 400 wide and w = 370, x is kept between 0 and 30, whatever the centre asks
        // for.
        if (getParentComponent() != nullptr)
            x = juce::jlimit (0, juce::jmax (0, getParentWidth() - w), x);
        setBounds (x, getY(), w, getHeight());
    }
}
} // namespace vesk
