/*
 * Tests the curve editor that draws a custom LFO shape. Covered are point drags, double-click
 * insertion, right-click deletion, bending a segment by dragging it, the snap and close buttons,
 * and how the editor stays in step with the processor. The fixture builds a CurveEditor on a
 * processor harness. Its helpers turn curve positions into pixels through the editor's own plot
 * and feed synthetic mouse events straight to the editor. Each edit is checked with expectStored
 * against every place the processor records a curve. The opening tests show that an editor only
 * displays until the first edit, and that points replaced behind it are taken up on the next timer
 * tick.
 */
#include "GuiTestSupport.h"

#include "editor/VeskEQContent.h"
#include "editor/modulation/CurveEditor.h"
#include "support/ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vesk
{
namespace
{
// All fixture tests edit this LFO.
constexpr int lfo = 1;
// Three numbers per point, points separated by semicolons; the points sit at x 0.2, 0.5, 0.8 and
// 1.
const juce::String fourPoints = "0.2000,0.5000,0.000;0.5000,1.0000,0.000;0.8000,0.0000,0.000;1.0000,0.5000,0.000";

// Reads each atomic entry once, giving a plain copy that can be compared with ==.
std::vector<float> tableOf (VeskEQProcessor& processor, int index)
{
    std::vector<float> values;
    for (const auto& v : processor.modulationModel().grandLfo (index).table)
        values.push_back (v.load());
    return values;
}

// Copies the sampled table into a vector so it compares directly with tableOf.
std::vector<float> sampled (const CurvePoints& points)
{
    const auto table = sampleCurveTable (points);
    return { table.begin(), table.end() };
}

class CurveEditorTest : public ::testing::Test
{
protected:
    /** The pixel of a curve position, from the editor's own plot. */
    juce::Point<float> pixelOf (float x, float y) const { return curvePointToPixel (editor.plotArea(), { x, y }); }

    void press (juce::Point<float> at, bool right = false)
    {
        const auto button = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        editor.mouseDown (test::mouseEventAt (editor, at, juce::ModifierKeys (button)));
    }

    void dragTo (juce::Point<float> at)
    {
        editor.mouseDrag (test::mouseEventAt (editor, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    }

    // No button modifier is needed for a release.
    void release (juce::Point<float> at) { editor.mouseUp (test::mouseEventAt (editor, at)); }

    void doubleClick (juce::Point<float> at) { editor.mouseDoubleClick (test::mouseEventAt (editor, at)); }

    /** The LFO's record matches the editor's curve: its points text, its sampled table, Custom. */
    void expectStored (const char* what)
    {
        EXPECT_EQ (processor->getLfoPoints (lfo), formatCurvePoints (editor.points)) << what;
        EXPECT_EQ (tableOf (*processor, lfo), sampled (editor.points)) << what;
        EXPECT_EQ (processor->modulationModel().grandLfo (lfo).wave.load(), 5) << what;
        const auto mod = processor->getParameterState().state.getChildWithName ("GRANDMOD");
        EXPECT_EQ (mod["pts" + juce::String (lfo)].toString(), formatCurvePoints (editor.points)) << what;
        EXPECT_EQ ((int) mod["wave" + juce::String (lfo)], 5) << what;
    }

    // The points text is written before setLfoIndex so the editor reads it as it switches; snap is
    // set last and applies to the next edit.
    void load (const juce::String& text, bool snap)
    {
        processor->setLfoPoints (lfo, text);
        editor.setLfoIndex (lfo);
        editor.snapToGrid = snap;
    }

    // Declared before the editor, which is built from it, so the processor exists first and is
    // destroyed last.
    test::ProcessorHarness processor;
    CurveEditor editor { *processor };
};

//==============================================================================
TEST_F (CurveEditorTest, DraggedPointsKeepTheEndsAndTheirNeighboursGap)
{
    struct Case
    {
        const char* what;
        int index;
        float toX, toY;
        float x; // where the point ends up
    };
    // The ends are pinned at x 0 and 1 whatever the drag. An inner point stays 0.01 from its
    // neighbours: a drag to 0.1 against the neighbour at 0.2 gives 0.21, one to 0.95 against 0.8
    // gives 0.79, and 1.4 against the end at 1 gives 0.99. y follows the pointer in each case.
    const Case cases[] = {
        { "first point loaded at 0.2", 0, 0.4f, 0.3f, 0.0f },
        { "last point", 3, 0.5f, 0.9f, 1.0f },
        { "inner point follows", 1, 0.35f, 0.6f, 0.35f },
        { "inner point against its left neighbour", 1, 0.1f, 0.6f, 0.21f },
        { "inner point against its right neighbour", 1, 0.95f, 0.6f, 0.79f },
        { "inner point beyond the plot", 2, 1.4f, 0.2f, 0.99f },
    };
    for (const auto& c : cases)
    {
        load (fourPoints, false);
        const auto before = editor.points;
        // The press lands exactly on the point, so it grabs that point and not a segment.
        press (pixelOf (before[(size_t) c.index].x, before[(size_t) c.index].y));
        // A first move halfway, so the result must come from the last drag position rather than
        // from a single jump.
        dragTo (pixelOf (c.toX * 0.5f, c.toY)); // a first move on the way
        dragTo (pixelOf (c.toX, c.toY));
        release (pixelOf (c.toX, c.toY));

        ASSERT_EQ (editor.points.size(), before.size()) << c.what;
        EXPECT_NEAR (editor.points[(size_t) c.index].x, c.x, 1.0e-4f) << c.what;
        EXPECT_NEAR (editor.points[(size_t) c.index].y, c.toY, 1.0e-4f) << c.what;
        // Only the dragged point's x may change.
        for (size_t i = 0; i < before.size(); ++i)
        {
            if ((int) i != c.index)
            {
                EXPECT_EQ (editor.points[i].x, before[i].x) << c.what << ": point " << i << " stays";
            }
        }
        expectStored (c.what);

        // Released, further moves edit nothing.
        const auto text = processor->getLfoPoints (lfo);
        dragTo (pixelOf (0.5f, 0.5f));
        EXPECT_EQ (processor->getLfoPoints (lfo), text) << c.what;
    }
}

TEST_F (CurveEditorTest, ADoubleClickAddsAPointOnlyOnEmptyPlot)
{
    struct Case
    {
        const char* what;
        bool snap;
        juce::Point<float> at;
        int insertedAt; // -1: nothing added
        float x, y;
    };
    // Taken once for cases that aim just outside its edges.
    const auto plot = editor.plotArea();
    // With snap on, (0.98, 0.3) becomes (1, 0.25) and goes in before the last point, and (0.52,
    // 0.69) becomes (0.5, 0.75). A double-click 6 pixels off the point at (0.25, 1) still counts
    // as hitting it and adds nothing.
    const Case cases[] = {
        { "snapped to the last column, before the last point", true, pixelOf (0.98f, 0.3f), 3, 1.0f, 0.25f },
        { "snapped inside", true, pixelOf (0.52f, 0.69f), 2, 0.5f, 0.75f },
        { "unsnapped", false, pixelOf (0.4f, 0.6f), 2, 0.4f, 0.6f },
        { "on an existing point", false, pixelOf (0.25f, 1.0f) + juce::Point<float> (6.0f, 6.0f), -1, 0, 0 },
        { "left of the plot", false, { plot.getX() - 1.0f, plot.getCentreY() }, -1, 0, 0 },
        { "below the plot", false, { plot.getCentreX(), plot.getBottom() }, -1, 0, 0 },
        { "in the title", true, { 200.0f, 20.0f }, -1, 0, 0 },
    };
    for (const auto& c : cases)
    {
        // Wave 0 and an empty points text are the baseline; a case that adds nothing must leave
        // both as they are.
        processor->setLfoWave (lfo, 0);
        load ({}, c.snap); // the default shape, points at x 0, 0.25, 0.75 and 1
        ASSERT_EQ (editor.points.size(), 4u);
        doubleClick (c.at);
        if (c.insertedAt < 0)
        {
            EXPECT_EQ (editor.points.size(), 4u) << c.what;
            EXPECT_TRUE (processor->getLfoPoints (lfo).isEmpty()) << c.what << ": nothing written";
            EXPECT_EQ (processor->modulationModel().grandLfo (lfo).wave.load(), 0) << c.what;
            continue;
        }
        ASSERT_EQ (editor.points.size(), 5u) << c.what;
        const auto& p = editor.points[(size_t) c.insertedAt];
        EXPECT_NEAR (p.x, c.x, 1.0e-4f) << c.what;
        EXPECT_NEAR (p.y, c.y, 1.0e-4f) << c.what;
        // A new point starts unbent.
        EXPECT_EQ (p.curve, 0.0f) << c.what;
        expectStored (c.what);
    }
}

TEST_F (CurveEditorTest, ARightClickDeletesOnlyInnerPoints)
{
    struct Case
    {
        int index;
        bool deleted;
    };
    // The ends at indices 0 and 3 survive a right-click; the inner points at 1 and 2 are removed.
    for (const auto& c : { Case { 0, false }, Case { 3, false }, Case { 1, true }, Case { 2, true } })
    {
        processor->setLfoWave (lfo, 0);
        load (fourPoints, false);
        const auto target = editor.points[(size_t) c.index];
        press (pixelOf (target.x, target.y), true);
        release (pixelOf (target.x, target.y));
        EXPECT_EQ (editor.points.size(), c.deleted ? 3u : 4u) << c.index;
        if (c.deleted)
            expectStored ("deleted");
        else
            EXPECT_EQ (processor->modulationModel().grandLfo (lfo).wave.load(), 0) << c.index << ": nothing written";
    }
}

TEST_F (CurveEditorTest, DraggingASegmentBendsIt)
{
    struct Case
    {
        float pixelsUp;
        float curve;
    };
    // A bend of 0.012 per pixel, clamped to ±1: 40 pixels up gives 0.48, 83 gives 0.996, and 84
    // would give 1.008, clamped to 1. The 3-pixel sideways part of each drag changes nothing.
    const Case cases[] = { { 0.0f, 0.0f },  { 40.0f, 0.48f }, { 83.0f, 0.996f },
                           { 84.0f, 1.0f }, { 300.0f, 1.0f }, { -84.0f, -1.0f } };
    for (const auto& c : cases)
    {
        load ({}, true);
        // Half way along the first segment, (0, 0.5) to (0.25, 1): far from both points.
        const auto on = pixelOf (0.125f, 0.75f);
        press (on);
        dragTo (on - juce::Point<float> (3.0f, c.pixelsUp));
        // Released where it started; the bend comes from the drag alone.
        release (on);
        EXPECT_NEAR (editor.points[0].curve, c.curve, 1.0e-5f) << c.pixelsUp;
        EXPECT_EQ (editor.points[0].x, 0.0f) << "the points stay where they are";
        EXPECT_EQ (editor.points[1].y, 1.0f);
        expectStored ("bent");
    }

    // Bent fully down, the segment leaves its start fast and flattens toward its end (t^(1/8)).
    EXPECT_NEAR (curveValueAt (editor.points, 0.125f), 0.5f + 0.5f * std::pow (0.5f, 0.125f), 1.0e-5f);
}

TEST_F (CurveEditorTest, SnapFollowsItsButton)
{
    EXPECT_TRUE (editor.snapToGrid);
    EXPECT_TRUE (editor.snapButton.getToggleState());
    editor.snapButton.triggerClick();
    // The toggle reaches snapToGrid through the message loop, hence the pump.
    ASSERT_TRUE (test::pumpUntil ([this] { return ! editor.snapToGrid; }));

    bool closed = false;
    editor.onClose = [&closed] { closed = true; };
    editor.closeButton.triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&closed] { return closed; }));
}

//==============================================================================
// Opening the editor only looks; the LFO changes with the first edit.
TEST (CurveEditorOpening, OpeningOnAStandardWaveWritesNothingUntilTheFirstEdit)
{
    struct Case
    {
        int wave;
        CurvePoints shown;
    };
    const Case cases[] = {
        { 0, presetShapePoints (0) },
        { 2, presetShapePoints (2) },
        { 4, { { 0.0f, 1.0f }, { 0.495f, 1.0f }, { 0.505f, 0.0f }, { 1.0f, 0.0f } } },
    };
    for (const auto& c : cases)
    {
        test::ProcessorHarness processor;
        VeskEQContent content { *processor };
        // A curve the user kept while comparing with a standard wave.
        const juce::String kept = "0.0000,0.1000,0.000;1.0000,0.9000,0.500";
        std::vector<float> flat ((size_t) customWaveSize, 0.3f);
        processor->setLfoTable (lfo, flat);
        processor->setLfoPoints (lfo, kept);
        processor->setLfoWave (lfo, c.wave);
        // A deep copy, so the equivalence check below sees the state as it was before opening.
        const auto modBefore = processor->getParameterState().state.getChildWithName ("GRANDMOD").createCopy();

        content.openCurveEditor (lfo);
        auto& editor = content.getCurveEditor();
        EXPECT_TRUE (editor.isVisible()) << c.wave;
        // It pops in from the source section to its place, centred at y 180.
        ASSERT_TRUE (test::pumpUntil ([&editor] { return ! juce::Desktop::getInstance().getAnimator().isAnimating (&editor); }));
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> ((content.getWidth() - 460) / 2, 180, 460, 260));
        EXPECT_EQ (editor.lfoIndex, lfo);
        ASSERT_EQ (editor.points.size(), c.shown.size()) << c.wave;
        for (size_t i = 0; i < c.shown.size(); ++i)
        {
            EXPECT_FLOAT_EQ (editor.points[i].x, c.shown[i].x) << c.wave << " point " << i;
            EXPECT_NEAR (editor.points[i].y, c.shown[i].y, 1.0e-6f) << c.wave << " point " << i;
        }
        // Three timer ticks while the editor only displays must write none of the four records.
        for (int tick = 0; tick < 3; ++tick)
            editor.timerCallback();
        EXPECT_EQ (processor->modulationModel().grandLfo (lfo).wave.load(), c.wave);
        EXPECT_EQ (tableOf (*processor, lfo), flat);
        EXPECT_EQ (processor->getLfoPoints (lfo), kept);
        EXPECT_TRUE (processor->getParameterState().state.getChildWithName ("GRANDMOD").isEquivalentTo (modBefore));

        // The first edit starts from the shown wave.
        editor.snapToGrid = false;
        const auto at = curvePointToPixel (editor.plotArea(), { 0.62f, 0.4f });
        editor.mouseDoubleClick (test::mouseEventAt (editor, at));
        ASSERT_EQ (editor.points.size(), c.shown.size() + 1) << c.wave;
        // The first edit switches the LFO to 5 and writes a table and a points text built from the
        // shown wave plus the new point.
        EXPECT_EQ (processor->modulationModel().grandLfo (lfo).wave.load(), 5);
        EXPECT_EQ (tableOf (*processor, lfo), sampled (editor.points));
        EXPECT_EQ (parseCurvePoints (processor->getLfoPoints (lfo)).size(), c.shown.size() + 1);
    }
}

TEST (CurveEditorOpening, ACustomLfoShowsItsOwnCurve)
{
    test::ProcessorHarness processor;
    VeskEQContent content { *processor };
    // Wave 5 with no points text, so the editor has to fall back to the default shape.
    processor->setLfoWave (3, 5);
    const auto tableBefore = tableOf (*processor, 3);

    content.openCurveEditor (3);
    EXPECT_EQ (formatCurvePoints (content.getCurveEditor().points), formatCurvePoints (defaultCurvePoints()))
        << "no points text: the default shape";
    EXPECT_EQ (tableOf (*processor, 3), tableBefore) << "and the table stays until the first edit";

    // With points text present, reopening shows it exactly.
    processor->setLfoPoints (3, fourPoints);
    content.openCurveEditor (3);
    EXPECT_EQ (formatCurvePoints (content.getCurveEditor().points), fourPoints);
}

TEST (CurveEditorOpening, TheMiniMapOpensItOnTheSelectedLfoAndItsCloseButtonHidesIt)
{
    test::ProcessorHarness processor;
    VeskEQContent content { *processor };
    auto& section = content.getModulationSection();
    // LFO 2 is selected first, so releasing on the mini map must open the editor on that LFO.
    section.selectLfoTab (2);
    auto& map = section.miniMap;
    const auto inside = map.getLocalBounds().getCentre().toFloat();
    map.mouseUp (test::mouseEventAt (map, inside));

    EXPECT_TRUE (content.getCurveEditor().isVisible());
    EXPECT_EQ (content.getCurveEditor().lfoIndex, 2);
    content.getCurveEditor().closeButton.triggerClick();
    // Hiding follows the close click through the message loop.
    EXPECT_TRUE (test::pumpUntil ([&content] { return ! content.getCurveEditor().isVisible(); }));
}

// Points replaced behind an open editor (a state restore, a preset) are taken up on the next tick,
// and the next edit starts from them instead of writing the old curve back.
TEST_F (CurveEditorTest, PointsReplacedBehindTheEditorShowWithinATick)
{
    processor->setLfoWave (lfo, 5);
    load (fourPoints, false);
    editor.setVisible (true);

    // The saved state has its points text swapped for a different curve, to be restored while the
    // editor is open.
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    const juce::String restored = "0.0000,0.2000,0.000;0.4000,0.9000,-0.500;0.6000,0.1000,0.000;1.0000,0.7000,0.000";
    auto* mod = xml->getChildByName ("GRANDMOD");
    ASSERT_NE (mod, nullptr);
    mod->setAttribute ("pts" + juce::String (lfo), restored);
    juce::AudioProcessor::copyXmlToBinary (*xml, block);

    // A drag that was running when the state arrived must not write the old curve either.
    press (pixelOf (0.5f, 1.0f));
    processor->setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_EQ (processor->getLfoPoints (lfo), restored);
    // One tick is enough for the editor to pick up the restored points.
    editor.timerCallback();
    EXPECT_EQ (formatCurvePoints (editor.points), restored);
    dragTo (pixelOf (0.45f, 0.8f));
    EXPECT_EQ (processor->getLfoPoints (lfo), restored) << "the old drag ended with the reload";
    release (pixelOf (0.45f, 0.8f));

    // The next edit: drag the restored second point.
    press (pixelOf (0.4f, 0.9f));
    dragTo (pixelOf (0.45f, 0.8f));
    release (pixelOf (0.45f, 0.8f));
    auto expected = parseCurvePoints (restored);
    expected[1].x = 0.45f;
    expected[1].y = 0.8f;
    EXPECT_EQ (processor->getLfoPoints (lfo), formatCurvePoints (expected));

    // The wave switched away from Custom behind the editor: it shows the standard wave, and the
    // LFO's own curve when it comes back.
    const auto edited = processor->getLfoPoints (lfo);
    // Wave 3 makes the editor show that preset shape; the LFO's own points text must survive, and
    // switching back to 5 shows it again.
    processor->setLfoWave (lfo, 3);
    editor.timerCallback();
    EXPECT_EQ (formatCurvePoints (editor.points), formatCurvePoints (presetShapePoints (3)));
    EXPECT_EQ (processor->getLfoPoints (lfo), edited) << "showing writes nothing";
    processor->setLfoWave (lfo, 5);
    editor.timerCallback();
    EXPECT_EQ (formatCurvePoints (editor.points), edited);

    // A reset of the modulation (a new preset) empties the text and plays a sine.
    processor->resetModulation();
    editor.timerCallback();
    EXPECT_EQ (formatCurvePoints (editor.points), formatCurvePoints (presetShapePoints (0)));
    processor->setLfoWave (lfo, 5);
    editor.timerCallback();
    EXPECT_EQ (formatCurvePoints (editor.points), formatCurvePoints (defaultCurvePoints()));
    // Hidden at the end of the test.
    editor.setVisible (false);
}
} // namespace
} // namespace vesk
