#pragma once

#include "editor/modulation/SourceDragHandle.h"

namespace vesk
{
/** The small chip beside a macro knob that is dragged onto a knob to assign the macro. */
class MacroChip : public SourceDragHandle
{
public:
    MacroChip();
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroChip)
};
} // namespace vesk
