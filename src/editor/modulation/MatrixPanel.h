#pragma once

#include "editor/look/ScrollCombo.h"
#include "editor/modulation/ModTargetItemId.h"
#include "processor/ModulationTypes.h"
#include "processor/ParameterLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace vesk
{
class VeskEQProcessor;

/** The floating "MOD MATRIX": one row per assignment of the processor (source, target, amount,
    aux source and aux amount, remove), and "+ ADD" to assign LFO 1 to a target chosen from a menu.
    While shown, it keeps the rows in step with the processor whenever the content tells it of a
    change. Every edit goes through the processor's modulation interface. */
class MatrixPanel : public juce::Component
{
public:
    /** One line of the matrix, built for one assignment. */
    struct Row
    {
        std::unique_ptr<ScrollCombo> source, target;
        std::unique_ptr<juce::Slider> amount;
        std::unique_ptr<ScrollCombo> auxSource;
        std::unique_ptr<juce::Slider> auxAmount;
        std::unique_ptr<juce::TextButton> remove;
        int assignmentIndex = 0;
        /** Millisecond counter of the last amount or aux edit; the refresh leaves the sliders alone
            for 400 ms after it. */
        juce::uint32 editedAtMs = 0;
        bool edited = false;
        /** The assignment the row's lists were built for; a different one behind the panel's back
            (an undo, a state restore) means the lists are stale. */
        ModAssignment builtFor;
    };

    /** Hides the panel on a press anywhere outside it (registered with the desktop while shown). */
    class OutsideClick : public juce::MouseListener
    {
    public:
        explicit OutsideClick (MatrixPanel& owner) : panel (&owner) {}
        void mouseDown (const juce::MouseEvent&) override;

    private:
        MatrixPanel* panel;
    };

    explicit MatrixPanel (VeskEQProcessor&);
    ~MatrixPanel() override;

    /** Fired after the matrix changed an assignment. */
    std::function<void()> onChanged;
    /** Fired when the panel hides. */
    std::function<void()> onClose;

    /** Rebuilds the rows and shows the panel in front with keyboard focus. */
    void show();
    void hide();

    /** The height that shows every row, between 150 and 420 (beyond that the list scrolls). */
    int getIdealHeight() const;

    void rebuildRows();

    /** The "+ ADD" menu: global targets, submenus of macros, LFO rates and followers, and one
        submenu per used band. Results are ModTargetItemIds. */
    juce::PopupMenu buildAddMenu() const;
    void showAddMenu();
    /** The "+ ADD" menu's result: 0 (dismissed) does nothing, else LFO 1 at 50 % on the target. */
    void addAssignmentForTarget (ModTargetItemId id);

    // Row handlers, by row position.
    void sourceChanged (int row);
    void targetChanged (int row);
    void amountChanged (int row);
    void auxChanged (int row);
    void removeClicked (int row);

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    /** While shown, brings the rows in step with the processor's assignments (rebuilt when they
        stand for others); the content calls it when the editor model reports a change. */
    void followChanges();

    const std::vector<std::unique_ptr<Row>>& getRows() const noexcept { return rows; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    bool isListeningOutside() const noexcept { return listenerRegistered; }

    VeskEQProcessor& processor;

private:
    OutsideClick outsideClick { *this };
    bool listenerRegistered = false;
    juce::ComponentDragger dragger;
    bool dragging = false;
    bool refreshing = false;
    bool rebuildPosted = false;
    bool followPosted = false;
    std::vector<std::unique_ptr<Row>> rows;
    juce::TextButton addButton { "+ ADD" };
    juce::TextButton closeButton { "x" };
    juce::Viewport viewport;
    juce::Component rowList;

    Row* rowAt (int row) const;
    std::unique_ptr<Row> makeRow (int index, const ModAssignment&, const std::array<bool, numBands>& usedBands);
    void layoutRows();
    /** A structural edit's rebuild, posted: the handler runs inside a control the rebuild deletes. */
    void postRebuild();
    bool rowsAreStale (const std::vector<ModAssignment>&) const;
    void refreshRows (const std::vector<ModAssignment>&);
    /** Follows the processor again once the edit guards that held rows back are over. */
    void followAfter (juce::uint32 ms);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixPanel)
};
} // namespace vesk
