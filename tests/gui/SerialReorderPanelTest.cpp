/*
 * Tests the serial-order panel against a processor harness. Each case builds a SerialPanelFixture,
 * which marks some bands used and turns serial routing on, then writes an order string, either raw
 * into the "serialOrder" state property or through setSerialOrder. It then opens or refreshes the
 * panel and compares getOrder with what the processor stored or the audio engine published. Mouse
 * gestures are fed straight to the panel's handlers as synthesised events, and followChanges is
 * called where the panel's periodic refresh would run. One test opens a real editor window to see
 * changes reach the panel through the editor's model.
 */
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"
#include "support/ProcessorFixture.h"

#include "editor/VeskEQEditor.h"
#include "editor/eq/SerialReorderPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace vesk
{
namespace
{
/** A processor with some bands used, serial routing on, and the panel in a content-sized parent. */
struct SerialPanelFixture
{
    test::ProcessorHarness h;
    juce::Component content;
    // Declared after h so the harness exists before the panel is built from it, since members are
    // constructed in declaration order.
    SerialReorderPanel panel { *h };
    // Counts onClose calls, so tests can tell one close report from a repeated one.
    int closes = 0;

    // Bands are marked used before serial routing turns on. The panel joins the 705-high content
    // with addChildComponent, so it stays hidden until open().
    explicit SerialPanelFixture (const std::vector<int>& usedBands, int contentWidth = 1080)
    {
        useBands (usedBands);
        h.set ("bandsSerial", 1.0f);
        content.setBounds (0, 0, contentWidth, 705);
        content.addChildComponent (panel);
        panel.onClose = [this] { ++closes; };
    }

    void useBands (const std::vector<int>& bands)
    {
        for (int b : bands)
            h.set (bandParamId (b, "used"), 1.0f);
    }

    // The processor's stored order string; it stays "" until a release stores something.
    juce::String stored() const { return h.proc->getSerialOrder(); }

    // Coordinates are panel-local; each handler gets an event built at that point, with no window
    // involved.
    void press (float x, float y) { panel.mouseDown (test::mouseEventAt (panel, { x, y })); }
    void drag (float x, float y) { panel.mouseDrag (test::mouseEventAt (panel, { x, y })); }
    void release (float x, float y) { panel.mouseUp (test::mouseEventAt (panel, { x, y })); }
};

std::vector<int> allBands()
{
    std::vector<int> bands;
    for (int b = 0; b < numBands; ++b)
        bands.push_back (b);
    return bands;
}

TEST (SerialReorderPanel, ShowsTheStoredOrderOfTheUsedBands)
{
    // text is written raw into the state property, used lists the bands marked used, and expected
    // is the node order the panel must show.
    struct Case
    {
        const char* text;
        std::vector<int> used, expected;
    };
    const Case cases[] = {
        { "5,x,5,25,2", { 0, 2, 5 }, { 5, 0, 2 } }, // x reads as 0; the repeat and 25 are skipped
        { "", { 1, 3 }, { 1, 3 } },
        { " 7, 3", { 1, 3, 7 }, { 7, 3, 1 } }, // leading blanks skipped, unnamed bands follow
        { "9,4,-1,19", { 4, 19 }, { 4, 19 } }, // unused and negative slots leave no node
        { "2,1,0", {}, {} },
    };
    for (const auto& c : cases)
    {
        SerialPanelFixture f (c.used);
        // Setting the property directly skips setSerialOrder, so the panel itself must cope with
        // the unparsed text.
        f.h->getParameterState().state.setProperty ("serialOrder", c.text, nullptr);
        f.panel.open();
        EXPECT_EQ (f.panel.getOrder(), c.expected) << '"' << c.text << '"';
        EXPECT_TRUE (f.panel.isVisible());
        // Whatever the node count, a panel with few bands is 300 wide and centred in the 1080-wide
        // content, at x 540.
        EXPECT_EQ (f.panel.getWidth(), 300) << '"' << c.text << '"';
        EXPECT_EQ (f.panel.getBounds().getCentreX(), 540) << '"' << c.text << '"';
    }
}

TEST (SerialReorderPanel, ChainIsTheProcessingOrderRestrictedToUsedBands)
{
    // A fixed seed keeps the 100 rounds reproducible. Each band is used with a chance of one in
    // three, and each piece is junk one time in four, otherwise a slot from 0 to 21.
    std::mt19937 rng (17);
    const char* junk[] = { "", " ", "x", "-3", "25", "+4", "007", "3a" };
    for (int round = 0; round < 100; ++round)
    {
        std::vector<int> used;
        for (int b = 0; b < numBands; ++b)
            if (rng() % 3 == 0)
                used.push_back (b);
        SerialPanelFixture f (used);

        juce::StringArray pieces;
        const int count = (int) (rng() % 25);
        for (int i = 0; i < count; ++i)
            pieces.add (rng() % 4 == 0 ? juce::String (junk[rng() % std::size (junk)]) : juce::String ((int) (rng() % 22)));
        const auto text = pieces.joinIntoString (",");
        f.h->getParameterState().state.setProperty ("serialOrder", text, nullptr);
        // tick publishes the order to the audio engine. The expected list is that published order
        // filtered to used bands, so the panel and the audio side must read any text the same way.
        f.h.tick();
        f.panel.refreshOrder();

        std::vector<int> heard;
        for (int band : f.h->audioEngine().getPublishedOrder())
            if (std::find (used.begin(), used.end(), band) != used.end())
                heard.push_back (band);
        ASSERT_EQ (f.panel.getOrder(), heard) << '"' << text << '"';
    }
}

TEST (SerialReorderPanel, DraggingTheFirstNodeToTheEndStoresOnReleaseAsOneUndoStep)
{
    SerialPanelFixture f ({ 2, 6, 11 });
    // Clearing the history after seeding the order leaves the drag as the only step the undo below
    // can take back.
    f.h->setSerialOrder ("6,2,11");
    f.h->clearUndoHistory();
    f.panel.open();
    ASSERT_EQ (f.panel.getOrder(), (std::vector<int> { 6, 2, 11 }));

    // Opens a transaction so that the store made on release becomes one undo step.
    f.h->beginUndoTransaction();
    // The press lands on node 0. The drag then moves in 7 px steps past the panel's right edge, 20
    // px below the line, because only the press has to be within a node's reach.
    f.press (f.panel.getNodeX (0), SerialReorderPanel::nodeY + 5.0f);
    for (float x = f.panel.getNodeX (0); x <= (float) f.panel.getWidth(); x += 7.0f)
        f.drag (x, SerialReorderPanel::nodeY + 20.0f);
    EXPECT_EQ (f.panel.getOrder(), (std::vector<int> { 2, 11, 6 }));
    EXPECT_EQ (f.stored(), "6,2,11") << "nothing is stored before the release";

    // The timer must not pull the unstored order back while the node is held.
    f.panel.followChanges();
    EXPECT_EQ (f.panel.getOrder(), (std::vector<int> { 2, 11, 6 }));

    // Node 6 ends up last, so "6,2,11" becomes "2,11,6".
    f.release ((float) f.panel.getWidth(), SerialReorderPanel::nodeY);
    EXPECT_EQ (f.stored(), "2,11,6");
    // The stored order reaches the audio engine only on the next tick.
    f.h.tick();
    EXPECT_EQ (f.h->audioEngine().getPublishedOrder()[0], 2);

    ASSERT_TRUE (f.h->undo());
    EXPECT_EQ (f.stored(), "6,2,11");
    f.panel.followChanges();
    EXPECT_EQ (f.panel.getOrder(), (std::vector<int> { 6, 2, 11 })) << "an undo is picked up by the next refresh";
}

TEST (SerialReorderPanel, PressAwayFromEveryNodePicksNothing)
{
    SerialPanelFixture f ({ 0, 1, 2 });
    f.panel.open();
    // Each miss is followed by a drag towards the right edge. The order must stay 0,1,2, and
    // stored() must stay "" because no press ever picked a node.
    const float x0 = f.panel.getNodeX (0), x1 = f.panel.getNodeX (1), y = SerialReorderPanel::nodeY;
    const juce::Point<float> misses[] = {
        { (x0 + x1) / 2.0f, y }, // between two nodes, more than 18 px from both
        { x0 - 18.0f, y }, // just outside a node's reach
        { x1, y - 26.0f }, // above the line
        { x1, y + 26.5f }, // below the line
    };
    for (const auto miss : misses)
    {
        f.press (miss.x, miss.y);
        f.drag ((float) f.panel.getWidth() - 30.0f, y);
        f.release ((float) f.panel.getWidth() - 30.0f, y);
        EXPECT_EQ (f.panel.getOrder(), (std::vector<int> { 0, 1, 2 })) << miss.toString();
        EXPECT_EQ (f.stored(), "") << miss.toString();
    }
}

TEST (SerialReorderPanel, TwentyBandsStayInsideTheContent)
{
    struct Case
    {
        int contentWidth, panelWidth;
    };
    // The panel takes the content's width up to a cap: 810 stays 810 and 1080 stays 1080, but 2160
    // gives 1210.
    const Case cases[] = { { 810, 810 }, { 1080, 1080 }, { 2160, 1210 } };
    for (const auto& c : cases)
    {
        // Both ways in: opened with all bands, and grown by the timer from two bands.
        for (const bool grownByTimer : { false, true })
        {
            // With grownByTimer, the panel opens with two nodes and must resize itself when
            // followChanges finds all twenty.
            SerialPanelFixture f (grownByTimer ? std::vector<int> { 0, 1 } : allBands(), c.contentWidth);
            f.panel.open();
            if (grownByTimer)
            {
                f.useBands (allBands());
                f.panel.followChanges();
            }
            const auto where = juce::String (c.contentWidth) + (grownByTimer ? " timer" : " open");
            ASSERT_EQ (f.panel.getOrder().size(), 20u) << where;
            EXPECT_EQ (f.panel.getWidth(), c.panelWidth) << where;
            EXPECT_TRUE (f.content.getLocalBounds().contains (f.panel.getBounds())) << where;
            const auto close = f.panel.getCloseButton().getBounds() + f.panel.getPosition();
            EXPECT_TRUE (f.content.getLocalBounds().contains (close)) << where;

            // Nodes share the width evenly, each still reachable by a press on it.
            const float spacing = (float) (c.panelWidth - 90) / 20.0f;
            EXPECT_FLOAT_EQ (f.panel.getNodeX (19) - f.panel.getNodeX (18), spacing) << where;
            // An 11 px margin past the first and last node centres keeps both inside the panel.
            EXPECT_GT (f.panel.getNodeX (0) - 11.0f, 0.0f) << where;
            EXPECT_LT (f.panel.getNodeX (19) + 11.0f, (float) c.panelWidth) << where;
            // Dropping node 19 just left of node 0 must put it first, so the stored order starts
            // "19,0,1,".
            f.press (f.panel.getNodeX (19), SerialReorderPanel::nodeY);
            f.drag (f.panel.getNodeX (0) - 5.0f, SerialReorderPanel::nodeY);
            f.release (f.panel.getNodeX (0) - 5.0f, SerialReorderPanel::nodeY);
            EXPECT_TRUE (f.stored().startsWith ("19,0,1,")) << where;
        }
    }
}

TEST (SerialReorderPanel, ClosesItselfWhenSerialRoutingGoesOff)
{
    SerialPanelFixture f ({ 0, 4 });
    f.panel.open();
    // Routing off is seen only when followChanges runs; the panel then hides itself and reports
    // one close.
    f.h.set ("bandsSerial", 0.0f);
    f.panel.followChanges();
    EXPECT_FALSE (f.panel.isVisible());
    EXPECT_EQ (f.closes, 1);

    // The close button hides the panel and reports it once.
    f.h.set ("bandsSerial", 1.0f);
    f.panel.open();
    // The click is delivered asynchronously, so the message loop is pumped until the panel hides.
    f.panel.getCloseButton().triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return ! f.panel.isVisible(); }, 2000));
    EXPECT_EQ (f.closes, 2);
    f.panel.followChanges();
    EXPECT_EQ (f.closes, 2) << "a closed panel follows nothing";
}

TEST (SerialReorderPanel, InAWindowFollowsWhatChangesElsewhere)
{
    // Nothing polls the processor: the open panel hears of each change through the editor's model.
    test::EditorHarness h;
    for (int b : { 0, 4 })
        h.processor.set (bandParamId (b, "used"), 1.0f);
    h.processor.set ("bandsSerial", 1.0f);
    auto editor = h.open();
    // Putting the editor on the desktop as a temporary window gives it a peer, which the assert
    // confirms before the panel is used.
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    ASSERT_NE (editor->getPeer(), nullptr);
    auto& panel = editor->getContent()->getSerialPanel();
    panel.open();
    ASSERT_EQ (panel.getOrder(), (std::vector<int> { 0, 4 }));

    struct Step
    {
        const char* what;
        std::function<void()> change;
        std::function<bool()> shown;
    };
    // The steps run in order and depend on each other. "9,4,0" names band 9, which the first step
    // made used, and each step waits up to 5000 ms for its change to show.
    const Step steps[] = {
        { "a band added", [&] { h.processor.set (bandParamId (9, "used"), 1.0f); },
          [&] { return panel.getOrder().size() == 3; } },
        { "the order stored elsewhere", [&] { h.processor->setSerialOrder ("9,4,0"); },
          [&] { return panel.getOrder() == std::vector<int> { 9, 4, 0 }; } },
        { "serial routing off", [&] { h.processor.set ("bandsSerial", 0.0f); }, [&] { return ! panel.isVisible(); } },
    };
    for (const auto& step : steps)
    {
        step.change();
        EXPECT_TRUE (test::pumpUntil (step.shown, 5000)) << step.what;
    }
    editor->removeFromDesktop();
}

TEST (SerialReorderPanel, PaintsEachNodeWhereItIsPicked)
{
    SerialPanelFixture f ({ 3, 8 });
    f.panel.open();
    // The snapshot is taken at scale 2, so pixelAt is given the same scale to map panel points to
    // image pixels.
    const auto image = f.panel.createComponentSnapshot (f.panel.getLocalBounds(), true, 2.0f);
    const juce::Colour nodeFill (0xff10161f);
    for (int i = 0; i < 2; ++i)
    {
        const float x = f.panel.getNodeX (i);
        // Inside the node's dark disc, clear of its outline and its number.
        EXPECT_TRUE (test::closeTo (test::pixelAt (image, 2, { x - 6.5f, SerialReorderPanel::nodeY + 3.0f }), nodeFill)) << i;
        // Beside the node the panel shows instead.
        EXPECT_FALSE (test::closeTo (test::pixelAt (image, 2, { x - 20.0f, SerialReorderPanel::nodeY + 8.0f }), nodeFill)) << i;
    }
}
} // namespace
} // namespace vesk
