#pragma once

#include "editor/EditorModel.h"
#include "editor/StrandedEventDispatcher.h"
#include "editor/VeskEQContent.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vesk
{
class VeskEQProcessor;

/** The plug-in's window. It owns the content, laid out at 1080 × 705, and shows it scaled to one
    of seven widths; it applies the stored skin before building the content, turns every mouse
    press and release anywhere inside into a new undo step, remembers its width in the state
    tree and rebuilds the content when the skin changes. */
class VeskEQEditor : public juce::AudioProcessorEditor
{
public:
    explicit VeskEQEditor (VeskEQProcessor&);
    ~VeskEQEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** Builds a new content and replaces the old one; sets no scale. */
    void rebuildContent();
    /** Posts reloadSkin: the request comes from a menu callback of the content it replaces. */
    void scheduleSkinReload();
    /** Applies the stored skin and rebuilds the content at the current width. */
    void reloadSkin();

    VeskEQContent* getContent() const noexcept { return content.get(); }
    EditorModel& getModel() noexcept { return model; }

    VeskEQProcessor& veskProcessor;

private:
    void beginUndoStep();
    void snapToNearestWidth();

    // Outlives every content a skin change builds: what it holds of the processor stays.
    EditorModel model { veskProcessor };
    std::unique_ptr<VeskEQContent> content;
    // Sizes set while the window is being built are JUCE's, not the user's: they must not
    // overwrite the stored width before it has been read back.
    bool constructing = true;
    // Last, so it goes first: its refresh callback must not outlive the window's parts.
    StrandedEventDispatcher strandedEvents { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeskEQEditor)
};
} // namespace vesk
