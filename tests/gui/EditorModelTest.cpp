#include "EditorTestSupport.h"
#include "GuiTestSupport.h"

#include "editor/VeskEQEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace vesk
{
namespace
{
/** Counts what the editor model tells its listeners. */
struct ModelListener : EditorModel::Listener
{
    void editorModelChanged (unsigned) override { ++calls; }
    int calls = 0;
};

/** An editor in a real window, its processor's timer stopped and audio prepared. */
struct OpenEditor
{
    OpenEditor()
    {
        h.processor->prepareToPlay (48000.0, 512);
        h.processor->setEditorOpen (true);
        editor = h.open();
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setVisible (true);
        editor->getModel().addListener (&listener);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }

    ~OpenEditor()
    {
        editor->getModel().removeListener (&listener);
        editor->removeFromDesktop();
    }

    EqDisplay& display() { return editor->getContent()->getDisplay(); }

    /** A band made used with a gain from a thread of its own, as a host automating from its audio
        thread would. */
    void setBandFromAnotherThread (int band, float gain)
    {
        std::thread (
            [this, band, gain]
            {
            h.processor.set (bandParamId (band, "used"), 1.0f);
            h.processor.set (bandParamId (band, "gain"), gain);
        }).join();
    }

    test::EditorHarness h;
    std::unique_ptr<VeskEQEditor> editor;
    ModelListener listener;
};
} // namespace

TEST (EditorModel, AParameterSetOffTheMessageThreadShowsWithoutAnyPolling)
{
    OpenEditor e;
    e.setBandFromAnotherThread (4, 7.5f);
    EXPECT_TRUE (
        test::pumpUntil ([&] { return e.display().getBands()[4].used && e.display().getBands()[4].gain == 7.5f; }, 5000));
    EXPECT_GT (e.listener.calls, 0);
}

TEST (EditorModel, NothingMovingPaintsNothingAndSilenceKeepsItSo)
{
    OpenEditor e;
    int repaints = 0;
    e.display().setCachedComponentImage (new test::RepaintCounter (&repaints));
    repaints = 0; // the image's own first invalidation
    e.listener.calls = 0;
    // Audio running with nothing in it moves the analyser ring, and nothing else.
    const auto silence = test::sine (440.0, 48000.0, 512, 0.0f);
    for (int i = 0; i < 40; ++i)
    {
        e.h.processor.run (silence, 512);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    EXPECT_EQ (repaints, 0);
    EXPECT_EQ (e.listener.calls, 0);
    EXPECT_FALSE (e.display().isTimerRunning()) << "a frame timer with nothing to animate";
}

TEST (EditorModel, AHiddenEditorDoesNothingAndCatchesUpWhenShownAgain)
{
    struct Way
    {
        const char* what;
        std::function<void (VeskEQEditor&)> hide, show;
    };
    const Way ways[] = {
        { "hidden", [] (VeskEQEditor& e) { e.setVisible (false); }, [] (VeskEQEditor& e) { e.setVisible (true); } },
        { "its window closed, the editor kept", [] (VeskEQEditor& e) { e.removeFromDesktop(); },
          [] (VeskEQEditor& e)
          {
        e.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        e.setVisible (true);
          } },
    };
    for (const auto& way : ways)
    {
        OpenEditor e;
        int repaints = 0;
        e.display().setCachedComponentImage (new test::RepaintCounter (&repaints));
        way.hide (*e.editor);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        e.listener.calls = 0;
        repaints = 0;

        e.setBandFromAnotherThread (6, -5.0f);
        e.h.processor.set (bandParamId (7, "used"), 1.0f); // and one on the message thread
        const auto sine = test::sine (1000.0, 48000.0, 512, 0.5f);
        for (int i = 0; i < 20; ++i)
        {
            e.h.processor.run (sine, 512);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        EXPECT_EQ (e.listener.calls, 0) << way.what << ": the model read nothing for a window not on screen";
        EXPECT_EQ (repaints, 0) << way.what;
        EXPECT_FALSE (e.display().isTimerRunning()) << way.what;
        EXPECT_FALSE (e.display().getBands()[6].used) << way.what;

        way.show (*e.editor);
        EXPECT_TRUE (test::pumpUntil ([&] { return e.display().getBands()[6].used && e.display().getBands()[7].used; }, 5000))
            << way.what;
        EXPECT_EQ (e.display().getBands()[6].gain, -5.0f) << way.what;
    }
}
} // namespace vesk
