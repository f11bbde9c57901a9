/*
 * Drives the macro strip of a VeskEQContent built on a test processor harness, by calling label
 * editors and mouse handlers directly. The tests check that names are cut to twelve characters and
 * stored in the processor's editor state outside undo. They also check that a double-click or
 * alt-click sends a macro parameter to zero, with host listeners told, and that pressing a chip or
 * dragging a knob highlights source 5 plus the macro index. Rebuilding the content shows which
 * state lives in the processor rather than in the components.
 */
#include "EditorTestSupport.h"
#include "GuiTestSupport.h"

#include "editor/VeskEQContent.h"

#include <gtest/gtest.h>

namespace vesk
{
namespace
{
using Props = EditorStateProperties;

class MacroStripTest : public ::testing::Test
{
protected:
    // The name stored for a macro in the processor's editor state, or an empty string when none is
    // stored.
    juce::String storedName (int macro) { return Props::read (*processor, Props::macroName (macro), {}).toString(); }

    // Declared before content, so it is built first and outlives the content that refers to it.
    test::ProcessorHarness processor;
    VeskEQContent content { *processor };
};

struct NameCase
{
    const char* label;
    juce::String typed, shown;
};

// Label 1 shows "MACRO 2" when its name is empty.
TEST_F (MacroStripTest, EditedNamesKeepTwelveCharactersAndEmptyOnesTheDefault)
{
    const NameCase cases[] = {
        { "19 characters", "Filter sweep amount", "Filter sweep" },
        { "exactly 12", "Wobble depth", "Wobble depth" },
        { "spaces count", "  air  ", "  air  " },
        { "leading spaces cut at 12", "     Drive amount", "     Drive a" },
        { "empty", "", "MACRO 2" },
    };
    auto& label = content.getMacroStrip().getLabel (1);
    for (const auto& c : cases)
    {
        // A text other than any typed one, so each case must really change the label.
        label.setText ("before", juce::dontSendNotification);
        // Typed into the label's own editor; it commits when the editor loses focus (it never had it here).
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr) << c.label;
        editor->setText (c.typed);
        // The commit arrives through the message loop, so this runs the loop until editing ends,
        // for up to 30 s.
        ASSERT_TRUE (test::pumpUntil ([&] { return ! label.isBeingEdited(); })) << c.label;

        EXPECT_EQ (label.getText(), c.shown) << c.label;
        // The stored name matches what is shown, including "MACRO 2" for the empty case.
        EXPECT_EQ (storedName (1), c.shown) << c.label;
    }
    EXPECT_EQ (storedName (0), "") << "other macros keep their (default) names";
    EXPECT_FALSE (processor->canUndo()) << "names are not undone";

    // A new content reads names back from the processor, so the last stored name reappears. The
    // synchronous setText below must store "Space" the same way.
    VeskEQContent rebuilt { *processor };
    EXPECT_EQ (rebuilt.getMacroStrip().getLabel (1).getText(), "MACRO 2");
    content.getMacroStrip().getLabel (3).setText ("Space", juce::sendNotificationSync);
    VeskEQContent again { *processor };
    EXPECT_EQ (again.getMacroStrip().getLabel (3).getText(), "Space");
}

TEST_F (MacroStripTest, OnlyADoubleClickStartsRenaming)
{
    auto& label = content.getMacroStrip().getLabel (0);
    // Calling through Component reaches the label's own mouse overrides, as a real click would.
    juce::Component& asComponent = label; // the label's handlers, as the mouse reaches them
    const auto centre = label.getLocalBounds().getCentre().toFloat();
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    asComponent.mouseDown (test::mouseEventAt (label, centre, left));
    asComponent.mouseUp (test::mouseEventAt (label, centre, left));
    EXPECT_FALSE (label.isBeingEdited());
    asComponent.mouseDoubleClick (test::mouseEventAt (label, centre, left));
    EXPECT_TRUE (label.isBeingEdited());
    // Discards the open editor, so the label is not left being edited.
    label.hideEditor (true);
}

// Records how many parameter changes reach a listener, and the index and value of the last one.
class ParameterChanges : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        last = { index, value };
        ++count;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::pair<int, float> last { -1, 0.0f };
    int count = 0;
};

TEST_F (MacroStripTest, DoubleClickOrAltClickReturnsAMacroToZeroAsTheHostSees)
{
    // Each gesture is tried on every macro, and each try starts from 0.7.
    const std::pair<const char*, bool> cases[] = { { "double-click", false }, { "alt-click", true } };
    for (int macro = 0; macro < numMacros; ++macro)
    {
        for (const auto& [label, alt] : cases)
        {
            const auto id = "macro" + juce::String (macro + 1);
            processor.set (id, 0.7f);
            ASSERT_EQ (content.getMacroStrip().getKnob (macro).getValue(), processor.get (id));
            ParameterChanges host;
            // Attached only around the gesture, so the count holds only the changes the gesture
            // sent.
            processor->addListener (&host);

            auto& knob = content.getMacroStrip().getKnob (macro);
            const auto centre = knob.getLocalBounds().getCentre().toFloat();
            if (alt)
                knob.mouseDown (test::mouseEventAt (
                    knob, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier)));
            else
                knob.mouseDoubleClick (
                    test::mouseEventAt (knob, centre, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
            processor->removeListener (&host);

            EXPECT_EQ (processor.get (id), 0.0f) << label << " " << id;
            EXPECT_GT (host.count, 0) << label << " " << id;
            // The host must see the change under that parameter's own index and at a value of 0.
            EXPECT_EQ (host.last.first, processor->getParameterState().getParameter (id)->getParameterIndex()) << label;
            EXPECT_EQ (host.last.second, 0.0f) << label << " " << id;
        }
    }
}

TEST_F (MacroStripTest, PressingAChipOrStartingAKnobDragHighlightsThatMacro)
{
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    for (int macro = 0; macro < numMacros; ++macro)
    {
        // Clears the highlight, so only the press that follows can set it.
        content.setHighlightedSource (-1);
        auto& chip = content.getMacroStrip().getChip (macro);
        chip.mouseDown (test::mouseEventAt (chip, { 8.0f, 8.0f }, left));
        EXPECT_EQ (content.getHighlightedSource(), 5 + macro) << "chip " << macro;

        content.setHighlightedSource (-1);
        auto& knob = content.getMacroStrip().getKnob (macro);
        const auto centre = knob.getLocalBounds().getCentre().toFloat();
        knob.mouseDown (test::mouseEventAt (knob, centre, left));
        // A drag 10 px upward after the press, then release, as a real knob drag would run.
        knob.mouseDrag (test::mouseEventAt (knob, centre.translated (0.0f, -10.0f), left));
        knob.mouseUp (test::mouseEventAt (knob, centre.translated (0.0f, -10.0f), left));
        EXPECT_EQ (content.getHighlightedSource(), 5 + macro) << "knob " << macro;
    }
}
} // namespace
} // namespace vesk
