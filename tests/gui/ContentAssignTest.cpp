/*
 * Tests the content's modulation assigner against a processor harness. They cover building and
 * answering the assign menu, spreading an assignment over selected bands, and drag-and-drop from
 * macro chips and the modulation section onto knobs. They also cover changing depth by dragging a
 * ring, and keeping rings and macro labels in step with undo, restored state and ticks. Because
 * the fixture's timer is stopped, each test calls timerCallback or rebuildModRings itself whenever
 * rings must catch up. Assignments are read back as a set of (source, target, depth) tuples, so
 * their order does not matter. Two window tests open the whole editor and follow the popup menu
 * through the modal component manager.
 */
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"

#include "editor/look/SkinPalette.h"
#include "editor/VeskEQContent.h"
#include "processor/dsp/BandKinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

namespace vesk
{
namespace
{
using Assigned = std::set<std::tuple<int, std::string, float>>;

/** A mouse event on a component pressed at `down` and now at `at` (both local). */
juce::MouseEvent pointerEvent (juce::Component& c, juce::Point<float> down, juce::Point<float> at)
{
    // The press time equals the event time, the click count is one and the dragged flag is false.
    // So the only thing that tells a press from a drag is the distance between `down` and `at`.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, down, now, 1, false);
}

/** The content on a window of its own (knobs must be showing to take drops and rings), its timer
    stopped so the test ticks it, and the processor's tree listener attached. */
class ContentAssignTest : public ::testing::Test
{
protected:
    ContentAssignTest()
    {
        applySkin (Skin::zeribMidnight);
        // The harness is ticked once, before the timer stops, so the content starts from processed
        // state.
        processor.tick();
        content.stopTimer();
        // A temporary window gives the content a peer. The destructor removes it again before the
        // members are destroyed.
        content.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        content.setVisible (true);
    }

    ~ContentAssignTest() override { content.removeFromDesktop(); }

    // Only "used" and "shape" are written for each band; its other parameters keep whatever they
    // held.
    void useBands (std::initializer_list<std::pair<int, int>> bandsAndShapes)
    {
        for (const auto& [band, shape] : bandsAndShapes)
            processor.setBand (band, { { "used", 1.0f }, { "shape", (float) shape } });
    }

    // Needs at least one band, since the first one listed becomes primary. Clearing first stops a
    // selection from an earlier case carrying over.
    void select (std::initializer_list<int> bands)
    {
        // As the content sees it, without showing the band controls.
        auto& selection = content.getModel().selection.edit();
        selection.clear();
        for (int b : bands)
            selection.selected[(size_t) b] = true;
        selection.primary = *bands.begin();
    }

    /** Shows one of the content's band knobs at a place of the test's choosing. */
    void showBandKnob (juce::Slider& knob, juce::Rectangle<int> bounds)
    {
        knob.setBounds (bounds);
        knob.setVisible (true);
    }

    // A std::set ignores order and duplicates, and compares depths exactly as floats.
    Assigned assigned() const
    {
        Assigned out;
        for (const auto& a : processor.proc->getAssignments())
            out.emplace (a.source, a.target.toStdString(), a.depth);
        return out;
    }

    // Screen coordinates, which is what onSourceDrag takes.
    juce::Point<int> screenCentreOf (juce::Component& c) { return c.localPointToGlobal (c.getLocalBounds().getCentre()); }

    /** A section drag: one move far from every knob, then the release at a point. */
    void sectionDrop (juce::Point<int> screen)
    {
        // The move before the release is what makes the release count as a drop.
        // AClickOnASourceChipIsNoDrop shows that a release alone assigns nothing.
        content.getModulationSection().onSourceDrag (content.localPointToGlobal (juce::Point<int> (540, 300)), false);
        content.getModulationSection().onSourceDrag (screen, true);
    }

    // The menu is built first because assignMenuResult reads the per-source indices that
    // buildAssignMenu fills in. Item id 0 is what a dismissed menu answers.
    void menuResult (int itemId, const juce::String& paramId)
    {
        std::array<int, numModSources> indices {};
        content.getAssigner().buildAssignMenu (paramId, indices);
        content.getAssigner().assignMenuResult (itemId, paramId, indices);
    }

    // Linear search by target knob; nullptr when no ring sits on that knob.
    ModRingOverlay* ringOn (juce::Component& knob)
    {
        for (auto* ring : content.getAssigner().getRings())
            if (ring->targetKnob == &knob)
                return ring;
        return nullptr;
    }

    // Declared before `content`, so it is constructed first and destroyed last; the content holds
    // a reference to `*processor`.
    test::ProcessorHarness processor;
    VeskEQContent content { *processor };
};

/** "1 2- | 101": item ids in order, "-" after a disabled one, "|" for a separator. */
std::string describeMenu (const juce::PopupMenu& menu)
{
    std::string out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // A space goes only between entries, never before the first. A trailing separator
        // therefore ends the string in "|", as in the envatk1 case.
        out += out.empty() ? "" : " ";
        out += item.isSeparator ? std::string ("|") : std::to_string (item.itemID) + (item.isEnabled ? "" : "-");
    }
    return out;
}

// Text of the first item with that id, or an empty string when none has it.
juce::String itemText (const juce::PopupMenu& menu, int id)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID == id)
            return it.getItem().text;
    return {};
}

// One menu check. The sources in `assignedSources` are pre-assigned at depth 0.5, `items` is the
// expected describeMenu string, and `probeId` with `probeText` checks a single item's label.
struct MenuCase
{
    const char* paramId;
    std::vector<int> assignedSources;
    const char* items;
    int probeId;
    const char* probeText;
};

TEST_F (ContentAssignTest, AssignMenuListsTheOfferedSourcesThenTheRemovesOfAssignedOnes)
{
    // Assign items have id source + 1 and remove items 101 + source. So outGain with sources 0 and
    // 6 shows "1-" and "7-" plus removes 101 and 107. A source already assigned is listed
    // disabled, and macro2 is offered only items 1 to 5.
    const MenuCase cases[] = {
        { "macro2", { 2 }, "1 2 3- 4 5 | 103", 103, "Remove Grand LFO 3" },
        { "outGain", { 0, 6 }, "1- 2 3 4 5 | 6 7- 8 9 | 10 11 12 | 101 107", 107, "Remove MACRO 2" },
        // A follower cannot drive its own attack: offered, but disabled.
        { "envatk1", {}, "1 2 3 4 5 | 6 7 8 9 | 10 11- 12 |", 12, "Assign Env Follower 3" },
        { "b4_q", { 11 }, "1 2 3 4 5 | 6 7 8 9 | 10 11 12- | 112", 1, "Assign Grand LFO 1" },
    };
    for (const auto& c : cases)
    {
        // Clears the previous case's assignments.
        processor->resetModulation();
        for (int s : c.assignedSources)
            processor->addAssignment (s, c.paramId, 0.5f);
        // indices[s] must be non-negative exactly for the sources assigned to the parameter.
        std::array<int, numModSources> indices {};
        const auto menu = content.getAssigner().buildAssignMenu (c.paramId, indices);
        EXPECT_EQ (describeMenu (menu), c.items) << c.paramId;
        EXPECT_EQ (itemText (menu, c.probeId), juce::String (c.probeText)) << c.paramId;
        for (int s = 0; s < numModSources; ++s)
            EXPECT_EQ (indices[(size_t) s] >= 0, std::count (c.assignedSources.begin(), c.assignedSources.end(), s) > 0) << s;
    }
}

// The expected targets of an assign with source 0 at depth 0.5.
struct SpreadCase
{
    const char* paramId;
    std::vector<std::string> targets;
};

TEST_F (ContentAssignTest, AssignSpreadsOverSelectedUsedBandsWhoseShapeHasTheControl)
{
    useBands ({ { 0, BandShape::ripple },
                { 1, BandShape::flatBell },
                { 2, BandShape::brownian },
                { 3, BandShape::lowCut },
                { 4, BandShape::bell } });
    // Only bands 0 to 3 are both used and selected, so they are the only candidates for a spread.
    select ({ 0, 1, 2, 3, 6 }); // band 4 used but not selected, band 6 selected but not used
    // Frequency reaches all four candidates, while aux1 reaches only the ripple and brownian
    // bands. For b0_aux2 the clicked band 0 is itself left out, because its shape lacks the
    // control.
    const SpreadCase cases[] = {
        { "b0_freq", { "b0_freq", "b1_freq", "b2_freq", "b3_freq" } },
        { "b0_aux1", { "b0_aux1", "b2_aux1" } },
        // A cut's slope follows the raw aux 2; a Flat Bell's flatness is the modulated one.
        { "b0_aux2", { "b1_aux2", "b2_aux2" } },
    };
    for (const auto& c : cases)
    {
        processor->resetModulation();
        // Item 1 assigns source 0.
        menuResult (1, c.paramId);
        Assigned expected;
        for (const auto& t : c.targets)
            expected.emplace (0, t, 0.5f);
        EXPECT_EQ (assigned(), expected) << c.paramId;
    }
}

// Item 101 removes source 0. With bands 0 and 5 selected it clears b0_gain and b5_gain, even
// though band 5 is not used. With only band 0 selected, just b0_gain goes. Source 1 and the q
// assignment stay in both runs.
TEST_F (ContentAssignTest, RemoveClearsTheParameterOfEverySelectedBandOrOnlyTheClickedOne)
{
    useBands ({ { 0, BandShape::bell } });
    const std::vector<int> twoSelected { 0, 5 }, oneSelected { 0 };
    for (const auto& bands : { twoSelected, oneSelected })
    {
        processor->resetModulation();
        const std::pair<int, const char*> existing[] {
            { 0, "b0_gain" }, { 0, "b5_gain" }, { 0, "b7_gain" }, { 1, "b0_gain" }, { 0, "b0_q" }
        };
        for (const auto& [s, t] : existing)
            processor->addAssignment (s, t, 0.5f);
        auto& selection = content.getModel().selection.edit();
        selection.clear();
        for (int b : bands)
            selection.selected[(size_t) b] = true;
        // Band 0 is primary, so the clicked parameter b0_gain belongs to the primary band.
        selection.primary = 0;

        menuResult (101, "b0_gain");

        Assigned expected { { 0, "b7_gain", 0.5f }, { 1, "b0_gain", 0.5f }, { 0, "b0_q", 0.5f } };
        if (bands.size() == 1)
            expected.emplace (0, "b5_gain", 0.5f); // band 5 unselected: untouched
        EXPECT_EQ (assigned(), expected) << bands.size() << " selected";
    }
}

TEST_F (ContentAssignTest, ADismissedMenuStillRebuildsTheRings)
{
    processor->addAssignment (0, "outGain", 0.5f);
    // addAssignment alone builds no ring.
    ASSERT_EQ (content.getAssigner().getRings().size(), 0);
    menuResult (0, "outGain");
    ASSERT_EQ (content.getAssigner().getRings().size(), 1);
    EXPECT_EQ (content.getAssigner().getRings()[0]->targetKnob, &content.getMasterSection().outKnob);
    // The ring covers the output knob's bounds mapped into content coordinates, grown by 10 px on
    // each side.
    EXPECT_EQ (content.getAssigner().getRings()[0]->getBounds(),
               content.getLocalArea (&content.getMasterSection(), content.getMasterSection().outKnob.getBounds()).expanded (10));
}

//==============================================================================
/** Pixels of the drag overlay near a point (content coordinates) that carry any colour. */
int overlayPixelsNear (VeskEQContent& content, juce::Point<float> at)
{
    // Counts pixels with alpha above 10 in a 3 by 3 square around the point, on a snapshot of the
    // drag overlay.
    const auto image = content.getAssigner().getDragOverlay().createComponentSnapshot (
        content.getAssigner().getDragOverlay().getLocalBounds(), true, 1.0f);
    return test::countPixels (image, juce::Rectangle<int> (3, 3).withCentre (at.toInt()),
                              [] (juce::Colour c) { return c.getAlpha() > 10; });
}

// Chip 1 carries source 6, as the drop below shows. The outline is sampled at the top centre of
// each knob's content rectangle grown by 4 px.
TEST_F (ContentAssignTest, MacroChipDragOutlinesAcceptingKnobsAndDropsAtHalfDepth)
{
    auto& chip = content.getMacroStrip().getChip (1);
    auto& macro1 = content.getMacroStrip().getKnob (0);
    auto& out = content.getMasterSection().outKnob;
    const auto press = chip.getLocalBounds().getCentre().toFloat();
    const auto toChip = [&] (juce::Component& c) { return chip.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat(); };
    const auto outlineTop = [&] (juce::Component& knob)
    {
        const auto r = content.getLocalArea (&knob, knob.getLocalBounds()).toFloat().expanded (4.0f);
        return juce::Point<float> (r.getCentreX(), r.getY());
    };

    // The drag ends over macro 1's centre, expressed in the chip's own coordinates.
    chip.mouseDown (pointerEvent (chip, press, press));
    chip.mouseDrag (pointerEvent (chip, press, toChip (macro1)));
    ASSERT_TRUE (content.getAssigner().isDragActive());
    EXPECT_TRUE (content.getAssigner().getDragOverlay().isVisible());
    EXPECT_EQ (content.getAssigner().getDragHoverTarget(), nullptr) << "a macro knob takes only LFOs";
    EXPECT_EQ (overlayPixelsNear (content, outlineTop (macro1)), 0) << "no outline on macro 1";
    EXPECT_GT (overlayPixelsNear (content, outlineTop (out)), 0) << "output gain is outlined";
    EXPECT_EQ (overlayPixelsNear (content, outlineTop (content.getMasterSection().inKnob)), 0) << "input gain is no target";

    // The alpha at the output knob's outline before hovering, compared with the same pixel once it
    // is hovered.
    const auto faint = content.getAssigner()
                           .getDragOverlay()
                           .createComponentSnapshot (content.getAssigner().getDragOverlay().getLocalBounds(), true, 1.0f)
                           .getPixelAt ((int) outlineTop (out).x, (int) outlineTop (out).y);
    chip.mouseDrag (pointerEvent (chip, press, toChip (out)));
    EXPECT_EQ (content.getAssigner().getDragHoverTarget(), &out);
    const auto bright = content.getAssigner()
                            .getDragOverlay()
                            .createComponentSnapshot (content.getAssigner().getDragOverlay().getLocalBounds(), true, 1.0f)
                            .getPixelAt ((int) outlineTop (out).x, (int) outlineTop (out).y);
    EXPECT_GT (bright.getAlpha(), faint.getAlpha()) << "the hovered outline is brighter";

    chip.mouseUp (pointerEvent (chip, press, toChip (out)));
    EXPECT_EQ (assigned(), (Assigned { { 6, "outGain", 0.5f } }));
    EXPECT_FALSE (content.getAssigner().isDragActive());
    EXPECT_FALSE (content.getAssigner().getDragOverlay().isVisible());
    // After the drop the pinned source goes back to -1 with no origin, so the chip's source does
    // not carry into later drags.
    EXPECT_EQ (content.getAssigner().getPinnedDragSource(), -1);
    EXPECT_EQ (content.getAssigner().getPinnedDragOrigin(), nullptr);
    EXPECT_EQ (ringOn (out) != nullptr, true) << "the drop rebuilt the rings";

    // The next section drag is the section's own source again.
    sectionDrop (screenCentreOf (content.getMasterSection().mixKnob));
    // The next section drag assigns the section's source 0, not the chip's source 6.
    EXPECT_EQ (assigned(), (Assigned { { 6, "outGain", 0.5f }, { 0, "mix", 0.5f } }));
}

// A drop at a point near the output knob, and the parameter it should hit.
struct DropCase
{
    const char* label;
    juce::Point<int> offset; // from the output knob's top-left (negative) or bottom-right (positive) pixel
    bool fromBottomRight;
    const char* target;
};

TEST_F (ContentAssignTest, AKnobTakesDropsEightPixelsAroundItAndTheEarlierTargetWins)
{
    auto& out = content.getMasterSection().outKnob;
    const auto r = content.getLocalArea (&out, out.getLocalBounds());
    const DropCase cases[] = {
        { "8 px left", { -8, 20 }, false, "outGain" },
        { "9 px left", { -9, 20 }, false, "" },
        { "8 px above", { 20, -8 }, false, "outGain" },
        { "9 px above", { 20, -9 }, false, "" },
        { "8 px below the last row", { -20, 8 }, true, "outGain" },
        { "9 px below the last row", { -20, 9 }, true, "" },
    };
    for (const auto& c : cases)
    {
        processor->resetModulation();
        // getBottomRight is one past the rectangle, so subtracting (1, 1) gives its last pixel.
        // For a knob at (x, y, w, h), "8 px below" lands at y + h - 1 + 8, and that is accepted
        // while 9 px is not.
        const auto base = c.fromBottomRight ? r.getBottomRight() - juce::Point<int> (1, 1) : r.getTopLeft();
        sectionDrop (content.localPointToGlobal (base + c.offset));
        // A target with no characters marks a drop that must assign nothing.
        if (*c.target == 0)
            EXPECT_TRUE (assigned().empty()) << c.label;
        else
            EXPECT_EQ (assigned(), (Assigned { { 0, c.target, 0.5f } })) << c.label;
    }

    // Two band knobs overlapping under the pointer: frequency is listed before gain.
    useBands ({ { 0, BandShape::bell } });
    select ({ 0 });
    // Frequency covers x 300 to 339 and gain covers x 320 to 359. The drop at x 330 therefore lies
    // in both.
    showBandKnob (content.getStripKnobs().getKnob (StripKnobs::freq), { 300, 300, 40, 40 });
    showBandKnob (content.getStripKnobs().getKnob (StripKnobs::gain), { 320, 300, 40, 40 });
    processor->resetModulation();
    sectionDrop (content.localPointToGlobal (juce::Point<int> (330, 320)));
    EXPECT_EQ (assigned(), (Assigned { { 0, "b0_freq", 0.5f } }));
}

// A section source setup. A tab index of -1 means that kind of tab is not being dragged.
struct SourceCase
{
    const char* label;
    bool envelopeMode;
    int selectedLfo, selectedFollower, draggedLfoTab, draggedFollowerTab;
    int source;
};

TEST_F (ContentAssignTest, ASectionDragAssignsTheDraggedTabOrTheSelectedSource)
{
    // Traced sources: LFO k gives source k and follower k gives 9 + k. A dragged tab beats the
    // selected source, and a dragged follower tab wins even in LFO mode.
    const SourceCase cases[] = {
        { "drag chip, envelope mode, follower 2", true, 0, 1, -1, -1, 10 },
        { "drag chip, LFO mode, LFO 3", false, 2, 1, -1, -1, 2 },
        { "LFO tab 4 while LFO 2 is selected", false, 1, 0, 3, -1, 3 },
        { "follower tab 3 in LFO mode", false, 1, 0, -1, 2, 11 },
    };
    auto& section = content.getModulationSection();
    for (const auto& c : cases)
    {
        processor->resetModulation();
        // The section's fields are set directly instead of clicking its tabs.
        section.envelopeMode = c.envelopeMode;
        section.selectedLfo = c.selectedLfo;
        section.selectedFollower = c.selectedFollower;
        section.draggedLfoTab = c.draggedLfoTab;
        section.draggedFollowerTab = c.draggedFollowerTab;
        sectionDrop (screenCentreOf (content.getMasterSection().outKnob));
        EXPECT_EQ (assigned(), (Assigned { { c.source, "outGain", 0.5f } })) << c.label;
    }
}

TEST_F (ContentAssignTest, AClickOnASourceChipIsNoDrop)
{
    auto& out = content.getMasterSection().outKnob;
    // A release with no move before it.
    content.getModulationSection().onSourceDrag (screenCentreOf (out), true);
    EXPECT_TRUE (assigned().empty()) << "a release with no drag before it";
    sectionDrop (screenCentreOf (out));
    EXPECT_EQ (assigned(), (Assigned { { 0, "outGain", 0.5f } })) << "a drag away and back";

    // A knob beside a chip: only a press that moved more than 6 px drops on it. Macro 2's chip gets
    // a band knob put under it; the section's round chip sits beside the rate knob of its own LFO,
    // whose drop margin reaches the chip's left edge.
    processor->resetModulation();
    useBands ({ { 0, BandShape::bell } });
    select ({ 0 });
    auto& macroChip = content.getMacroStrip().getChip (1);
    // The band knob is given the macro chip's bounds.
    showBandKnob (content.getStripKnobs().getKnob (StripKnobs::freq), macroChip.getBounds());
    auto& sectionChip = content.getModulationSection().dragChip;
    // Left edge of the round chip, halfway down, in the chip's coordinates.
    const juce::Point<float> sectionEdge (0.0f, (float) sectionChip.getHeight() * 0.5f);
    auto& rate = content.getModulationSection().rateKnob;
    // The 8 px margin matches the drop margin that
    // AKnobTakesDropsEightPixelsAroundItAndTheEarlierTargetWins measures.
    ASSERT_TRUE (content.getLocalArea (&rate, rate.getLocalBounds())
                     .expanded (8)
                     .toFloat()
                     .contains (content.getLocalPoint (&sectionChip, sectionEdge)))
        << "the rate knob's drop margin reaches the round chip's left edge";

    struct Chip
    {
        const char* label;
        juce::Component& chip;
        juce::Point<float> edge;
        Assigned dropped;
    };
    // Macro chip 1 drops source 6 on the band frequency knob; the section chip drops source 0 on
    // its own rate knob.
    const Chip chips[] = {
        { "macro chip", macroChip, { 0.0f, 8.0f }, { { 6, "b0_freq", 0.5f } } },
        { "section chip", sectionChip, sectionEdge, { { 0, "grate0", 0.5f } } },
    };
    struct Gesture
    {
        const char* label;
        std::vector<juce::Point<float>> moves; // offsets from the edge
        bool drops;
    };
    // Each gesture ends back at the edge. So what decides is how far the pointer travelled during
    // the press, not where it was released: 6 px stays a click and 7 px becomes a drop.
    const Gesture gestures[] = {
        { "press and release at the left edge", {}, false },
        { "moved 6 px and back", { { 6.0f, 0.0f }, {} }, false },
        { "moved 7 px and back", { { 7.0f, 0.0f }, {} }, true },
    };
    for (const auto& c : chips)
        for (const auto& g : gestures)
        {
            processor->resetModulation();
            c.chip.mouseDown (pointerEvent (c.chip, c.edge, c.edge));
            for (auto offset : g.moves)
                c.chip.mouseDrag (pointerEvent (c.chip, c.edge, c.edge + offset));
            c.chip.mouseUp (pointerEvent (c.chip, c.edge, c.edge));
            EXPECT_EQ (assigned(), g.drops ? c.dropped : Assigned {}) << c.label << ": " << g.label;
            // Neither a click nor a drop may leave a drag running.
            EXPECT_FALSE (content.getAssigner().isDragActive()) << c.label << ": " << g.label;
        }
}

TEST_F (ContentAssignTest, AssigningAgainKeepsATunedDepth)
{
    auto& out = content.getMasterSection().outKnob;
    processor->addAssignment (0, "outGain", 0.8f);
    sectionDrop (screenCentreOf (out));
    // The existing 0.8 survives; a fresh drop would give 0.5.
    EXPECT_EQ (assigned(), (Assigned { { 0, "outGain", 0.8f } }));

    processor->resetModulation();
    useBands ({ { 0, BandShape::bell }, { 1, BandShape::bell }, { 2, BandShape::bell } });
    select ({ 0, 1, 2 });
    processor->addAssignment (0, "b1_gain", 0.8f);
    showBandKnob (content.getStripKnobs().getKnob (StripKnobs::gain), { 300, 300, 40, 40 });
    sectionDrop (screenCentreOf (content.getStripKnobs().getKnob (StripKnobs::gain)));
    // The spread adds 0.5 only where no assignment existed; b1_gain keeps its 0.8.
    EXPECT_EQ (assigned(), (Assigned { { 0, "b0_gain", 0.5f }, { 0, "b1_gain", 0.8f }, { 0, "b2_gain", 0.5f } }));
}

//==============================================================================
TEST_F (ContentAssignTest, ARingDragMovesTheSameSourceOnEverySelectedBandByTheSameAmount)
{
    // Band 3 is used but left unselected, so its assignment must not move.
    useBands ({ { 0, BandShape::bell }, { 1, BandShape::bell }, { 2, BandShape::bell }, { 3, BandShape::bell } });
    select ({ 0, 1, 2 });
    showBandKnob (content.getStripKnobs().getKnob (StripKnobs::gain), { 300, 300, 40, 40 });
    struct Depth
    {
        int source;
        const char* target;
        float before, after;
    };
    // Up 100 px adds 0.5 to LFO 1 on the gain of each selected band, each clamped on its own.
    const Depth depths[] { { 0, "b0_gain", 0.2f, 0.7f },
                           { 0, "b1_gain", 0.7f, 1.0f },
                           { 0, "b2_gain", -0.9f, -0.4f },
                           { 1, "b1_gain", 0.3f, 0.3f },
                           { 0, "b3_gain", 0.1f, 0.1f } };
    for (const auto& d : depths)
        processor->addAssignment (d.source, d.target, d.before);
    // addAssignment does not build rings, so they are rebuilt here.
    content.rebuildModRings();
    auto* ring = ringOn (content.getStripKnobs().getKnob (StripKnobs::gain));
    ASSERT_NE (ring, nullptr);
    ASSERT_FALSE (ring->passive) << "LFO 1 is the section's source";

    // Top centre of the ring, 10 px down. The hitTest assert makes sure the press lands on the
    // ring itself.
    const juce::Point<float> top ((float) ring->getWidth() / 2.0f, 10.0f);
    ASSERT_TRUE (ring->hitTest ((int) top.x, (int) top.y));
    ring->mouseDown (test::mouseEventAt (*ring, top));
    ring->mouseDrag (test::mouseEventAt (*ring, top - juce::Point<float> (0.0f, 100.0f)));
    // Compared by index, which relies on the assignments keeping the order they were added in.
    const auto after = processor->getAssignments();
    ASSERT_EQ (after.size(), std::size (depths));
    for (size_t i = 0; i < after.size(); ++i)
    {
        EXPECT_EQ (after[i].target, depths[i].target);
        EXPECT_NEAR (after[i].depth, depths[i].after, 1e-5f) << depths[i].target << " of source " << depths[i].source;
    }
}

TEST_F (ContentAssignTest, RingsFollowAnUndoneRetargetAndARestoredStateWithinATick)
{
    auto& out = content.getMasterSection().outKnob;
    auto& mix = content.getMasterSection().mixKnob;
    processor->addAssignment (0, "outGain", 0.5f);
    // Each change is closed into its own undo transaction, so undo reverts only the retarget.
    processor->beginUndoTransaction();
    content.timerCallback();
    ASSERT_NE (ringOn (out), nullptr);

    processor->setAssignmentTarget (0, "mix");
    processor->beginUndoTransaction();
    content.timerCallback();
    ASSERT_EQ (ringOn (out), nullptr);
    auto* ring = ringOn (mix);
    ASSERT_NE (ring, nullptr);

    processor->undo();
    ASSERT_EQ (processor->getAssignments()[0].target, "outGain");
    // Once the assignment no longer aims at the mix knob, the old ring finds nothing to draw until
    // the next tick rebuilds rings.
    EXPECT_FALSE (ring->currentAssignment().has_value()) << "stale before the tick: draws nothing";
    content.timerCallback();
    EXPECT_EQ (ringOn (mix), nullptr);
    EXPECT_NE (ringOn (out), nullptr);

    // A state with as many assignments, aimed elsewhere.
    processor->setAssignmentTarget (0, "mix");
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor->setAssignmentTarget (0, "outGain");
    content.timerCallback();
    ASSERT_NE (ringOn (out), nullptr);
    // The restored state has the same number of assignments. The rings must still move from out to
    // mix.
    processor->setStateInformation (state.getData(), (int) state.getSize());
    content.timerCallback();
    EXPECT_EQ (ringOn (out), nullptr);
    EXPECT_NE (ringOn (mix), nullptr);
}

//==============================================================================
TEST_F (ContentAssignTest, MacroLabelsShowTheStoredNamesAndBrightenWhileTheMacroDrives)
{
    auto& label = content.getMacroStrip().getLabel (1);
    struct NameCase
    {
        const char* typed;
        const char* shown;
    };
    // The name is cut to 12 characters, and empty falls back to "MACRO 2". Spaces are kept, since
    // " twelve chr " is exactly 12 characters.
    const NameCase names[] = { { "ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKL" }, { "", "MACRO 2" }, { " twelve chr ", " twelve chr " } };
    for (const auto& c : names)
    {
        label.setText (c.typed, juce::dontSendNotification);
        content.getMacroStrip().nameEdited (1);
        // Overwriting the label shows that the refresh reads the stored name, not the label's
        // text.
        label.setText ("stale", juce::dontSendNotification);
        content.refreshMacroNames();
        EXPECT_EQ (label.getText(), juce::String (c.shown)) << c.typed;
        // The stored name is already truncated or defaulted, so it equals what is shown.
        EXPECT_EQ (EditorStateProperties::read (*processor, EditorStateProperties::macroName (1), {}).toString(),
                   juce::String (c.shown));
    }

    struct DepthCase
    {
        const char* label;
        std::optional<float> depth;
        juce::Colour colour;
    };
    // Label 2 follows source 7. A depth of zero is as dim as no assignment, and a non-zero depth
    // of either sign brightens the label.
    const DepthCase depths[] = { { "no assignment", std::nullopt, SkinPalette::barTextDim },
                                 { "depth 0", 0.0f, SkinPalette::barTextDim },
                                 { "depth 0.4", 0.4f, SkinPalette::barText },
                                 { "depth -0.1", -0.1f, SkinPalette::barText } };
    // Without distinct colours the depth cases could not fail.
    ASSERT_NE (SkinPalette::barText, SkinPalette::barTextDim);
    for (const auto& c : depths)
    {
        processor->resetModulation();
        if (c.depth)
            processor->addAssignment (7, "outGain", *c.depth);
        content.refreshMacroNames();
        EXPECT_EQ (content.getMacroStrip().getLabel (2).findColour (juce::Label::textColourId), c.colour) << c.label;
    }

    // A label being renamed keeps what the user is typing.
    auto& edited = content.getMacroStrip().getLabel (3);
    edited.showEditor();
    ASSERT_TRUE (edited.isBeingEdited());
    edited.getCurrentTextEditor()->setText ("KICK", false);
    // The stored name changes while the editor is open, yet the typed text is kept.
    EditorStateProperties::write (*processor, EditorStateProperties::macroName (3), "OTHER");
    content.refreshMacroNames();
    EXPECT_TRUE (edited.isBeingEdited());
    EXPECT_EQ (edited.getCurrentTextEditor()->getText(), "KICK");
    edited.hideEditor (true);
}

TEST (ContentAssignWindowTest, ClosingTheEditorWithTheAssignMenuOpenAnswersNothing)
{
    test::EditorHarness harness;
    auto editor = harness.open();
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    auto* content = editor->getContent();
    ASSERT_NE (content, nullptr);
    // Targets are rebuilt first, because getTargets().front() needs at least one.
    content->getAssigner().rebuildTargets();
    content->getAssigner().showAssignMenu (content->getAssigner().getTargets().front());
    auto& modal = *juce::ModalComponentManager::getInstance();
    ASSERT_TRUE (test::pumpUntil ([&] { return modal.getNumModalComponents() > 0; }));

    // The menu outlives the editor; its answer (here a dismissal) must find nothing to call into.
    editor.reset();
    // Lets pending messages run before and after the dismissal, so a late callback would have the
    // chance to act.
    test::pumpUntil ([] { return false; }, 100);
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (test::pumpUntil ([&] { return modal.getNumModalComponents() == 0; }));
    test::pumpUntil ([] { return false; }, 100);
    // The dismissal neither crashes nor creates an assignment.
    EXPECT_TRUE (harness.processor->getAssignments().empty());
}
} // namespace
} // namespace vesk

namespace vesk
{
namespace
{
TEST (ContentAssignWindowTest, ARightClickOnATargetKnobOrAnActiveRingOpensTheAssignMenu)
{
    test::EditorHarness harness;
    auto editor = harness.open();
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);
    auto* content = editor->getContent();
    ASSERT_NE (content, nullptr);
    // With the timer stopped, the one ring built below stays as it is.
    content->stopTimer();
    auto& out = content->getMasterSection().outKnob;
    harness.processor->addAssignment (0, "mix", 0.5f);
    content->rebuildModRings();
    ASSERT_EQ (content->getAssigner().getRings().size(), 1);
    auto& ring = *content->getAssigner().getRings()[0];
    // Both presses use the right button only.
    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);

    struct Press
    {
        const char* label;
        std::function<void()> press;
    };
    const Press presses[] = {
        // No band is selected: the master knobs are targets all the same.
        { "output gain knob", [&] { content->mouseDown (test::mouseEventAt (out, { 5.0f, 5.0f }, right)); } },
        { "ring on the mix knob",
          [&] { ring.mouseDown (test::mouseEventAt (ring, { (float) ring.getWidth() / 2.0f, 10.0f }, right)); } },
    };
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (const auto& p : presses)
    {
        // Each press must start with no menu open, and is dismissed before the next one.
        ASSERT_EQ (modal.getNumModalComponents(), 0) << p.label;
        p.press();
        EXPECT_TRUE (test::pumpUntil ([&] { return modal.getNumModalComponents() > 0; })) << p.label;
        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (test::pumpUntil ([&] { return modal.getNumModalComponents() == 0; })) << p.label;
    }
}
} // namespace
} // namespace vesk
