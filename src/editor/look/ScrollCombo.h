#pragma once

#include "editor/look/WheelStep.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vesk
{
/** A combo box whose mouse wheel steps the selection one item per gesture, and which tells its
    owner when a periodic refresh may overwrite the selection: not while its popup is open, and
    not for 900 ms after it closed, so a choice just made is not undone by a stale refresh. */
class ScrollCombo : public juce::ComboBox
{
public:
    ScrollCombo();
    ~ScrollCombo() override;

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    /** False while the popup is open and for 900 ms after it closed. Owners call it from their
        refresh timers; the close is noticed on the first call after it. */
    bool isSettled();

    /** Replaces the millisecond counter (default: JUCE's). */
    void setClock (MillisecondClock clock);

private:
    MillisecondClock nowMs = systemMillisecondClock();
    juce::uint32 lastWheelMs = 0;
    juce::uint32 popupClosedMs = 0;
    bool settling = false;
    bool popupWasOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollCombo)
};
} // namespace vesk
