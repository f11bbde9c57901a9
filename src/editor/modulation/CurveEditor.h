#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
class VeskEQProcessor;

/** The floating editor of an LFO's custom curve. */
class CurveEditor : public juce::Component
{
public:
    explicit CurveEditor (VeskEQProcessor&);
    ~CurveEditor() override;

    /** Fired by the editor's close button. */
    std::function<void()> onClose;

    /** Chooses the LFO whose curve is edited. */
    void setLfoIndex (int lfo);

    VeskEQProcessor& processor;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurveEditor)
};
} // namespace vesk
