#pragma once

#include "editor/eq/Selection.h"
#include "editor/eq/ShownChanges.h"
#include "processor/BandControl.h"
#include "processor/BandSnapshot.h"
#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk
{
class VeskEQProcessor;

/** What the editor shows of the processor, and the one place that finds out when it changed.
    Parameters, the state tree (modulation, editor properties) and the undo history notify it; what
    moves inside the processor (modulated values, followers, band LFOs) it learns from the
    processor's change counter. It tells its listeners on the message thread what changed, and
    does nothing at all while its window is not on screen, catching up when it is shown again.

    Notifications that arrive on another thread (a host automating from its audio thread, a state
    restored on a worker) only set a flag; the model's own tick picks them up. */
class EditorModel : private juce::AudioProcessorValueTreeState::Listener,
                    private juce::ValueTree::Listener,
                    private juce::ChangeListener,
                    private juce::AsyncUpdater,
                    private juce::Timer
{
public:
    /** What changed, as bits. */
    enum Change : unsigned
    {
        bandsChanged = 1u << 0, // a band snapshot differs from the last one shown
        parametersChanged = 1u << 1, // some parameter moved (globals, macros, band values)
        stateChanged = 1u << 2, // the state tree: assignments, sources, editor properties
        processorMoved = 1u << 3, // the processor's own moving values (modulation, followers)
        undoChanged = 1u << 4, // the undo history
        analyserMoved = 1u << 5, // the analyser holds a signal that is not silence
        shown = 1u << 6, // back on screen after a spell hidden: everything may have changed
        everything = ~0u
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void editorModelChanged (unsigned changes) = 0;
    };

    explicit EditorModel (VeskEQProcessor&);
    ~EditorModel() override;

    /** The band selection every component of the editor shows. */
    SelectionModel selection;

    /** The band snapshots as of the last update. */
    const std::array<BandSnapshot, numBands>& getBands() const noexcept { return bands; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** The component whose being on screen decides whether the model works; none means always. */
    void setWatchedComponent (juce::Component* c) { watched = c; }

    /** Takes in whatever was marked (and with force everything), reads the processor and tells
        the listeners what changed. */
    void update (bool force = false);

    static constexpr int tickMs = 33;
    static constexpr int hiddenTickMs = 200;

private:
    void parameterChanged (const juce::String&, float) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    void mark (unsigned changes);
    void followStateTree();
    void takeProcessorChanges();

    VeskEQProcessor& processor;
    juce::Component::SafePointer<juce::Component> watched;
    juce::ListenerList<Listener> listeners;
    std::array<BandSnapshot, numBands> bands {};
    std::array<BandSnapshot, numBands> fresh {};
    std::atomic<unsigned> pending { everything };
    juce::ValueTree stateTree;
    std::uint32_t lastProcessorChanges = 0;
    int lastAnalyserPos = -1;
    // What the processor reports of its own accord besides the counter: its latency and whether an
    // FFT band runs (the master section shows both).
    BandControl::LatencyReport lastLatency { -1.0f, false };
    bool wasShowing = false;
    bool liveShapes = false;
    juce::StringArray parameterIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorModel)
};
} // namespace vesk
