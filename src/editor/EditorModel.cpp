#include "editor/EditorModel.h"

#include "processor/VeskEQProcessor.h"

namespace vesk
{
namespace
{
/** Shapes whose drawn state the audio side moves on its own. */
bool isLiveShape (const BandSnapshot& s) noexcept
{
    return s.used && (s.shape == BandShape::brownian || s.shape == BandShape::runawayRes);
}
} // namespace

EditorModel::EditorModel (VeskEQProcessor& p) : processor (p)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            parameterIds.add (withId->paramID);
    for (const auto& id : parameterIds)
        processor.getParameterState().addParameterListener (id, this);
    processor.addUndoListener (this);
    followStateTree();
    lastProcessorChanges = processor.getEditorChangeCount();
    processor.getBandSnapshots (bands);
    startTimer (tickMs);
}

EditorModel::~EditorModel()
{
    stopTimer();
    cancelPendingUpdate();
    for (const auto& id : parameterIds)
        processor.getParameterState().removeParameterListener (id, this);
    processor.removeUndoListener (this);
    // A host may be restoring state on its own thread, which rewires the tree's listeners: the
    // listener comes off under the lock that restore holds.
    const juce::ScopedLock sl (processor.getModelLock());
    stateTree.removeListener (this);
}

//==============================================================================
void EditorModel::mark (unsigned changes)
{
    pending.fetch_or (changes);
    // Off the message thread (a host's audio thread, a restore on a worker) the flag is all: the
    // model's tick takes it in. Posting from there could allocate or wait.
    if (juce::MessageManager::existsAndIsCurrentThread())
        triggerAsyncUpdate();
}

void EditorModel::parameterChanged (const juce::String&, float)
{
    mark (parametersChanged);
}

void EditorModel::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    mark (stateChanged);
}

void EditorModel::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    mark (stateChanged);
}

void EditorModel::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    mark (stateChanged);
}

void EditorModel::valueTreeChildOrderChanged (juce::ValueTree&, int, int)
{
    mark (stateChanged);
}

void EditorModel::valueTreeRedirected (juce::ValueTree&)
{
    mark (stateChanged);
}

void EditorModel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    mark (undoChanged);
}

void EditorModel::handleAsyncUpdate()
{
    if (watched == nullptr || watched->isShowing())
        update();
}

void EditorModel::followStateTree()
{
    // A state or preset load replaces the parameter state's tree: the listener moves to the new one.
    const juce::ScopedLock sl (processor.getModelLock());
    if (stateTree == processor.getParameterState().state)
        return;
    stateTree.removeListener (this);
    stateTree = processor.getParameterState().state;
    stateTree.addListener (this);
    pending.fetch_or (stateChanged);
}

void EditorModel::timerCallback()
{
    const bool showing = watched == nullptr || watched->isShowing();
    if (! showing)
    {
        // Hidden, minimised or closed but kept: nothing to show, so nothing to read. A slow tick
        // notices the window coming back.
        if (wasShowing)
        {
            wasShowing = false;
            startTimer (hiddenTickMs);
        }
        return;
    }
    if (! wasShowing)
    {
        wasShowing = true;
        startTimer (tickMs);
        pending.fetch_or (everything);
    }

    takeProcessorChanges();
    if (pending.load() != 0 || liveShapes)
        update();
}

void EditorModel::takeProcessorChanges()
{
    followStateTree();
    unsigned changes = 0;
    const auto counted = processor.getEditorChangeCount();
    if (counted != lastProcessorChanges)
    {
        lastProcessorChanges = counted;
        changes |= processorMoved;
    }
    if (analyserHeardSignal (processor, lastAnalyserPos))
        changes |= analyserMoved;
    if (const auto latency = processor.getLatencyReport(); ! (latency == lastLatency))
    {
        lastLatency = latency;
        changes |= processorMoved;
    }
    if (changes != 0)
        pending.fetch_or (changes);
}

void EditorModel::update (bool force)
{
    takeProcessorChanges();
    unsigned changes = pending.exchange (0) | (force ? (unsigned) everything : 0u);

    processor.getBandSnapshots (fresh);
    bool live = false;
    for (size_t b = 0; b < (size_t) numBands; ++b)
    {
        live = live || isLiveShape (fresh[b]);
        if (! sameShownBand (fresh[b], bands[b]))
        {
            bands[b] = fresh[b];
            changes |= bandsChanged;
        }
    }
    liveShapes = live;
    if (changes == 0)
        return;
    listeners.call ([changes] (Listener& l) { l.editorModelChanged (changes); });
}
} // namespace vesk
