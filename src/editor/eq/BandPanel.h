#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "editor/eq/Selection.h"

namespace vesk
{
class VeskEQProcessor;

/** The floating editor of the selected bands, placed beside the primary band's node. */
class BandPanel : public juce::Component
{
public:
    explicit BandPanel (VeskEQProcessor&);
    ~BandPanel() override;

    /** Fired after the panel deleted the selected bands. */
    std::function<void()> onBandsDeleted;

    /** Takes a copy of the band selection and shows its primary band. */
    void setSelection (const Selection&);

    VeskEQProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandPanel)
};
} // namespace vesk
