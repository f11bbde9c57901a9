#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
class VeskEQProcessor;

/** The floating modulation matrix: one row per assignment; targets are added from its menu. */
class MatrixPanel : public juce::Component
{
public:
    explicit MatrixPanel (VeskEQProcessor&);
    ~MatrixPanel() override;

    /** Fired after the matrix changed an assignment. */
    std::function<void()> onChanged;

    /** Rebuilds the rows and shows the panel in front with keyboard focus. */
    void show();
    void rebuildRows();

    VeskEQProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixPanel)
};
} // namespace vesk
