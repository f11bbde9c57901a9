#include "StandaloneSession.h"

#include "editor/look/SkinPalette.h"
#include "editor/eq/BandControlPlacement.h"
#include "editor/eq/BandPanelRows.h"
#include "editor/eq/DisplayGeometry.h"
#include "processor/ModulationModel.h"
#include "processor/dsp/BandKinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace vesk::acceptance
{
namespace
{
/** Gradients, shading and antialiasing move a probe a little off its palette entry. */
constexpr int tolerance = 16;
/** Strokes narrower than a pixel and partly transparent fills reach their colour less closely. */
constexpr int strokeTolerance = 40;

// The design's layout with the footer open: the display, its plot and the controls the user reaches.
const juce::Rectangle<int> displayArea { 24, 66, 1032, 522 };
constexpr float defaultTimeRange = 20.0f; // ms, a new band's time range
constexpr float shiftDragPixels = 61.0f;
const juce::Point<float> undoButton { 342.0f, 24.0f }, redoButton { 374.0f, 24.0f };
const juce::Point<float> presetNameButton { 525.0f, 24.0f }, saveButton { 688.0f, 24.0f };
const juce::Point<float> macroOneChip { 94.0f, 636.0f };
const juce::Point<float> outGainKnob { 954.0f, 628.0f }, mixKnob { 1014.0f, 628.0f };
const juce::Point<float> matrixButton { 458.0f, 682.0f };
const juce::Point<float> emptyDisplaySpot { 100.0f, 450.0f }; // inside the plot, far from the flat curve
// The matrix panel's and the name prompt's final bounds, and the rows of the matrix.
const juce::Rectangle<float> matrixPanel { 220.0f, 140.0f, 640.0f, 150.0f };
constexpr float matrixFirstRowY = 62.0f, matrixRowPitch = 26.0f;
const juce::Rectangle<float> namePrompt { 370.0f, 200.0f, 340.0f, 112.0f };
const juce::String presetName { "Walk Through" };
// A bell in the default vesk mode shows the feedback row on its panel.
const int bandPanelRows = bandPanelHeight (0, bandPanelShowsFeedback (VeskMode::time, BandShape::bell));

/** Where the display draws a band's node, in the design, for a fresh band of the default range. */
juce::Point<float> nodeAt (float freq, float gain, float time)
{
    BandSnapshot band;
    band.used = true;
    band.freq = freq;
    band.gain = gain;
    band.time = time;
    band.rangeValue = defaultTimeRange;
    const auto plot = plotAreaFor (displayArea.getWidth(), displayArea.getHeight());
    return displayArea.getPosition().toFloat() + getNodePosition (band, plot, makeDisplayRange (12));
}

/** The time a shift-drag of the given design pixels asks for: a full range is as wide as a full
    time move shows. */
float timeForShift (float pixels)
{
    return defaultTimeRange * pixels / veskShiftPixels (defaultTimeRange, defaultTimeRange);
}

/** The screen pixels whose distance from a point lies between two radii given in design pixels. */
std::vector<juce::Point<int>> ringPixels (juce::Point<int> centre, float inner, float outer, float scale)
{
    std::vector<juce::Point<int>> pixels;
    const int reach = (int) std::ceil (outer * scale);
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
        {
            const float d = std::hypot ((float) dx, (float) dy);
            if (d >= inner * scale && d <= outer * scale)
                pixels.push_back (centre + juce::Point<int> (dx, dy));
        }
    return pixels;
}

int countNear (const juce::Image& screen, const std::vector<juce::Point<int>>& pixels, juce::Colour colour, int tol)
{
    return (int) std::count_if (pixels.begin(), pixels.end(),
                                [&] (auto p) { return isNear (screen.getPixelAt (p.x, p.y), colour, tol); });
}

int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

/** How many pixels came at least `step` closer to the colour from one screenshot to the next. */
int countMovedToward (const juce::Image& before, const juce::Image& after, const std::vector<juce::Point<int>>& pixels,
                      juce::Colour colour, int step)
{
    return (int) std::count_if (pixels.begin(), pixels.end(),
                                [&] (auto p) {
        return distance (before.getPixelAt (p.x, p.y), colour) - distance (after.getPixelAt (p.x, p.y), colour) >= step;
    });
}

/** The share of 24 directions from a node's centre in which its outline shows in the colour, 4 to
    13 design px out (resting or selected): a ring drawn round the point fills nearly all of them, a
    line through it only a few. */
float nodeOutlineShare (const juce::Image& screen, juce::Point<int> centre, float scale, juce::Colour colour)
{
    int hits = 0;
    for (int k = 0; k < 24; ++k)
    {
        const float angle = juce::MathConstants<float>::twoPi * (float) k / 24.0f;
        for (float r = 4.0f * scale; r <= 13.0f * scale; r += 0.5f)
        {
            const auto p = centre + juce::Point<float> (r * std::sin (angle), -r * std::cos (angle)).roundToInt();
            if (isNear (screen.getPixelAt (p.x, p.y), colour, strokeTolerance))
            {
                ++hits;
                break;
            }
        }
    }
    return (float) hits / 24.0f;
}

class Walkthrough
{
public:
    explicit Walkthrough (StandaloneSession& s) : session (s), width (s.editorWidth()), scale ((float) width / 1080.0f) {}

    juce::Point<int> at (juce::Point<float> design) const { return session.toScreen (design, width); }

    /** Waits until the screen meets the condition, keeps the last screenshot under the step's name
        and returns whether it was met. */
    bool waitForScreen (const juce::String& step, const std::function<bool (const juce::Image&)>& condition,
                        int timeoutMs = 15000)
    {
        juce::Image screen;
        const bool met = waitUntil (
            [&]
            {
            screen = captureScreen();
            return screen.isValid() && condition (screen);
            },
            timeoutMs, 100);
        keepScreenshot (screen, "walkthrough-" + step);
        last = screen;
        return met;
    }

    bool nodeShown (const juce::Image& screen, juce::Point<float> node) const
    {
        return nodeOutlineShare (screen, at (node), scale, SkinPalette::bandColours[0]) >= 0.75f;
    }

    bool nodeGone (const juce::Image& screen, juce::Point<float> node) const
    {
        return nodeOutlineShare (screen, at (node), scale, SkinPalette::bandColours[0]) <= 0.4f;
    }

    bool nodeOnlyAt (const juce::Image& screen, juce::Point<float> shown, juce::Point<float> gone) const
    {
        return nodeShown (screen, shown) && nodeGone (screen, gone);
    }

    /** Band 1's panel above its node: its left edge carries the band's colour. */
    bool bandPanelShown (const juce::Image& screen, juce::Point<float> node) const
    {
        const auto panel = bandPanelBounds (displayArea, node - displayArea.getPosition().toFloat(), bandPanelRows,
                                            displayArea.getBottom(), true);
        int hits = 0, total = 0;
        for (float y = (float) panel.getY() + 20.0f; y < (float) panel.getBottom() - 20.0f; y += 4.0f)
            for (float x = 0.5f; x <= 4.0f; x += 0.5f)
            {
                const auto p = at ({ (float) panel.getX() + x, y });
                hits += isNear (screen.getPixelAt (p.x, p.y), SkinPalette::bandColours[0], strokeTolerance) ? 1 : 0;
                ++total;
            }
        return hits >= total / 4;
    }

    /** The ring a macro draws round a knob it modulates: its arc lies 22 design px from the centre. */
    int warmRingPixels (const juce::Image& screen, juce::Point<float> knob) const
    {
        return countNear (screen, ringPixels (at (knob), 19.0f, 25.0f, scale), SkinPalette::accentWarm, strokeTolerance);
    }

    /** The screen pixels of a design rectangle. */
    std::vector<juce::Point<int>> areaPixels (juce::Rectangle<float> design) const
    {
        std::vector<juce::Point<int>> pixels;
        const auto topLeft = at (design.getTopLeft()), bottomRight = at (design.getBottomRight());
        for (int y = topLeft.y; y < bottomRight.y; ++y)
            for (int x = topLeft.x; x < bottomRight.x; ++x)
                pixels.push_back ({ x, y });
        return pixels;
    }

    bool probeIs (const juce::Image& screen, juce::Point<float> design, juce::Colour expected) const
    {
        return isNear (probe (screen, at (design)), expected, tolerance);
    }

    /** Opens a menu from a button, optionally hovers one row to open its submenu, and clicks a row
        of the last menu; rows are counted without separators. */
    bool choose (juce::Point<float> button, int row, int rowCount, int submenuRow = -1, int submenuRowCount = 0)
    {
        input::click (at (button));
        std::vector<juce::Rectangle<int>> menus;
        if (! waitUntil ([&] { return (menus = visibleMenus()).size() == 1; }, 5000))
            return false;
        if (submenuRow >= 0)
        {
            const auto opener = menuRowCentre (menus[0], submenuRow, submenuRowCount);
            input::moveTo (opener);
            if (! waitUntil ([&] { return (menus = visibleMenus()).size() == 2; }, 5000))
                return false;
            // Along the opener's own row first, so the pointer never crosses another entry.
            input::moveTo ({ menus[1].getX() + 8, opener.y });
        }
        // A menu takes no click in its first moments: wait as a person's hand would.
        juce::Thread::sleep (400);
        const auto target = menuRowCentre (menus.back(), row, rowCount);
        input::moveTo (target);
        juce::Thread::sleep (100);
        input::click (target);
        return waitUntil ([] { return visibleMenus().empty(); }, 5000);
    }

    StandaloneSession& session;
    const int width;
    const float scale;
    juce::Image last;
};

/** Every element of a tree with the tag, at any depth. */
void collect (const juce::XmlElement& xml, const juce::String& tag, std::vector<const juce::XmlElement*>& found)
{
    for (auto* child : xml.getChildIterator())
    {
        if (child->hasTagName (tag))
            found.push_back (child);
        collect (*child, tag, found);
    }
}

double parameterValue (const juce::XmlElement& state, const juce::String& id)
{
    std::vector<const juce::XmlElement*> params;
    collect (state, "PARAM", params);
    for (auto* p : params)
        if (p->getStringAttribute ("id") == id)
            return p->getDoubleAttribute ("value", std::nan (""));
    return std::nan ("");
}
} // namespace

TEST (Walkthrough, AUserShapesABandAssignsAMacroSavesAndReloadsAPresetAndQuits)
{
    StandaloneSession session;
    ASSERT_TRUE (session.startAudio());
    ASSERT_TRUE (session.launch());
    applySkin (Skin::zeribMidnight);
    session.moveWindowTo ({ 0, 0 });
    Walkthrough user (session);

    const auto restNode = nodeAt (1000.0f, 0.0f, 0.0f);
    const float movedTime = timeForShift (shiftDragPixels);
    const auto movedNode = nodeAt (1000.0f, 0.0f, movedTime);
    ASSERT_NEAR (movedTime, 10.0f, 0.2f) << "the drag's length no longer asks for about 10 ms";

    // 1. A press on the flat curve at 1 kHz adds band 1 there, selected, with its panel.
    ASSERT_TRUE (user.waitForScreen ("0-started",
                                     [&] (auto& s) {
        return user.probeIs (s, { 73.0f, 380.0f }, SkinPalette::controlFill);
    }));
    EXPECT_TRUE (user.nodeGone (user.last, restNode)) << "a node shows before any band was added";
    input::click (user.at (restNode));
    EXPECT_TRUE (user.waitForScreen ("1-band-added",
                                     [&] (auto& s) {
        return user.nodeShown (s, restNode) && user.bandPanelShown (s, restNode);
    })) << "band 1's node or its panel did not appear at 1 kHz";

    // 2. A shift-drag moves the band in time; the node follows sideways and a little up.
    input::drag (user.at (restNode), user.at (restNode + juce::Point<float> (shiftDragPixels, 0.0f)), { "shift" });
    EXPECT_TRUE (user.waitForScreen ("2-time-moved", [&] (auto& s) { return user.nodeOnlyAt (s, movedNode, restNode); }))
        << "the node did not follow the shift-drag";

    // 3. One undo takes the whole drag back; redo does it again.
    input::click (user.at (undoButton));
    EXPECT_TRUE (user.waitForScreen ("3-undone", [&] (auto& s) { return user.nodeOnlyAt (s, restNode, movedNode); }))
        << "one undo did not bring the node back";
    input::click (user.at (redoButton));
    EXPECT_TRUE (user.waitForScreen ("3-redone", [&] (auto& s) { return user.nodeOnlyAt (s, movedNode, restNode); }))
        << "redo did not move the node again";

    // 4. Macro 1's chip dragged onto the output gain knob: accepting knobs are outlined while it
    //    moves, and the knob it lands on shows the macro's ring.
    const auto beforeDrag = captureScreen();
    ASSERT_TRUE (beforeDrag.isValid());
    EXPECT_LT (user.warmRingPixels (beforeDrag, outGainKnob), 5) << "a ring shows before any assignment";
    const auto outline = [&] (juce::Point<float> knob) { return ringPixels (user.at (knob), 24.0f, 28.5f, user.scale); };
    const auto from = user.at (macroOneChip), to = user.at (outGainKnob);
    input::press (from);
    for (int i = 1; i <= 16; ++i)
    {
        input::moveTo (from + ((to - from) * i) / 16);
        juce::Thread::sleep (20);
    }
    EXPECT_TRUE (user.waitForScreen ("4-dragging",
                                     [&] (auto& s)
                                     {
        return countNear (s, outline (outGainKnob), SkinPalette::accentWarm, strokeTolerance) >= 60
               && countMovedToward (beforeDrag, s, outline (mixKnob), SkinPalette::accentWarm, 30) >= 60;
    })) << "the knob under the pointer or another accepting knob was not outlined during the drag";
    input::release (to);
    input::moveTo (user.at (emptyDisplaySpot + juce::Point<float> (0.0f, -60.0f)));
    EXPECT_TRUE (user.waitForScreen ("4-assigned", [&] (auto& s) { return user.warmRingPixels (s, outGainKnob) >= 25; }))
        << "the output gain knob shows no ring after the drop";

    // 5. MATRIX lists the one assignment as one row of text; a click on the display closes the panel.
    input::click (user.at (matrixButton));
    const auto panelPoint = matrixPanel.getPosition() + juce::Point<float> (615.0f, 44.0f);
    const auto rowText = [&] (const juce::Image& s, int row)
    {
        const auto strip = juce::Rectangle<float> (16.0f, matrixFirstRowY - 6.0f + matrixRowPitch * (float) row, 590.0f, 12.0f);
        return countNear (s, user.areaPixels (strip + matrixPanel.getPosition()), SkinPalette::text, 60);
    };
    EXPECT_TRUE (user.waitForScreen ("5-matrix",
                                     [&] (auto& s) {
        return user.probeIs (s, panelPoint, SkinPalette::panelFill) && rowText (s, 0) >= 40 && rowText (s, 1) <= 3;
    })) << "the matrix did not open with exactly one row: text pixels "
        << rowText (user.last, 0) << " in the first row, " << rowText (user.last, 1) << " in the second";
    input::click (user.at (emptyDisplaySpot));
    EXPECT_TRUE (user.waitForScreen ("5-matrix-closed",
                                     [&] (auto& s) {
        return user.probeIs (s, panelPoint, SkinPalette::controlFill);
    })) << "a click on the display did not close the matrix";

    // 6. SAVE, "Save to new preset...", a name and Return write the preset into the user folder.
    ASSERT_TRUE (user.choose (saveButton, 1, 2)) << "the save menu";
    // The prompt shows, and its field has the keyboard: a focused field is outlined 2 px wide in the
    // hint colour (the bar look's dim text in its skins), where an idle one has a thin border.
    const auto fieldEdge = user.areaPixels (juce::Rectangle<float> (13.0f, 38.0f, 4.0f, 16.0f) + namePrompt.getPosition());
    const auto fieldFocused = [&] (const juce::Image& s)
    {
        return countNear (s, fieldEdge, SkinPalette::textHint, tolerance)
                   + countNear (s, fieldEdge, SkinPalette::barTextDim, tolerance)
               >= 12;
    };
    EXPECT_TRUE (user.waitForScreen ("6-name-prompt",
                                     [&] (auto& s)
                                     {
        return user.probeIs (s, namePrompt.getPosition() + juce::Point<float> (30.0f, 85.0f), SkinPalette::panelFill)
               && fieldFocused (s);
    })) << "no name prompt, or its field does not have the keyboard";
    // Without a window manager, keys go to the window under the pointer: the closing menu's window
    // must be gone first, or on a busy machine the first keys reach it.
    input::moveTo (user.at (namePrompt.getPosition() + juce::Point<float> (170.0f, 46.0f)));
    ASSERT_TRUE (waitUntil ([] { return visibleMenus().empty(); }, 5000)) << "the save menu stayed open";
    juce::Thread::sleep (300);
    input::type (presetName);
    input::key ("Return");
    const auto presetFile = session.home.getChildFile ("Documents/VeskEQ Presets/User").getChildFile (presetName + ".xml");
    ASSERT_TRUE (waitUntil ([&] { return presetFile.existsAsFile(); }, 5000))
        << presetFile.getFullPathName() << " was not written";
    std::unique_ptr<juce::XmlElement> preset;
    waitUntil ([&] { return (preset = juce::parseXML (presetFile)) != nullptr; }, 3000);
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (parameterValue (*preset, "b0_used"), 1.0);
    EXPECT_NEAR (parameterValue (*preset, "b0_freq"), 1000.0, 15.0);
    EXPECT_NEAR (parameterValue (*preset, "b0_time"), movedTime, 0.3);
    std::vector<const juce::XmlElement*> assignments;
    collect (*preset, "ASSIGN", assignments);
    ASSERT_EQ (assignments.size(), 1u);
    EXPECT_EQ (assignments[0]->getIntAttribute ("lfo", -1), firstMacroSource);
    EXPECT_EQ (assignments[0]->getStringAttribute ("param"), "outGain");
    EXPECT_DOUBLE_EQ (assignments[0]->getDoubleAttribute ("depth"), 0.5);

    // 7. The band deleted from its panel comes back, moved in time and modulated, with the preset.
    input::click (user.at (movedNode));
    ASSERT_TRUE (user.waitForScreen ("7-selected", [&] (auto& s) { return user.bandPanelShown (s, movedNode); }))
        << "a click on the node did not show its panel";
    const auto panel = bandPanelBounds (displayArea, movedNode - displayArea.getPosition().toFloat(), bandPanelRows,
                                        displayArea.getBottom(), true);
    input::click (user.at (panel.getTopRight().toFloat() + juce::Point<float> (-15.0f, 11.5f)));
    EXPECT_TRUE (user.waitForScreen ("7-deleted",
                                     [&] (auto& s) {
        return user.nodeGone (s, movedNode) && user.nodeGone (s, restNode);
    })) << "the panel's x did not delete the band";
    ASSERT_TRUE (user.choose (presetNameButton, 0, 1, 0, 3)) << "the preset menu's User submenu";
    EXPECT_TRUE (user.waitForScreen ("7-loaded",
                                     [&] (auto& s) {
        return user.nodeOnlyAt (s, movedNode, restNode) && user.warmRingPixels (s, outGainKnob) >= 25;
    })) << "loading the preset did not bring back the node, its time or the ring";

    // 8. The window's close button ends the program cleanly.
    input::click (session.closeButton (user.width));
    EXPECT_EQ (session.waitForExit (15000), 0);
    keepScreenshot (captureScreen(), "walkthrough-8-closed");
}
} // namespace vesk::acceptance
