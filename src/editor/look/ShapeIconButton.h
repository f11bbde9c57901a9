#pragma once

#include "editor/look/WheelStep.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
/** The button that shows a band's shape as its icon; the wheel over it steps the shape through
    onWheel (-1 towards the first shape, +1 towards the last). Its owner writes shape and repaints. */
class ShapeIconButton : public juce::Button
{
public:
    ShapeIconButton();
    ~ShapeIconButton() override;

    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    /** Replaces the millisecond counter (default: JUCE's). */
    void setClock (MillisecondClock clock);

    std::function<void (int)> onWheel;
    int shape = 0;

private:
    MillisecondClock nowMs = systemMillisecondClock();
    juce::uint32 lastWheelMs = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ShapeIconButton)
};
} // namespace vesk
