/*
 * Drives an EqDisplay at design size with hand-built mouse, wheel and key events that call its
 * handlers directly, without a message loop. It checks the results through the processor's band
 * parameters, the selection model, the pointer state and the onBandClicked reports. DisplayFixture
 * computes every target point with the same geometry helpers the display uses: plotAreaFor,
 * frequencyToX, dbToY, getNodePosition and the summed response. Because of this, the cases state
 * positions in hertz and decibels rather than pixels. Every case gets its own fixture. Separate
 * tests pin the node hit radius, the pairing of gesture begins and ends, the writes that take no
 * gesture, and draw mode.
 */
#include "GuiTestSupport.h"
#include "support/ProcessorFixture.h"

#include "editor/eq/CurveBands.h"
#include "editor/eq/DisplayGeometry.h"
#include "editor/eq/EqDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace vesk
{
namespace
{
using Mods = juce::ModifierKeys;
// Modifier sets passed with each synthetic event; none is the default-constructed set, with no
// modifier held.
const Mods none;
const Mods shift { Mods::shiftModifier };
const Mods ctrl { Mods::ctrlModifier };
const Mods alt { Mods::altModifier };

/** A display at design size on a processor, the geometry it should use, and what it reported. */
struct DisplayFixture
{
    static constexpr int width = 1032, height = 522;

    test::ProcessorHarness h;
    // The display is held by pointer so that a case can destroy it mid-drag. It is declared after
    // h, so it is destroyed before the processor it refers to.
    std::unique_ptr<EqDisplay> display = std::make_unique<EqDisplay> (*h);
    juce::Rectangle<float> plot = plotAreaFor (width, height);
    // The expected y positions use the range built from 12, so they only match the display's own
    // drawing while the display uses that same range.
    DisplayRange range = makeDisplayRange (12);
    // selectionCalls counts the selection model's notifications, and clicked lists each
    // onBandClicked band in the order reported.
    int selectionCalls = 0;
    std::vector<int> clicked;

    /** Counts what the display's selection tells those showing it. */
    struct SelectionCounter : SelectionModel::Listener
    {
        explicit SelectionCounter (int& c) : calls (c) {}
        void selectionChanged() override { ++calls; }
        int& calls;
    };
    // Declared after display, so it is destroyed first. The fixture destructor detaches it before
    // that happens.
    SelectionCounter counter { selectionCalls };

    DisplayFixture()
    {
        display->setSize (width, height);
        display->getSelectionModel().addListener (&counter);
        display->onBandClicked = [this] (int band, juce::Point<float>) { clicked.push_back (band); };
    }

    ~DisplayFixture()
    {
        // Skipped when a case has already destroyed the display.
        if (display != nullptr)
            display->getSelectionModel().removeListener (&counter);
    }

    void band (int b, std::initializer_list<std::pair<const char*, float>> values)
    {
        // The band is marked used before its other values are written, so it is live when setBand
        // runs.
        h.set (bandParamId (b, "used"), 1.0f);
        h.setBand (b, values);
    }

    float get (int b, const char* suffix) const { return h.get (bandParamId (b, suffix)); }
    // A parameter value above 0.5 counts as on.
    bool used (int b) const { return get (b, "used") > 0.5f; }
    int usedCount() const
    {
        int n = 0;
        for (int b = 0; b < numBands; ++b)
            n += used (b) ? 1 : 0;
        return n;
    }

    /** Sets up a selection as if it had been made before; what it tells is not counted. */
    void select (std::initializer_list<int> bands, int primary)
    {
        Selection s;
        for (int b : bands)
            s.selected[(size_t) b] = true;
        s.primary = primary;
        // Writes straight to the model, then clears the count, so only the notifications caused by
        // the interaction under test are counted.
        display->getSelectionModel().set (s);
        selectionCalls = 0;
    }

    std::array<BandSnapshot, numBands> snapshots() const
    {
        std::array<BandSnapshot, numBands> s {};
        // The snapshots come from the processor, so they reflect whatever parameters the display
        // has just written.
        h.proc->getBandSnapshots (s);
        return s;
    }

    /** Where band b's node is, by the geometry alone. */
    juce::Point<float> node (int b) const { return getNodePosition (snapshots()[(size_t) b], plot, range); }

    /** The y of the summed response at an x, as the user sees the curve. */
    float curveY (float x) const
    {
        const auto s = snapshots();
        std::array<ResponseBand, numBands> r;
        for (int b = 0; b < numBands; ++b)
            r[(size_t) b] = toResponseBand (s[(size_t) b]);
        // Every band is converted and summed at the frequency under x. With no band used the sum
        // is 0 dB, so curveY returns dbToY(0).
        return dbToY ((float) totalResponseDb (xToFrequency (x, plot), r.data(), numBands), plot, range);
    }

    juce::MouseEvent at (juce::Point<float> p, Mods m) { return test::mouseEventAt (*display, p, m); }
    // These call the display's handlers directly and synchronously, so each assertion sees the
    // state right after that one event.
    void press (juce::Point<float> p, Mods m = {}) { display->mouseDown (at (p, m)); }
    void drag (juce::Point<float> p, Mods m = {}) { display->mouseDrag (at (p, m)); }
    void release (juce::Point<float> p, Mods m = {}) { display->mouseUp (at (p, m)); }
    void click (juce::Point<float> p, Mods m = {})
    {
        // No drag event comes between the press and the release, so a click never moves a node.
        press (p, m);
        release (p, m);
    }
    void dragFromTo (juce::Point<float> from, juce::Point<float> to, Mods m = {})
    {
        press (from, m);
        drag (to, m);
        release (to, m);
    }
    void doubleClick (juce::Point<float> p, Mods m = {}) { display->mouseDoubleClick (at (p, m)); }
    void wheel (juce::Point<float> p, float dy, bool reversed = false)
    {
        // reversed marks the delta as coming from an inverted wheel, and the Q cases show that it
        // flips the step direction.
        display->mouseWheelMove (at (p, none), test::wheelDelta (dy, reversed));
    }
};

struct InteractionCase
{
    const char* name;
    // run receives a fresh fixture and makes its assertions inside the case.
    std::function<void (DisplayFixture&)> run;
};

TEST (EqDisplayInteraction, MouseAndKeysEditTheBands)
{
    const std::vector<InteractionCase> cases {
        { "a press 20 px above the curve adds band 0 at 0 dB and drags its gain at once", [] (DisplayFixture& f)
          {
        const float x = frequencyToX (1000.0, f.plot);
        // 20 px still counts as on the curve. The next case shows that 22 px does not.
        f.press ({ x, f.curveY (x) - 20.0f });
        ASSERT_TRUE (f.used (0));
        EXPECT_NEAR (f.get (0, "freq"), 1000.0f, 5.0f);
        EXPECT_NEAR (f.get (0, "gain"), 0.0f, 0.01f);
        EXPECT_EQ (f.display->getSelection().primary, 0);
        // A single press both adds the band and starts the node drag, so the first drag already
        // moves its gain.
        EXPECT_TRUE (f.h->isNodeDragActive());
        const float y = dbToY (4.5f, f.plot, f.range);
        f.drag ({ x, y });
        EXPECT_NEAR (f.get (0, "gain"), 4.5f, 0.02f);
        f.release ({ x, y });
        EXPECT_FALSE (f.h->isNodeDragActive());
        // The release clears the pressed band and ends the drag.
        EXPECT_EQ (f.display->pointer().pressedBand(), -1);
         } },
        { "a press 22 px from the curve adds nothing", [] (DisplayFixture& f)
          {
        const float x = frequencyToX (1000.0, f.plot);
        f.click ({ x, f.curveY (x) + 22.0f });
        EXPECT_EQ (f.usedCount(), 0);
        EXPECT_FALSE (f.h->isNodeDragActive());
         } },
        { "below 45 Hz a Low Cut at 24 dB/oct is added; dragging it up 6 dB doubles its Q", [] (DisplayFixture& f)
          {
        const float x = frequencyToX (30.0, f.plot);
        const float y = f.curveY (x);
        f.press ({ x, y });
        ASSERT_TRUE (f.used (0));
        EXPECT_EQ ((int) f.get (0, "shape"), BandShape::lowCut);
        // 0.375 is the aux2 value this case's title calls 24 dB/oct.
        EXPECT_NEAR (f.get (0, "aux2"), 0.375f, 0.001f);
        const float q0 = f.get (0, "q");
        f.drag ({ x, dbToY (6.0f, f.plot, f.range) });
        f.release ({ x, dbToY (6.0f, f.plot, f.range) });
        // A vertical drag on a cut changes Q instead of gain. A rise of 6 dB doubles Q, and the
        // gain stays at 0.
        EXPECT_NEAR (f.get (0, "q"), 2.0f * q0, 0.01f);
        EXPECT_NEAR (f.get (0, "gain"), 0.0f, 0.01f);
         } },
        { "above 10 kHz a High Cut is added", [] (DisplayFixture& f)
          {
        const float x = frequencyToX (12000.0, f.plot);
        f.click ({ x, f.curveY (x) });
        EXPECT_EQ ((int) f.get (0, "shape"), BandShape::highCut);
        EXPECT_NEAR (f.get (0, "aux2"), 0.375f, 0.001f);
         } },
        { "selected bands at 100, 200, 400 Hz dragged by the middle one to 400 Hz end at 200, 400, 800; "
          "one at 12 kHz stops at 20 kHz; gains keep their differences",
          [] (DisplayFixture& f)
          {
        // Dragging band 1 from 200 to 400 Hz is a ratio of 2, and 0 dB to +2 dB is an offset of 2.
        // The ratio and the offset are applied to each selected band: 100→200 Hz, 400→800 Hz, and
        // 12000→24000 Hz stopped at 20000. Gains go 3→5, -3→-1 and 0→2, while band 4 is unselected
        // and unchanged.
        f.band (0, { { "freq", 100 }, { "gain", 3 } });
        f.band (1, { { "freq", 200 } });
        f.band (2, { { "freq", 400 }, { "gain", -3 } });
        f.band (3, { { "freq", 12000 } });
        f.band (4, { { "freq", 5000 } }); // not selected: stays
        f.select ({ 0, 1, 2, 3 }, 0);
        f.dragFromTo (f.node (1), { frequencyToX (400.0, f.plot), dbToY (2.0f, f.plot, f.range) });
        const float freqs[] { 200, 400, 800, 20000, 5000 };
        const float gains[] { 5, 2, -1, 2, 0 };
        for (int b = 0; b < 5; ++b)
        {
            // The tolerance is 0.5% of each expected frequency.
            EXPECT_NEAR (f.get (b, "freq"), freqs[b], freqs[b] * 0.005f) << b;
            EXPECT_NEAR (f.get (b, "gain"), gains[b], 0.03f) << b;
        }
        // The dragged band becomes the primary band. Nothing is reported as clicked because the
        // press turned into a drag.
        EXPECT_EQ (f.display->getSelection().primary, 1);
        EXPECT_TRUE (f.clicked.empty());
         } },
        { "a node moved in time drags its band's frequency from where the node is drawn", [] (DisplayFixture& f)
          {
        // Time and range move the drawn node away from the 1 kHz x. Dragging one octave from where
        // the node is drawn still doubles the frequency, so the horizontal move is relative and
        // the time is left alone.
        f.band (0, { { "freq", 1000 }, { "time", 10 }, { "range", 2 } });
        const auto n = f.node (0);
        const float octave = frequencyToX (2000.0, f.plot) - frequencyToX (1000.0, f.plot);
        f.dragFromTo (n, n + juce::Point<float> (octave, 0.0f));
        EXPECT_NEAR (f.get (0, "freq"), 2000.0f, 10.0f);
        EXPECT_NEAR (f.get (0, "time"), 10.0f, 0.01f);
         } },
        { "a 105 px Shift-drag at range 5 gives every selected band its full late time in its own range", [] (DisplayFixture& f)
          {
        f.band (0, { { "freq", 300 }, { "range", 0 } });
        f.band (1, { { "freq", 3000 }, { "range", 2 } });
        f.band (2, { { "freq", 8000 }, { "range", 3 } }); // not selected
        f.select ({ 0, 1 }, 0);
        const auto n = f.node (0);
        // With Shift, a horizontal drag writes only time. Each selected band goes to its own
        // range's full value (range 0 gives 5, range 2 gives 20), and its frequency stays put.
        f.dragFromTo (n, n + juce::Point<float> (105.0f, 0.0f), shift);
        EXPECT_NEAR (f.get (0, "time"), 5.0f, 0.02f);
        EXPECT_NEAR (f.get (1, "time"), 20.0f, 0.02f);
        EXPECT_NEAR (f.get (2, "time"), 0.0f, 0.001f);
        EXPECT_NEAR (f.get (0, "freq"), 300.0f, 0.1f);
         } },
        { "Ctrl-click keeps the only selected band and drops one of two", [] (DisplayFixture& f)
          {
        f.band (0, { { "freq", 100 } });
        f.band (1, { { "freq", 1000 } });
        f.select ({ 1 }, 1);
        // Ctrl-clicking the only selected band does not empty the selection.
        f.click (f.node (1), ctrl);
        EXPECT_TRUE (f.display->getSelection().selected[1]);
        EXPECT_EQ (f.display->getSelection().primary, 1);
        f.click (f.node (0), ctrl);
        EXPECT_EQ (f.display->getSelection().count(), 2);
        EXPECT_EQ (f.display->getSelection().primary, 0);
        const int calls = f.selectionCalls;
        // Dropping band 0 moves the primary to the remaining band 1 and sends exactly one
        // notification.
        f.click (f.node (0), ctrl);
        EXPECT_FALSE (f.display->getSelection().selected[0]);
        EXPECT_EQ (f.display->getSelection().primary, 1);
        EXPECT_EQ (f.selectionCalls, calls + 1);
         } },
        { "a click on the empty plot clears the selection, one in the label margin does not", [] (DisplayFixture& f)
          {
        f.band (0, { { "freq", 1000 } });
        f.select ({ 0 }, 0);
        // x 20 is in the label margin: the click neither clears nor notifies.
        f.click ({ 20.0f, f.plot.getCentreY() + 100.0f });
        EXPECT_EQ (f.display->getSelection().count(), 1);
        EXPECT_EQ (f.selectionCalls, 0);
        // This point is 30 px above the plot bottom, away from the curve, so it clears the
        // selection without adding a band.
        f.click ({ frequencyToX (100.0, f.plot), f.plot.getBottom() - 30.0f });
        EXPECT_EQ (f.display->getSelection().count(), 0);
        EXPECT_EQ (f.display->getSelection().primary, -1);
        EXPECT_EQ (f.selectionCalls, 1);
        EXPECT_EQ (f.usedCount(), 1);
         } },
        { "Alt-click switches a band off and on and leaves the selection alone, also released 10 px away", [] (DisplayFixture& f)
          {
        f.band (0, { { "freq", 100 } });
        f.band (1, { { "freq", 1000 } });
        f.select ({ 1 }, 1);
        const auto n = f.node (0);
        const auto away = n + juce::Point<float> (10.0f, 0.0f);
        f.press (n, alt);
        // A 10 px drag with Alt starts no lasso, moves no node and still lets the release toggle
        // the band.
        f.drag (away, alt);
        EXPECT_FALSE (f.display->pointer().showsLasso());
        f.release (away, alt);
        EXPECT_LT (f.get (0, "on"), 0.5f);
        // A second Alt press switches the band back on, and neither press touches the selection.
        f.press (n, alt);
        f.release (away, alt);
        EXPECT_GT (f.get (0, "on"), 0.5f);
        EXPECT_FALSE (f.display->getSelection().selected[0]);
        EXPECT_TRUE (f.display->getSelection().selected[1]);
        EXPECT_EQ (f.display->getSelection().primary, 1);
        EXPECT_EQ (f.selectionCalls, 0);
        EXPECT_NEAR (f.get (0, "freq"), 100.0f, 0.01f);
         } },
        { "a lasso selects the nodes inside it and reports the first as clicked", [] (DisplayFixture& f)
          {
        f.band (2, { { "freq", 200 }, { "gain", 6 } });
        f.band (5, { { "freq", 400 }, { "gain", 6 } });
        f.band (7, { { "freq", 4000 }, { "gain", 6 } });
        f.select ({ 7 }, 7);
        const float top = dbToY (12.0f, f.plot, f.range);
        // The box spans 150 to 600 Hz and +12 to +2 dB. Bands 2 and 5 (+6 dB at 200 and 400 Hz)
        // are inside it, and band 7 at 4 kHz is outside.
        f.press ({ frequencyToX (150.0, f.plot), top });
        f.drag ({ frequencyToX (300.0, f.plot), top + 5.0f });
        EXPECT_TRUE (f.display->pointer().showsLasso());
        f.drag ({ frequencyToX (600.0, f.plot), dbToY (2.0f, f.plot, f.range) });
        f.release ({ frequencyToX (600.0, f.plot), dbToY (2.0f, f.plot, f.range) });
        EXPECT_FALSE (f.display->pointer().showsLasso());
        EXPECT_TRUE (f.display->getSelection().selected[2] && f.display->getSelection().selected[5]);
        // Without Ctrl the lasso replaces the selection, so band 7 is dropped. The first band
        // inside becomes primary and is reported once. usedCount stays 3, so the lasso adds
        // nothing.
        EXPECT_FALSE (f.display->getSelection().selected[7]);
        EXPECT_EQ (f.display->getSelection().primary, 2);
        EXPECT_EQ (f.clicked, std::vector<int> { 2 });
        EXPECT_EQ (f.usedCount(), 3);
         } },
        { "a lasso with Ctrl adds to the selection and keeps the primary band", [] (DisplayFixture& f)
          {
        f.band (1, { { "freq", 100 } });
        f.band (4, { { "freq", 3000 } });
        f.band (6, { { "freq", 6000 } });
        f.select ({ 1 }, 1);
        const float below = dbToY (-3.0f, f.plot, f.range);
        // The box spans 2.5 to 4 kHz and +3 to -3 dB. Band 4 (3 kHz, 0 dB) is inside it, and band
        // 6 at 6 kHz is not.
        const juce::Point<float> from { frequencyToX (2500.0, f.plot), dbToY (3.0f, f.plot, f.range) };
        const juce::Point<float> to { frequencyToX (4000.0, f.plot), below };
        f.press (from, ctrl);
        f.drag (to, ctrl);
        f.release (to, ctrl);
        EXPECT_TRUE (f.display->getSelection().selected[1] && f.display->getSelection().selected[4]);
        EXPECT_FALSE (f.display->getSelection().selected[6]);
        EXPECT_EQ (f.display->getSelection().primary, 1);
        // The report names the kept primary band 1, not the band the lasso added.
        EXPECT_EQ (f.clicked, std::vector<int> { 1 });
         } },
        { "a click on a node reports it without moving it", [] (DisplayFixture& f)
          {
        f.band (4, { { "freq", 700 }, { "gain", -4 } });
        // A point 3 px right and 2 px down is still within the node's hit radius.
        f.click (f.node (4) + juce::Point<float> (3.0f, 2.0f));
        EXPECT_EQ (f.clicked, std::vector<int> { 4 });
        EXPECT_EQ (f.display->getSelection().primary, 4);
        EXPECT_NEAR (f.get (4, "freq"), 700.0f, 0.01f);
        EXPECT_NEAR (f.get (4, "gain"), -4.0f, 0.01f);
         } },
        { "double-click resets the time before the gain", [] (DisplayFixture& f)
          {
        // Band 0's time of 0.005 does not count as a set time, so its gain is reset. Band 1's time
        // of 2 is reset first, and its 6 dB is kept.
        f.band (0, { { "freq", 150 }, { "gain", 6 }, { "time", 0.005f } });
        f.band (1, { { "freq", 3000 }, { "gain", 6 }, { "time", 2 } });
        f.doubleClick (f.node (0));
        f.doubleClick (f.node (1));
        EXPECT_NEAR (f.get (0, "gain"), 0.0f, 0.01f);
        EXPECT_NEAR (f.get (1, "time"), 0.0f, 0.001f);
        EXPECT_NEAR (f.get (1, "gain"), 6.0f, 0.01f);
         } },
        { "double-click on the empty plot adds a band at the pointer's gain; with Alt nothing", [] (DisplayFixture& f)
          {
        const auto p = juce::Point<float> (frequencyToX (2000.0, f.plot), dbToY (-7.0f, f.plot, f.range));
        // With Alt held, a double-click on empty plot adds nothing.
        f.doubleClick (p, alt);
        EXPECT_EQ (f.usedCount(), 0);
        f.doubleClick (p);
        ASSERT_TRUE (f.used (0));
        EXPECT_NEAR (f.get (0, "freq"), 2000.0f, 10.0f);
        EXPECT_NEAR (f.get (0, "gain"), -7.0f, 0.02f);
        EXPECT_EQ (f.display->getSelection().primary, 0);
         } },
        { "the wheel steps Q by its factor and a cut's slope by one step, over a multiple selection", [] (DisplayFixture& f)
          {
        f.band (0, { { "freq", 100 }, { "q", 1 } });
        f.band (1, { { "freq", 1000 }, { "shape", (float) BandShape::lowCut }, { "aux2", 0.375f } });
        f.band (2, { { "freq", 5000 }, { "q", 2 } }); // not selected
        f.wheel (f.node (0), 0.4f);
        // The expected values fit a factor of 1 + dy/4 applied to Q: 0.4 gives 1.1, the reversed
        // 0.4 gives 0.9, -0.2 gives 0.95, and elsewhere 0.5 gives 1.125. This first wheel acts on
        // the band under the pointer even though nothing is selected.
        EXPECT_NEAR (f.get (0, "q"), 1.1f, 0.001f);
        f.wheel (f.node (0), 0.4f, true);
        EXPECT_NEAR (f.get (0, "q"), 1.1f * 0.9f, 0.001f);
        f.select ({ 0, 1 }, 0);
        f.wheel (f.node (1), -0.2f);
        // Over a cut, one wheel step moves aux2 by one step, 0.375 to 0.25. The other selected
        // band's Q still takes the 0.95 factor, and the unselected band 2 is untouched.
        EXPECT_NEAR (f.get (1, "aux2"), 0.25f, 0.001f);
        EXPECT_NEAR (f.get (0, "q"), 0.99f * 0.95f, 0.001f);
        EXPECT_NEAR (f.get (2, "q"), 2.0f, 0.001f);
        // A wheel away from every node changes nothing.
        f.wheel ({ frequencyToX (400.0, f.plot), f.plot.getBottom() - 20.0f }, 0.4f);
        EXPECT_NEAR (f.get (0, "q"), 0.99f * 0.95f, 0.001f);
         } },
        { "Delete frees the selected bands; with Ctrl it does nothing and is not consumed", [] (DisplayFixture& f)
          {
        f.band (0, { { "freq", 100 }, { "gain", 5 } });
        f.band (1, { { "freq", 1000 } });
        f.band (2, { { "freq", 5000 } });
        f.select ({ 0, 2 }, 0);
        // Ctrl+Delete and an unrelated key return false, so the key goes on to other handlers, and
        // nothing is freed.
        EXPECT_FALSE (f.display->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, ctrl, 0)));
        EXPECT_EQ (f.usedCount(), 3);
        EXPECT_FALSE (f.display->keyPressed (juce::KeyPress ('a')));
        EXPECT_TRUE (f.display->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
        EXPECT_FALSE (f.used (0));
        EXPECT_TRUE (f.used (1));
        EXPECT_FALSE (f.used (2));
        // A freed band has its gain reset as well as being marked unused. The selection is cleared
        // with a single notification.
        EXPECT_NEAR (f.get (0, "gain"), 0.0f, 0.01f);
        EXPECT_EQ (f.display->getSelection().primary, -1);
        EXPECT_EQ (f.selectionCalls, 1);
        f.select ({ 1 }, 1);
        // Backspace frees the selected bands just as Delete does.
        EXPECT_TRUE (f.display->keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
        EXPECT_EQ (f.usedCount(), 0);
         } },
        { "with all 20 slots used no marker shows and neither a press nor a double-click adds", [] (DisplayFixture& f)
          {
        // Every slot is used, so the display has no free slot to add into.
        for (int b = 0; b < numBands; ++b)
            f.band (b, { { "freq", 10000 }, { "gain", 0 } });
        const float x = frequencyToX (100.0, f.plot);
        const juce::Point<float> onCurve { x, f.curveY (x) };
        f.display->mouseMove (f.at (onCurve, none));
        EXPECT_FALSE (f.display->pointer().showsAddMarker());
        f.click (onCurve);
        f.doubleClick (onCurve);
        for (int b = 0; b < numBands; ++b)
            EXPECT_NEAR (f.get (b, "freq"), 10000.0f, 1.0f) << b;
        EXPECT_FALSE (f.h->isNodeDragActive());
         } },
        { "hovering near the curve shows the add marker on the curve; over a node it marks the node", [] (DisplayFixture& f)
          {
        f.band (3, { { "freq", 5000 }, { "gain", 6 } });
        const float x = frequencyToX (100.0, f.plot);
        f.display->mouseMove (f.at ({ x, f.curveY (x) + 15.0f }, none));
        EXPECT_TRUE (f.display->pointer().showsAddMarker());
        // The marker snaps onto the curve's y, even though the pointer is 15 px below it.
        EXPECT_NEAR (f.display->pointer().addMarkerPosition().y, f.curveY (x), 0.5f);
        EXPECT_EQ (f.display->pointer().hoveredBand(), -1);
        // 20 px from a node is inside the 24 px hit radius, so the node takes over and the add
        // marker goes.
        f.display->mouseMove (f.at (f.node (3) + juce::Point<float> (0.0f, 20.0f), none));
        EXPECT_EQ (f.display->pointer().hoveredBand(), 3);
        EXPECT_FALSE (f.display->pointer().showsAddMarker());
        // Leaving the display clears the hovered band.
        f.display->mouseExit (f.at ({}, none));
        EXPECT_EQ (f.display->pointer().hoveredBand(), -1);
         } },
        };

    for (const auto& c : cases)
    {
        // The trace labels any failure with its case name. A fresh fixture means no band or
        // selection carries over between cases.
        SCOPED_TRACE (c.name);
        DisplayFixture f;
        c.run (f);
    }
}

TEST (EqDisplayInteraction, NodesAreFoundWithin24PixelsAndTheLowerSlotWinsATie)
{
    DisplayFixture f;
    f.band (6, { { "freq", 1000 } });
    // Bands 6 and 2 share the node at 1 kHz, so the hit test has to break the tie.
    f.band (2, { { "freq", 1000 } });
    f.band (9, { { "freq", 4000 } });
    f.display->mouseMove (f.at ({}, none)); // refreshes the display's band copy
    const auto n = f.node (2);
    struct Case
    {
        juce::Point<float> offset;
        int expected;
    };
    // The radius is circular: 23.5 px hits, 24.5 px misses, and (17, 17) misses because sqrt(17² +
    // 17²) is about 24.04.
    const Case cases[] { { { 0, 0 }, 2 }, { { 23.5f, 0 }, 2 }, { { 0, -24.5f }, -1 }, { { 17, 17 }, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ (f.display->pointer().findNodeAt (n + c.offset), c.expected) << c.offset.toString();
    EXPECT_EQ (f.display->pointer().findNodeAt (f.node (9)), 9);
    // Slot 0 is unused, so it is the first free slot, even though higher slots are used.
    EXPECT_EQ (f.display->pointer().findFreeBandSlot(), 0);
}
/** Counts change gestures of every parameter: begins and ends must pair up. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Listens to every parameter of the processor and detaches from all of them on destruction.
    explicit GestureCounter (VeskEQProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~GestureCounter() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    void parameterValueChanged (int, float) override {}
    // Each begin or end is counted once, whatever the parameter.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    VeskEQProcessor& processor;
    int begins = 0;
    int ends = 0;
};

TEST (EqDisplayInteraction, NodeDragGesturesAreClosedByTheReleaseOrWhenTheDisplayGoesAway)
{
    enum class End
    {
        release,
        destroy,
        secondPress,
        selectionChanged
    };
    struct Case
    {
        const char* name;
        Mods mods;
        bool onNewBand;
        End end;
        int expectedBegins;
    };
    // 6 is three gestures for each of the two selected bands. A time drag opens one per band, and
    // a band added by the press opens three.
    const Case cases[] {
        { "frequency and gain drag of two selected bands", none, false, End::release, 6 },
        { "time drag of two selected bands", shift, false, End::release, 2 },
        { "a band added by the press", none, true, End::release, 3 },
        { "display destroyed mid-drag", none, false, End::destroy, 6 },
        { "display destroyed mid time drag", shift, false, End::destroy, 2 },
        { "display destroyed while placing a new band", none, true, End::destroy, 3 },
        { "a second press without a release in between", none, false, End::secondPress, 6 },
        { "the content changes the selection mid-drag", none, false, End::selectionChanged, 6 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DisplayFixture f;
        juce::Point<float> from;
        // This either presses the curve at 1 kHz to add a band, or grabs band 3's node with bands
        // 3 and 8 selected and 8 as the primary.
        if (c.onNewBand)
        {
            const float x = frequencyToX (1000.0, f.plot);
            from = { x, f.curveY (x) };
        }
        else
        {
            f.band (3, { { "freq", 200 } });
            f.band (8, { { "freq", 2000 } });
            f.select ({ 3, 8 }, 8);
            from = f.node (3);
        }
        // Made after the setup, so the parameter writes of band() and select() are not counted.
        GestureCounter counter (*f.h);
        const auto to = from + juce::Point<float> (40.0f, -30.0f);
        f.press (from, c.mods);
        f.drag (to, c.mods);
        EXPECT_EQ (counter.begins, c.expectedBegins);
        // The gestures stay open for the whole drag. None ends before the ending under test.
        EXPECT_EQ (counter.ends, 0);
        EXPECT_TRUE (f.h->isNodeDragActive());

        switch (c.end)
        {
            case End::release: f.release (to, c.mods); break;
            // Destroying the display mid-drag must itself close every open gesture.
            case End::destroy: f.display.reset(); break;
            case End::secondPress:
                // A new press before any release must end the first drag's gestures.
                f.press ({ 20.0f, 20.0f });
                f.release ({ 20.0f, 20.0f });
                break;
            case End::selectionChanged:
                // The selection changes under the drag before the release arrives.
                f.display->getSelection().selectOnly (12);
                f.release (to, c.mods);
                break;
        }
        EXPECT_EQ (counter.begins, c.expectedBegins);
        EXPECT_EQ (counter.ends, counter.begins);
        EXPECT_FALSE (f.h->isNodeDragActive());
        for (int b = 0; b < numBands; ++b)
            EXPECT_EQ (f.h->bandControl().getGestureCount (b), 0) << b;
    }
}

TEST (EqDisplayInteraction, ClicksWheelAndResetsWriteWithoutGestures)
{
    DisplayFixture f;
    f.band (0, { { "freq", 300 }, { "gain", 4 } });
    f.band (1, { { "freq", 3000 }, { "time", 3 } });
    // Created after the setup, so only the single writes below are counted.
    GestureCounter counter (*f.h);
    f.click (f.node (0), alt);
    EXPECT_LT (f.get (0, "on"), 0.5f);
    f.wheel (f.node (0), 0.5f);
    EXPECT_NEAR (f.get (0, "q"), 1.125f, 0.001f);
    f.doubleClick (f.node (1));
    // This adds band 2, the first free slot, since 0 and 1 are used.
    f.doubleClick ({ frequencyToX (100.0, f.plot), dbToY (5.0f, f.plot, f.range) });
    f.select ({ 0 }, 0);
    f.display->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    // An Alt-click, a wheel step, double-click resets, an add and a delete each write their values
    // without opening a gesture.
    EXPECT_EQ (counter.begins, 0);
    EXPECT_EQ (counter.ends, 0);
    EXPECT_NEAR (f.get (1, "time"), 0.0f, 0.001f);
    EXPECT_TRUE (f.used (2));
    EXPECT_FALSE (f.used (0));
}
TEST (EqDisplayInteraction, ADrawnStrokeReplacesTheBandsOnReleaseAndEndsDrawMode)
{
    struct Case
    {
        const char* name;
        bool longStroke;
    };
    const Case cases[] { { "a stroke tracing a +6 dB bell at 1 kHz", true }, { "a single press: too short to read", false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DisplayFixture f;
        f.band (0, { { "freq", 100 }, { "gain", 9 } });
        f.select ({ 0 }, 0);
        int finished = 0;
        // The callback counts how many times the display reports that a drawing has finished.
        f.display->onDrawFinished = [&finished] { ++finished; };
        f.display->setDrawMode (true);

        // A bell of Q 1: ±1 of its octave distance at half an octave either side.
        const auto pen = [&f] (float x)
        {
            // u is the octave distance from 1 kHz divided by 0.5. For example, 2 kHz gives u = 2
            // and about 0.81 dB, while 100 Hz gives u ≈ -6.6 and effectively 0 dB.
            const double u = std::log2 (xToFrequency (x, f.plot) / 1000.0) / 0.5;
            return juce::Point<float> (x, dbToY ((float) (6.0 * std::exp (-u * u / 2.0)), f.plot, f.range));
        };
        f.press (pen (f.plot.getX()));
        if (c.longStroke)
            for (float x = f.plot.getX() + 5.0f; x <= f.plot.getRight(); x += 5.0f)
                f.drag (pen (x));
        f.release (pen (f.plot.getRight()));

        // Either way, the release ends draw mode once and clears the stroke.
        EXPECT_EQ (finished, 1);
        EXPECT_FALSE (f.display->pointer().isDrawing());
        EXPECT_TRUE (f.display->pointer().drawnStroke().empty());
        const auto s = f.snapshots();
        std::array<ResponseBand, numBands> r;
        for (int b = 0; b < numBands; ++b)
            r[(size_t) b] = toResponseBand (s[(size_t) b]);
        // The response is read back from the processor, so it shows the bands the stroke left
        // behind.
        const double at100 = totalResponseDb (100.0, r.data(), numBands);
        const double at1k = totalResponseDb (1000.0, r.data(), numBands);
        if (c.longStroke)
        {
            EXPECT_NEAR (at1k, 6.0, 1.0);
            // The old +9 dB band at 100 Hz is gone, and the fitted bands leave the selection
            // empty.
            EXPECT_NEAR (at100, 0.0, 1.0);
            EXPECT_EQ (f.display->getSelection().count(), 0);
        }
        else
        {
            // A stroke too short to read changes no band, so the original 9 dB at 100 Hz remains.
            EXPECT_NEAR (at100, 9.0, 0.01);
            EXPECT_EQ (f.usedCount(), 1);
        }
    }
}
} // namespace
} // namespace vesk
