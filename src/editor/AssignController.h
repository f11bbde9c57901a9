#pragma once

#include "editor/eq/Selection.h"
#include "editor/modulation/ModRingOverlay.h"
#include "editor/modulation/ModTarget.h"
#include "processor/BandSnapshot.h"
#include "processor/ModulationTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <initializer_list>
#include <set>
#include <tuple>
#include <vector>

namespace vesk
{
class VeskEQProcessor;

/** Assigning modulation on the content: the list of target knobs, the assign menu, adding and
    removing assignments over the selected bands, the rings on the knobs and their depth drag, and
    dragging a source onto a knob with the overlay that draws it. The rings and the overlay sit on
    the component the controller works on, which also hears right-clicks on every target. */
class AssignController
{
public:
    /** What the controller asks of the component it works on. */
    struct Host
    {
        virtual ~Host() = default;
        /** Every knob that can take modulation now, with its parameter, added to an empty list. */
        virtual void collectTargets (std::vector<ModTarget>& targets) = 0;
        virtual juce::String getSourceName (int source) const = 0;
        /** The source dragged from the source section, and where its drag line starts. */
        virtual int getSectionDragSource() const = 0;
        virtual juce::Component& getSectionDragOrigin() = 0;
        /** The assignments were changed from here: the rings are built again. */
        virtual void assignmentsEdited() = 0;
    };

    AssignController (VeskEQProcessor&, juce::Component& space, Host&, const Selection&, juce::LookAndFeel& menuLook);
    ~AssignController();

    /** Takes the host's targets again; a knob hears right-clicks from the first time it is a target. */
    void rebuildTargets();
    const std::vector<ModTarget>& getTargets() const noexcept { return targets; }

    /** The assign menu of a parameter; assignedIndices receives, per source, the index of its
        assignment on the parameter (-1 for none). */
    juce::PopupMenu buildAssignMenu (const juce::String& paramId, std::array<int, numModSources>& assignedIndices);
    void assignMenuResult (int itemId, const juce::String& paramId, const std::array<int, numModSources>& assignedIndices);
    void showAssignMenu (const ModTarget&);
    void openAssignMenuFor (const juce::String& paramId);
    /** Assigns a source to a parameter; on a band parameter with several bands selected, to that
        parameter of every selected band that has it. */
    void assignModulation (int source, const juce::String& paramId, float depth);
    /** Removes a source from a parameter, over the selected bands as assignModulation adds it. */
    void removeModulation (int source, const juce::String& paramId);

    /** Builds the rings for the assignments on the targets, with those of highlightedSource active,
        and keeps them above the given panels. */
    void rebuildRings (int highlightedSource, std::initializer_list<const juce::Component*> keepAbove);
    /** True when the assignments differ from those the rings were built from. */
    bool ringsOutOfDate() const;
    const juce::OwnedArray<ModRingOverlay>& getRings() const noexcept { return rings; }
    void beginRingDepthDrag (int assignment);
    void ringDepthDragged (int assignment, float depth);

    /** Pins the source of the next drag and where its line starts (a macro chip); -1 and nullptr
        take the source section's. A release ends the pin. */
    void pinDragSource (int source, juce::Component* origin);
    /** The pointer's screen position while a source is dragged, and on release, which assigns the
        source to the knob under it. */
    void dragSourceToTarget (juce::Point<int> screenPosition, bool isUp);
    int getDraggedSource() const;
    int getPinnedDragSource() const noexcept { return dragSource; }
    juce::Component* getPinnedDragOrigin() const noexcept { return dragChip; }
    bool isDragActive() const noexcept { return dragActive; }
    juce::Component* getDragHoverTarget() const noexcept { return dragHoverTarget; }
    juce::Component& getDragOverlay() noexcept { return dragOverlay; }

private:
    /** The transparent layer over the space that draws a source drag; it takes no clicks. */
    class DragOverlay : public juce::Component
    {
    public:
        explicit DragOverlay (AssignController&);
        void paint (juce::Graphics&) override;

    private:
        AssignController& controller;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DragOverlay)
    };

    VeskEQProcessor& processor;
    juce::Component& space;
    Host& host;
    const Selection& selection;
    juce::LookAndFeel& menuLook;
    std::array<BandSnapshot, numBands> snapshots;

    std::vector<ModTarget> targets;
    std::set<juce::Component*> listenedKnobs;
    juce::OwnedArray<ModRingOverlay> rings;
    /** Source, target and aux source of each assignment the rings were built from. */
    std::vector<std::tuple<int, juce::String, int>> ringAssignmentKeys;
    std::vector<int> ringDragIndices;
    std::vector<float> ringDragStartDepths;
    float ringPressDepth = 0.0f;

    bool dragActive = false;
    juce::Point<float> dragPosition, dragOrigin;
    juce::Component* dragHoverTarget = nullptr;
    int dragSource = -1;
    juce::Component* dragChip = nullptr;
    DragOverlay dragOverlay { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssignController)
};
} // namespace vesk
