#include "editor/look/ScrollCombo.h"

namespace vesk
{
ScrollCombo::ScrollCombo() = default;
ScrollCombo::~ScrollCombo() = default;

void ScrollCombo::setClock (MillisecondClock clock)
{
    nowMs = std::move (clock);
}

void ScrollCombo::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const int step = takeWheelStep (lastWheelMs, nowMs(), wheel);
    const int items = getNumItems();
    if (step == 0 || items == 0)
        return;

    const int current = getSelectedItemIndex();
    const int next = juce::jlimit (0, items - 1, current + step);
    if (next != current)
        setSelectedItemIndex (next, juce::sendNotificationSync);
}

bool ScrollCombo::isSettled()
{
    constexpr juce::uint32 settleMs = 900;
    const juce::uint32 now = nowMs();

    if (isPopupActive())
    {
        popupWasOpen = true;
        return false;
    }

    if (popupWasOpen)
    {
        popupWasOpen = false;
        popupClosedMs = now;
        settling = true;
    }

    // An unsigned difference from the close time, rather than a deadline compared with >=, stays
    // right when the counter wraps inside the window.
    if (settling && now - popupClosedMs < settleMs)
        return false;

    settling = false;
    return true;
}
} // namespace vesk
