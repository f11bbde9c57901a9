#pragma once

#include "editor/EditorModel.h"
#include "editor/HeaderBar.h"
#include "editor/OverlayPanel.h"
#include "editor/presets/NamePrompt.h"
#include "editor/presets/PresetManager.h"
#include "editor/presets/PresetStore.h"
#include "editor/presets/PresetView.h"
#include "editor/look/VeskLNF.h"
#include "editor/eq/BandPanel.h"
#include "editor/eq/BottomBar.h"
#include "editor/eq/EqDisplay.h"
#include "editor/eq/MasterSection.h"
#include "editor/eq/Selection.h"
#include "editor/eq/SerialReorderPanel.h"
#include "editor/eq/StripKnobs.h"
#include "editor/AssignController.h"
#include "editor/modulation/CurveEditor.h"
#include "editor/modulation/MacroStrip.h"
#include "editor/modulation/GrandLFOSection.h"
#include "editor/modulation/MatrixPanel.h"
#include "editor/modulation/ModRingOverlay.h"
#include "editor/modulation/ModTarget.h"
#include "processor/BandSnapshot.h"
#include "processor/ModulationTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace vesk
{
class VeskEQProcessor;

/** The whole interface at its design size of 1080 × 705, which the editor window scales: header,
    EQ display, band controls, footer with macros, master and modulation sections, floating
    panels and overlays. It owns every panel and both looks and wires their callbacks. */
class VeskEQContent : public juce::Component,
                      public juce::Timer,
                      public PresetView,
                      private EditorModel::Listener,
                      private SelectionModel::Listener,
                      private AssignController::Host
{
public:
    static constexpr int designWidth = 1080;
    static constexpr int designHeight = 705;
    static constexpr int headerHeight = 48;
    static constexpr int footerOpenHeight = 117;
    static constexpr int footerClosedHeight = 30;

    using OverlayPanel = vesk::OverlayPanel;

    /** Shows what the editor model tells it; without one (a content on its own) it keeps its own. */
    explicit VeskEQContent (VeskEQProcessor&, EditorModel* sharedModel = nullptr);
    ~VeskEQContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    /** Brings the content up to date with the processor now (the model's update, then every
        panel's refresh) and takes one step of the pointer glows. Its timer runs only while a glow
        moves. */
    void timerCallback() override;

    void toggleFooter();
    bool isFooterOpen() const noexcept { return footerOpen; }
    void showMatrixPanel();
    void openCurveEditor (int lfo);

    // Band selection and band controls.
    /** Makes a selection the editor's one; everything that shows it follows. */
    void applySelection (const Selection&);
    /** A band node clicked: the band becomes primary, keeping a selection it belongs to, and its
        controls show (again). */
    void selectBand (int band);
    void hideBandControls();
    void placeBandPanel();
    void layoutBandStrip();

    // Presets, the settings and help menus. Each menu is built by a function and its result
    // handled by another, so both can be called without showing anything.
    void showPresetMenu();
    void showSaveMenu();
    void loadNextPreset();
    void loadPreviousPreset();
    void saveAsNewPreset (const juce::String& name);
    void showSettingsMenu();
    void showHelpMenu();
    juce::PopupMenu buildSettingsMenu() const;
    void handleSettingsMenuResult (int result);
    juce::PopupMenu buildHelpMenu() const;
    void handleHelpMenuResult (int result);
    void updateTooltipWindow();
    // What the preset manager shows through the content.
    void showPresetName (const juce::String& name) override;
    void presetStateChanged() override;
    void showNamePrompt() override;
    void askToReplace (const juce::File& file, std::function<void (bool replace)> answer) override;
    void reportSaveFailure (const juce::String& message) override;

    // Modulation.
    void refreshMacroNames();
    /** Builds the modulation rings again, for the highlighted source or else the section's. */
    void rebuildModRings();
    /** The source whose rings are active: set by pressing a macro, cleared by a section tab; -1
        for the section's own. */
    int getHighlightedSource() const noexcept { return highlightedSource; }
    void setHighlightedSource (int source) noexcept { highlightedSource = source; }

    // The parts.
    const Selection& getSelection() const noexcept { return selection; }
    EditorModel& getModel() noexcept { return model; }
    EqDisplay& getDisplay() noexcept { return display; }
    BandPanel& getBandPanel() noexcept { return bandPanel; }
    BottomBar& getBottomStrip() noexcept { return bottomStrip; }
    /** The knobs over the band strip. */
    StripKnobs& getStripKnobs() noexcept { return stripKnobs; }
    MasterSection& getMasterSection() noexcept { return masterSection; }
    MacroStrip& getMacroStrip() noexcept { return macroStrip; }
    HeaderBar& getHeader() noexcept { return header; }
    GrandLFOSection& getModulationSection() noexcept { return modulationSection; }
    CurveEditor& getCurveEditor() noexcept { return curveEditor; }
    MatrixPanel& getMatrixPanel() noexcept { return matrixPanel; }
    SerialReorderPanel& getSerialPanel() noexcept { return serialPanel; }
    /** Drag-to-assign, the assign menus and the rings. */
    AssignController& getAssigner() noexcept { return assigner; }
    OverlayPanel& getHelpOverlay() noexcept { return helpOverlay; }
    OverlayPanel& getAboutOverlay() noexcept { return aboutOverlay; }
    NamePrompt& getNamePrompt() noexcept { return namePrompt; }
    juce::TextButton& getDrawButton() noexcept { return drawButton; }
    juce::TextButton& getFooterButton() noexcept { return footerButton; }
    PresetManager& getPresetManager() noexcept { return presetManager; }
    /** The tooltip window while tooltips are on; nullptr while they are off. */
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

    /** Where every content finds its presets; tests point it at a temporary folder. */
    static PresetStore::RootFunction presetRoot;
    /** Set by the editor; fired by the settings menu's skin items from inside their callback. */
    std::function<void()> onSkinChanged;
    /** Opens a folder in the desktop's file manager; tests replace it. */
    std::function<void (const juce::File&)> revealFolder = [] (const juce::File& folder) { folder.revealToUser(); };

private:
    /** Places the band controls again once their fade-in is over (the fade holds the bounds it
        began with). Owned here, so it goes with the content and never fires after it. */
    struct PlaceAfterFadeIn : juce::Timer
    {
        explicit PlaceAfterFadeIn (VeskEQContent& c) : content (c) {}
        void timerCallback() override;
        VeskEQContent& content;
    };

    /** What the rings were last built for besides the assignments. */
    struct RingPlace
    {
        juce::Rectangle<int> bandPanel;
        int highlightedSource = -1, primary = -1, source = -1, lfo = -1;
        bool bandPanelShown = false, stripShown = false, footer = false;
        bool operator== (const RingPlace&) const = default;
    };

    /** Refreshes what the changes touch: bands, state, moved values. */
    void refreshFromModel (unsigned changes);
    void applyFooterState();
    int footerHeight() const noexcept { return footerOpen ? footerOpenHeight : footerClosedHeight; }
    void showBandControls();
    void syncBandKnobs();
    void setupTooltips();
    bool tooltipsOn() const;
    void leaveDrawMode();
    void bringFloatingPanelsToFront();
    void editorModelChanged (unsigned changes) override;
    /** Shows the primary band's controls, or hides them when there is none. */
    void selectionChanged() override;
    /** Rebuilds the rings when what they are drawn for changed: the assignments, or where and for
        which source and band they sit. */
    void refreshRings();
    RingPlace ringPlace() const;
    /** One easing step of the modulation targets' pointer glows; true while any moves. */
    bool stepPointerGlows();
    void updateModTargetKnobs (bool anyAssignments);
    /** Shows one of the content's menus at its button; the result reaches the handler only while
        the content still exists. */
    template <void (VeskEQContent::*handler) (int)>
    void showMenu (juce::PopupMenu, juce::Component& button);

    void collectTargets (std::vector<ModTarget>&) override;
    juce::String getSourceName (int source) const override;
    int getSectionDragSource() const override;
    juce::Component& getSectionDragOrigin() override;
    void assignmentsEdited() override;

    VeskEQProcessor& processor;
    std::unique_ptr<EditorModel> ownModel;
    EditorModel& model;
    VeskLNF mainLook { 0 };
    VeskLNF barLook { 1 };
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    EqDisplay display;
    BandPanel bandPanel;
    BottomBar bottomStrip;
    MasterSection masterSection;
    /** The editor model's selection. */
    const Selection& selection;
    std::array<BandSnapshot, numBands> snapshots;
    StripKnobs stripKnobs { processor, selection, mainLook };
    MacroStrip macroStrip { processor, barLook };
    int highlightedSource = -1;
    juce::TextButton drawButton { "DRAW" };
    HeaderBar header { processor, barLook };
    OverlayPanel helpOverlay, aboutOverlay;
    NamePrompt namePrompt;
    bool footerOpen = true;
    juce::TextButton footerButton { "v" };
    GrandLFOSection modulationSection;
    CurveEditor curveEditor;
    MatrixPanel matrixPanel;
    SerialReorderPanel serialPanel;
    AssignController assigner { processor, *this, *this, selection, barLook };
    PresetStore presetStore { [] { return presetRoot != nullptr ? presetRoot() : juce::File(); } };
    PresetManager presetManager { processor, presetStore, *this };
    PlaceAfterFadeIn placeAfterFadeIn { *this };
    RingPlace builtRingPlace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskEQContent)
};
} // namespace vesk
