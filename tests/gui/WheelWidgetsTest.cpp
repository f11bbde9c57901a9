/*
 * Checks the wheel handling of two widgets that share a time gate: a wheel event steps once, and
 * further events within a short interval of the last accepted one are dropped. A manual clock
 * passed in through setClock supplies the times, so each case sets clock.now before it feeds an
 * event.
 */
#include "GuiTestSupport.h"

#include "editor/look/ScrollCombo.h"
#include "editor/look/ShapeIconButton.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk
{
namespace
{
struct WheelEvent
{
    std::uint32_t atMs;
    float deltaY;
    bool reversed = false;
};

struct WheelCase
{
    const char* label;
    int startIndex;
    std::vector<WheelEvent> events;
    int endIndex;
    int changes;
};

TEST (ScrollCombo, WheelStepsOneItemPerGesture)
{
    // Negative deltaY moves to the next item and positive to the previous, and reversed flips
    // that. A step 50 ms after the last one is held back, while 90 ms after it passes. The wrap
    // case starts 0x50 ms before the 32-bit counter overflows, so its second event is 0x60 = 96 ms
    // after the first by unsigned difference and steps.
    const WheelCase cases[] = {
        { "down steps forward", 1, { { 1000, -1.0f } }, 2, 1 },
        { "up steps back", 1, { { 1000, 0.5f } }, 0, 1 },
        { "two events 50 ms apart step once", 1, { { 1000, -1.0f }, { 1050, -1.0f } }, 2, 1 },
        { "the gate counts from the last accepted step", 1, { { 1000, -1.0f }, { 1050, -1.0f }, { 1090, -1.0f } }, 3, 2 },
        { "up on the first item changes nothing", 0, { { 1000, 1.0f } }, 0, 0 },
        { "down on the last item changes nothing", 3, { { 1000, -1.0f } }, 3, 0 },
        { "a reversed wheel steps the other way", 1, { { 1000, 1.0f, true } }, 2, 1 },
        { "a tiny delta neither steps nor closes the gate", 1, { { 1000, -0.005f }, { 1010, -1.0f } }, 2, 1 },
        { "steps across the counter's wrap",
          1,
          { { 0xffffffb0u, -1.0f }, { 0x00000010u, -1.0f }, { 0x00000040u, -1.0f } },
          3,
          2 },
    };

    for (const auto& c : cases)
    {
        test::ManualClock clock;
        ScrollCombo combo;
        combo.setClock (clock.function());
        combo.addItemList ({ "Time", "Freq Shift", "Shep", "FFT" }, 1);
        // Set without notification so the starting selection is not counted among the changes.
        combo.setSelectedItemIndex (c.startIndex, juce::dontSendNotification);
        int changes = 0;
        combo.onChange = [&] { ++changes; };

        for (const auto& e : c.events)
        {
            clock.now = e.atMs;
            combo.mouseWheelMove (test::mouseEventAt (combo), test::wheelDelta (e.deltaY, e.reversed));
        }
        EXPECT_EQ (combo.getSelectedItemIndex(), c.endIndex) << c.label;
        EXPECT_EQ (changes, c.changes) << c.label; // each step notifies synchronously
    }
}

TEST (ScrollCombo, WheelOnAnEmptyComboDoesNothing)
{
    test::ManualClock clock;
    ScrollCombo combo;
    combo.setClock (clock.function());
    combo.mouseWheelMove (test::mouseEventAt (combo), test::wheelDelta (-1.0f));
    EXPECT_EQ (combo.getSelectedItemIndex(), -1);
}

TEST (ShapeIconButton, WheelReportsStepsThroughTheGate)
{
    test::ManualClock clock;
    ShapeIconButton button;
    button.setClock (clock.function());
    std::vector<int> steps;
    const auto wheel = [&] (std::uint32_t atMs, float delta, bool reversed = false)
    {
        clock.now = atMs;
        button.mouseWheelMove (test::mouseEventAt (button), test::wheelDelta (delta, reversed));
    };

    wheel (1000, 1.0f); // no callback yet: ignored, but the time is recorded
    button.onWheel = [&] (int step) { steps.push_back (step); };
    // Only 50 ms after the recorded time, so the gate drops it; the event at 1100 is the first
    // reported, as -1 for an upward delta.
    wheel (1050, 1.0f);
    wheel (1100, 1.0f);
    wheel (1200, -1.0f);
    wheel (1300, -1.0f, true);
    // A delta this small counts as no step and reports nothing.
    wheel (1400, 0.001f);
    EXPECT_EQ (steps, (std::vector<int> { -1, 1, -1 }));
}
} // namespace
} // namespace vesk
