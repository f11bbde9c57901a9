#pragma once

#include "processor/ModulationTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace vesk
{
class VeskEQProcessor;

/** The ring over a modulated knob that shows an assignment's depth and lets it be dragged. An
    active ring (its source highlighted) draws the depth as an arc, or a bar on a cell knob, with a
    dot where the modulation is; a passive one only marks the modulated position and lets the
    mouse through to the knob. */
class ModRingOverlay : public juce::Component
{
public:
    ModRingOverlay (VeskEQProcessor&, juce::Slider* knob, int assignmentIndex);
    ~ModRingOverlay() override;

    std::function<void()> onRightClick;
    std::function<void (int assignment)> onPressed;
    /** When set, receives the dragged depth (unclamped) instead of the ring writing it. */
    std::function<void (int assignment, float depth)> onDepthDrag;

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    /** Repaints the ring when what it draws changed. The content calls it when the editor model
        reports a change, with the assignments as they are now. */
    void refresh (const std::vector<ModAssignment>& assignments);

    /** The assignment as it is now, when it still aims at the parameter the ring was made for. A
        retarget, an undo or a state restore can leave the index naming another assignment until
        the next rebuild; such a ring draws nothing and takes no drag. */
    std::optional<ModAssignment> currentAssignment() const;

    VeskEQProcessor& processor;
    juce::Slider* targetKnob;
    int assignment;
    /** The target id of the assignment the ring shows. */
    juce::String targetId;
    int stackPosition = 0;
    bool passive = false;
    float startDepth = 0.0f;
    juce::Point<float> pressPoint;

private:
    /** What the ring draws from: its assignment's source, depths and value, the knob's position
        and modulation, and how the ring is shown. */
    struct Look
    {
        bool shown = false, passive = false;
        int source = -1, stack = 0;
        float depth = 0.0f, value = 0.0f, effective = 0.0f;
        double proportion = 0.0, offset = 0.0;
        bool operator== (const Look&) const = default;
    };
    Look lookOf (const std::optional<ModAssignment>&) const;
    bool isCellKnob() const;

    Look paintedLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModRingOverlay)
};
} // namespace vesk
