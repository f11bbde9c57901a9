#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
class VeskEQProcessor;

/** The footer's master block: gains, mix and its lock, clipper, auto gain, bypass, zero latency,
    linear phase and routing. */
class MasterSection : public juce::Component
{
public:
    explicit MasterSection (VeskEQProcessor&);
    ~MasterSection() override;

    VeskEQProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterSection)
};
} // namespace vesk
