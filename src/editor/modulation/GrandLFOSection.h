#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vesk
{
class VeskEQProcessor;

/** The footer panel in which a modulation source is picked and set up: five LFO tabs, three
    envelope-follower tabs, the selected source's controls, the mini map, the drag chip and the
    MATRIX button. It keeps no modulation settings of its own. */
class GrandLFOSection : public juce::Component
{
public:
    /** The selected source's preview; a click in LFO mode opens the curve editor. */
    class MiniMap : public juce::Component
    {
    public:
        MiniMap();
        std::function<void()> onClick;
        bool envMode = false;
        int envIndex = 0;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniMap)
    };

    /** The round chip that is dragged onto a knob to assign the current source. */
    class DragChip : public juce::Component
    {
    public:
        DragChip();
        std::function<void()> onClick;
        /** The pointer's screen position while dragging, and once more on release. */
        std::function<void (juce::Point<int>, bool isUp)> onDrag;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragChip)
    };

    explicit GrandLFOSection (VeskEQProcessor&);
    ~GrandLFOSection() override;

    std::function<void()> onTabChanged;
    std::function<void (int lfo)> onEditCurve;
    std::function<void (juce::Point<int>, bool isUp)> onSourceDrag;
    std::function<void()> onOpenMatrix;

    VeskEQProcessor& processor;
    int selectedLfo = 0;
    bool envelopeMode = false;
    int selectedFollower = 0;
    int draggedFollowerTab = -1;
    int draggedLfoTab = -1;
    MiniMap miniMap;
    DragChip dragChip;

    /** The source the section edits: 9 + the follower in envelope mode, else the LFO. */
    int currentSource() const noexcept { return envelopeMode ? 9 + selectedFollower : selectedLfo; }

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrandLFOSection)
};
} // namespace vesk
