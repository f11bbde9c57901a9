#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "editor/eq/Selection.h"

namespace vesk
{
class VeskEQProcessor;

/** The strip along the display's bottom edge that edits the selected bands' type, vesk range and
    mode, engine, feedback and switches. */
class BottomBar : public juce::Component
{
public:
    explicit BottomBar (VeskEQProcessor&);
    ~BottomBar() override;

    /** Takes a copy of the band selection. */
    void setSelection (const Selection&);
    /** Re-reads the primary band into the controls. */
    void refresh();

    VeskEQProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BottomBar)
};
} // namespace vesk
