// A host's threads meeting the message thread's undo, editor and timer: an export rendering while
// the user edits, undoes, redoes and loads presets; state restored on a worker while the editor's
// model comes and goes and the user undoes and redoes. ThreadSanitizer judges the sharing; the
// tests check what must hold when the storm is over.
#include "editor/EditorModel.h"
#include "processor/PluginState.h"
#include "support/EngineScene.h"
#include "support/TimelinePlayHead.h"

#include <atomic>
#include <thread>

namespace vesk
{
namespace
{
using test::ProcessorHarness;

constexpr double rate = 48000.0;
constexpr int block = 512;

int roundsFromEnvironment (const char* name, int fallback)
{
    return juce::SystemStats::getEnvironmentVariable (name, juce::String (fallback)).getIntValue();
}

/** A preset's text: bands on several engines, assignments and a serial order; `variant` makes
    two of them differ. */
std::string presetText (int variant)
{
    ProcessorHarness h;
    juce::Random r (40 + variant);
    test::putBandsOnEveryEngine (h, r);
    h->setSerialOrder (variant == 0 ? "4,3,2,1,0" : "7,1,5");
    h->addAssignment (variant, bandParamId (2, "gain"), 0.4f);
    h->addAssignment (9, "mix", -0.3f);
    return h->getParameterState().copyState().toXmlString().toStdString();
}

/** The assignments as text, to compare two models. */
std::vector<std::string> describe (const std::vector<ModAssignment>& list)
{
    std::vector<std::string> out;
    for (const auto& a : list)
        out.push_back (
            (juce::String (a.source) + ">" + a.target + "@" + juce::String (a.depth) + "/" + juce::String (a.auxSource))
                .toStdString());
    return out;
}

/** What the model holds agrees with the tree it is kept in: a processor restored from the saved
    state holds the same assignments and serial order. */
void expectModelMatchesTree (VeskEQProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    ProcessorHarness restored;
    restored->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (describe (p.getAssignments()), describe (restored->getAssignments()));
    EXPECT_EQ (p.getSerialOrder(), restored->getSerialOrder());
}

/** The targets the editor offers: the model takes in any text, but a state block keeps only these. */
std::vector<juce::String> offeredTargets()
{
    auto targets = test::modulationTargetIds();
    targets.erase (std::remove_if (targets.begin(), targets.end(), [] (const juce::String& t) { return ! isModTarget (t); }),
                   targets.end());
    return targets;
}

/** One of the edits a user makes with the editor open, each of which enters the undo history or
    reads it. */
void editLikeAUser (VeskEQProcessor& p, juce::Random& r, const std::vector<juce::String>& targets)
{
    switch (r.nextInt (8))
    {
        case 0:
        {
            juce::StringArray order;
            for (int i = 0; i < 6; ++i)
                order.add (juce::String (r.nextInt (numBands)));
            p.setSerialOrder (order.joinIntoString (","));
            break;
        }
        case 1: p.addAssignment (r.nextInt (numModSources), targets[(size_t) r.nextInt ((int) targets.size())], 0.3f); break;
        case 2: p.removeAssignment (r.nextInt (4)); break;
        case 3: p.setAssignmentTarget (r.nextInt (4), targets[(size_t) r.nextInt ((int) targets.size())]); break;
        case 4: p.undo(); break;
        case 5: p.redo(); break;
        case 6: p.beginUndoTransaction(); break;
        default:
            // The header's buttons follow the history.
            (void) p.canUndo();
            (void) p.canRedo();
            break;
    }
}
} // namespace

// The host renders an export on its own thread; meanwhile the message thread's timer fires, and
// the user edits the serial order and the assignments, undoes and redoes them and loads presets.
TEST (HostThreads, ExportWhileTheUserEditsUndoesRedoesAndLoadsPresets)
{
    const std::string presets[] = { presetText (0), presetText (1) };
    ProcessorHarness h;
    juce::Random setUp (3);
    test::putBandsOnEveryEngine (h, setUp);
    h->addAssignment (0, bandParamId (1, "gain"), 0.3f);
    h->setNonRealtime (true);
    h->prepareToPlay (rate, block);
    test::TimelinePlayHead transport;
    transport.playing = true;
    h->setPlayHead (&transport);

    const int exportBlocks = roundsFromEnvironment ("VESK_STRESS_BLOCKS", 1500);
    std::atomic<bool> finished { false };
    std::atomic<int> rendered { 0 }, badSamples { 0 };
    std::thread renderer (
        [&]
        {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        juce::Random r (1);
        for (int k = 0; k < exportBlocks; ++k)
        {
            test::fillNoise (buffer, block, r, 0.3f);
            transport.samplePosition = (juce::int64) k * block;
            h->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < block; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        badSamples.fetch_add (1);
            rendered.fetch_add (1);
        }
        finished.store (true);
    });

    juce::Random r (2);
    const auto targets = offeredTargets();
    int edits = 0, loads = 0;
    while (! finished.load())
    {
        h->timerCallback();
        for (int i = 0; i < 4; ++i, ++edits)
            editLikeAUser (*h, r, targets);
        if (r.nextInt (16) == 0)
        {
            const auto& text = presets[(size_t) r.nextInt (2)];
            EXPECT_TRUE (loadPresetState (*h, text.data(), text.size()));
            ++loads;
        }
        std::this_thread::yield();
    }
    renderer.join();
    h->setPlayHead (nullptr);

    EXPECT_EQ (badSamples.load(), 0);
    EXPECT_EQ (rendered.load(), exportBlocks);
    EXPECT_GT (loads, 0) << "of " << edits << " edits";
    expectModelMatchesTree (*h);
}

// A host restores state on a worker thread every few milliseconds (and saves it now and then),
// while on the message thread an editor opens and closes, its model following the processor, and
// the user edits, undoes and redoes.
TEST (HostThreads, RestoresOnAWorkerWhileTheEditorComesAndGoesAndTheUserUndoes)
{
    juce::MemoryBlock states[2];
    for (int i = 0; i < 2; ++i)
    {
        ProcessorHarness source;
        const auto text = presetText (i);
        ASSERT_TRUE (loadPresetState (*source, text.data(), text.size()));
        source->getStateInformation (states[i]);
    }

    ProcessorHarness h;
    h->prepareToPlay (rate, block);
    const int restoresWanted = roundsFromEnvironment ("VESK_STRESS_RESTORES", 400);
    std::atomic<bool> stop { false };
    std::atomic<int> restores { 0 };
    std::thread worker (
        [&]
        {
        for (int k = 0; ! stop.load(); ++k)
        {
            const auto& state = states[k % 2];
            h->setStateInformation (state.getData(), (int) state.getSize());
            if (k % 3 == 0)
            {
                juce::MemoryBlock saved;
                h->getStateInformation (saved);
            }
            restores.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        // The last word: a whole state.
        h->setStateInformation (states[0].getData(), (int) states[0].getSize());
    });

    struct Counting : EditorModel::Listener
    {
        int calls = 0;
        void editorModelChanged (unsigned) override { ++calls; }
    } listener;

    juce::Random r (5);
    const auto targets = offeredTargets();
    int opened = 0;
    // Until the worker has restored enough times to mean something: a loaded machine slows the
    // threads, not the clock.
    const auto deadline = juce::Time::getMillisecondCounter() + 300000;
    while (restores.load() < restoresWanted && juce::Time::getMillisecondCounter() < deadline)
    {
        auto model = std::make_unique<EditorModel> (*h);
        model->addListener (&listener);
        ++opened;
        for (int i = 0; i < 8; ++i)
        {
            editLikeAUser (*h, r, targets);
            h->timerCallback();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        model->update (true);
        model->removeListener (&listener);
        model.reset();
    }
    stop.store (true);
    worker.join();

    EXPECT_GE (restores.load(), restoresWanted) << "the worker was starved";
    EXPECT_GT (listener.calls, 0) << "the models followed the processor";

    // The last restore stands whole, and the model agrees with the tree.
    ProcessorHarness reference;
    reference->setStateInformation (states[0].getData(), (int) states[0].getSize());
    EXPECT_EQ (describe (h->getAssignments()), describe (reference->getAssignments()));
    EXPECT_EQ (h->getSerialOrder(), reference->getSerialOrder());
    EXPECT_EQ (test::allPlainValues (*h), test::allPlainValues (*reference));
    expectModelMatchesTree (*h);
    std::cout << "editor models opened: " << opened << ", restores: " << restores.load() << "\n";
}
} // namespace vesk
