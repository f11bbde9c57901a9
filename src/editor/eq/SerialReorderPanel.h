#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
class VeskEQProcessor;

/** The floating panel in which the serial chain of the used bands is dragged into order. */
class SerialReorderPanel : public juce::Component
{
public:
    explicit SerialReorderPanel (VeskEQProcessor&);
    ~SerialReorderPanel() override;

    /** Fired by the panel's close button. */
    std::function<void()> onClose;

    VeskEQProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SerialReorderPanel)
};
} // namespace vesk
