// Parameters set off the message thread, as a host automating from its audio thread would, reach
// an open editor through its model's notifications alone, and one that is hidden catches up when
// shown again.
#include "gui/GuiTestSupport.h"
#include "gui/OpenEditorFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace vesk
{
namespace
{
using test::OpenEditor;

/** A band made used with a gain from a thread of its own, as a host automating from its audio
    thread would. */
void setBandFromAnotherThread (OpenEditor& e, int band, float gain)
{
    std::thread (
        [&e, band, gain]
        {
        e.h.processor.set (bandParamId (band, "used"), 1.0f);
        e.h.processor.set (bandParamId (band, "gain"), gain);
    }).join();
}
} // namespace

TEST (EditorModel, AParameterSetOffTheMessageThreadShowsWithoutAnyPolling)
{
    OpenEditor e;
    setBandFromAnotherThread (e, 4, 7.5f);
    EXPECT_TRUE (
        test::pumpUntil ([&] { return e.display().getBands()[4].used && e.display().getBands()[4].gain == 7.5f; }, 5000));
    EXPECT_GT (e.listener.calls, 0);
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

        setBandFromAnotherThread (e, 6, -5.0f);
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
