#include "GuiTestSupport.h"
#include "OpenEditorFixture.h"

#include <gtest/gtest.h>

namespace vesk
{
using test::OpenEditor;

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
} // namespace vesk
