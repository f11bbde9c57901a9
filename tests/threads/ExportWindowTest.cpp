// A host exports with the plug-in's window open: the rendering thread runs the control tick
// while the editor's timers read the processor on the message thread and the user edits, and
// the host switches between live playback and the export in between. Nothing may wait on the
// other for good, and the audio stays finite.
#include "gui/EditorTestSupport.h"
#include "gui/GuiTestSupport.h"

#include "editor/VeskEQEditor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vesk
{
TEST (ExportWindow, RendersOfflineWhileTheOpenEditorReadsAndTheUserEdits)
{
    test::EditorHarness h;
    auto& p = *h.processor;
    for (int b = 0; b < 8; ++b)
        h.processor.setBand (b, { { "used", 1.0f },
                                  { "smoothVesk", b < 6 ? 0.0f : 1.0f },
                                  { "freq", 150.0f * (float) (b + 1) },
                                  { "gain", b % 2 == 0 ? 5.0f : -5.0f },
                                  { "time", b < 6 ? 0.0f : 4.0f } });
    p.addAssignment (0, bandParamId (0, "gain"), 0.3f);
    p.addAssignment (1, bandParamId (6, "time"), 0.3f);
    p.setLfoRate (0, 3.0f);
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    p.startTimer (33);

    auto editor = h.open();
    editor->addToDesktop (0);
    editor->setVisible (true);

    std::atomic<bool> finished { false };
    std::atomic<int> badSamples { 0 };
    std::thread host (
        [&]
        {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (4);
        // Three exports, each 5 s of audio, with a stretch of live playback between them.
        for (int stretch = 0; stretch < 5; ++stretch)
        {
            const bool offline = stretch % 2 == 0;
            p.setNonRealtime (offline);
            const int blocks = offline ? 470 : 20;
            for (int k = 0; k < blocks; ++k)
            {
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < 512; ++n)
                        buffer.setSample (c, n, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
                p.processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int n = 0; n < 512; ++n)
                        if (! std::isfinite (buffer.getSample (c, n)))
                            badSamples.fetch_add (1);
                if (! offline)
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
        }
        finished.store (true);
    });

    // The message thread: the editor's and the processor's timers, and a user turning knobs and
    // assigning sources meanwhile.
    juce::Random random (5);
    const bool done = test::pumpUntil (
        [&]
        {
        const int band = random.nextInt (8);
        h.processor.set (bandParamId (band, "gain"), -10.0f + 20.0f * random.nextFloat());
        if (random.nextBool())
            p.addAssignment (2, bandParamId (band, "q"), 0.2f);
        else
            p.removeAssignment (2);
        return finished.load();
        },
        120000);
    if (! done)
        std::abort(); // the rendering thread is stuck: joining it would hang the whole run
    host.join();
    EXPECT_EQ (badSamples.load(), 0);

    p.stopTimer();
    editor.reset();
}
} // namespace vesk
