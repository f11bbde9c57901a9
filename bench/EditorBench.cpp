// What the editor costs the message thread, in JUCE's software renderer as a host's process runs it.
//   BM_EditorPaint     one full paint of the editor at a width, default or busy scene
//   BM_EqDisplayFrame  one frame of the EQ display alone at a width (what its 16 ms repaint draws)
//   BM_EditorTimerTick one tick of each of the editor's timers, busy scene at 1080
//   BM_ControlTick     one control tick of the processor alone, busy scene (no editor)
//   BM_DragOverlayFrame one frame of a source dragged towards a knob: handler and overlay paint
//   BM_OpenEditorCpu   CPU shares over 10 s with audio running in real time and the message loop
//                      asleep between events as a host's is (loop 0; loop 1 polls every ms): no editor, or the
//                      editor in a real window (idle, noise, busy, or busy and hidden), with the
//                      frames and pixels the window pushed to the X server; needs an X display (Xvfb)
// The busy scene: 20 bands used, 12 modulation assignments, the analyser filled from noise.
#include "../tests/gui/RealTimeAudio.h"
#include "BenchScenes.h"
#include "ScreenDamage.h"
#include "editor/VeskEQEditor.h"
#include "editor/WindowSizing.h"
#include "processor/VeskEQProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace juce
{
// JUCE's own message loop step (defined by its Linux back end, not declared in a header): waits in
// poll() until an event or a timer is due, then dispatches it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace vesk;

void fillBusyScene (VeskEQProcessor& p)
{
    const int shapes[] = { BandShape::bell,   BandShape::lowShelf, BandShape::highShelf, BandShape::notch,
                           BandShape::lowCut, BandShape::highCut,  BandShape::tilt,      BandShape::flatBell };
    for (int b = 0; b < numBands; ++b)
        bench::useBand (p, b, shapes[b % 8], VeskMode::time, bench::spreadFreq (b, numBands), b % 2 == 0 ? 6.0f : -4.0f,
                        (float) (b % 5) - 2.0f);

    // Every source once, on band gains and the output gain.
    for (int a = 0; a < 12; ++a)
        p.addAssignment (a % numModSources, a < 11 ? bandParamId (a, "gain") : juce::String ("outGain"), 0.5f);
}

/** Plays a second of noise with the editor open, so the analyser holds a spectrum to draw. */
void fillAnalyser (VeskEQProcessor& p)
{
    p.setPlayConfigDetails (2, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (7);
    for (int block = 0; block < 94; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
        p.processBlock (buffer, midi);
    }
}

/** A processor with its timer stopped and an editor at a width, not on screen, settled. */
struct EditorScene
{
    EditorScene (int width, bool busy)
    {
        processor.stopTimer();
        editor = std::make_unique<VeskEQEditor> (processor);
        if (busy)
        {
            fillBusyScene (processor);
            fillAnalyser (processor);
        }
        editor->setSize (width, window::heightForWidth (width));
        for (int i = 0; i < 3; ++i)
        {
            processor.timerCallback();
            editor->getContent()->timerCallback();
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    VeskEQProcessor processor;
    std::unique_ptr<VeskEQEditor> editor;
};

void BM_EditorPaint (benchmark::State& state)
{
    EditorScene scene ((int) state.range (0), state.range (1) != 0);
    auto& editor = *scene.editor;
    juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, true);
    }
    benchmark::DoNotOptimize (image.getPixelAt (editor.getWidth() / 2, editor.getHeight() / 2));
}
BENCHMARK (BM_EditorPaint)
    ->ArgNames ({ "width", "busy" })
    ->Args ({ 1080, 0 })
    ->Args ({ 1080, 1 })
    ->Args ({ 2160, 0 })
    ->Args ({ 2160, 1 })
    ->Unit (benchmark::kMillisecond);

void BM_EqDisplayFrame (benchmark::State& state)
{
    const int width = (int) state.range (0);
    EditorScene scene (width, state.range (1) != 0);
    auto& display = scene.editor->getContent()->getDisplay();
    const float scale = (float) width / (float) VeskEQContent::designWidth;
    const auto area = display.getLocalBounds().toFloat() * scale;
    juce::Image image (juce::Image::RGB, juce::jmax (1, (int) area.getWidth()), juce::jmax (1, (int) area.getHeight()), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        display.paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_EqDisplayFrame)
    ->ArgNames ({ "width", "busy" })
    ->Args ({ 1080, 1 })
    ->Args ({ 2160, 0 })
    ->Args ({ 2160, 1 })
    ->Unit (benchmark::kMillisecond);

enum class EditorTimer
{
    display,
    content,
    modulationSection,
    masterSection,
    serialPanel
};

void BM_EditorTimerTick (benchmark::State& state, EditorTimer timer)
{
    EditorScene scene (1080, true);
    auto& content = *scene.editor->getContent();
    juce::Random random (7);
    int frame = 0;
    for (auto _ : state)
    {
        switch (timer)
        {
            case EditorTimer::display:
                // Audio plays: the analyser has moved on since the last tick, as it does every 16 ms.
                state.PauseTiming();
                bench::feedAnalyser (scene.processor, random, frame++);
                state.ResumeTiming();
                content.getDisplay().timerCallback();
                break;
            case EditorTimer::content: content.timerCallback(); break;
            case EditorTimer::modulationSection: content.getModulationSection().timerCallback(); break;
            case EditorTimer::masterSection: content.getMasterSection().timerCallback(); break;
            case EditorTimer::serialPanel: content.getSerialPanel().followChanges(); break;
        }
    }
}
BENCHMARK_CAPTURE (BM_EditorTimerTick, display, EditorTimer::display)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_EditorTimerTick, content, EditorTimer::content)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_EditorTimerTick, modulationSection, EditorTimer::modulationSection)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_EditorTimerTick, masterSection, EditorTimer::masterSection)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (BM_EditorTimerTick, serialPanel, EditorTimer::serialPanel)->Unit (benchmark::kMicrosecond);

/** One control tick of the processor alone (no editor), busy scene, after 33 ms of audio: what the
    message thread pays 30 times a second whether or not an editor is open. */
void BM_ControlTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    VeskEQProcessor processor;
    fillBusyScene (processor);
    fillAnalyser (processor);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (3);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int block = 0; block < 3; ++block)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (c, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
            processor.processBlock (buffer, midi);
        }
        state.ResumeTiming();
        processor.timerCallback();
    }
}
BENCHMARK (BM_ControlTick)->Unit (benchmark::kMicrosecond);

/** One frame of a modulation source dragged over the editor towards the output gain knob: the drag
    handler (targets, hover, the areas to repaint) and the paint of the overlay that outlines every
    accepting knob and draws the line, busy scene. */
void BM_DragOverlayFrame (benchmark::State& state)
{
    const int width = (int) state.range (0);
    EditorScene scene (width, true);
    auto& content = *scene.editor->getContent();
    content.getAssigner().pinDragSource (-1, &content.getMacroStrip().getChip (0));
    const float scale = (float) width / (float) VeskEQContent::designWidth;
    juce::Image image (juce::Image::ARGB, width, window::heightForWidth (width), true);
    const auto from = content.getMacroStrip().getChip (0).getBounds().getCentre();
    const auto to = content.getMasterSection().getBounds().getCentre();
    int step = 0;
    for (auto _ : state)
    {
        const auto at = from + (to - from) * (step++ % 32) / 31;
        content.getAssigner().dragSourceToTarget (content.localPointToGlobal (at), false);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        content.getAssigner().getDragOverlay().paintEntireComponent (g, false);
    }
    content.getAssigner().dragSourceToTarget (content.localPointToGlobal (to), true);
}
BENCHMARK (BM_DragOverlayFrame)->ArgName ("width")->Arg (1080)->Arg (2160)->Unit (benchmark::kMicrosecond);

double processCpuSeconds() noexcept
{
    timespec ts {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

/** What plays and what is open while the CPU is measured. */
enum class OpenScene
{
    idle, // default scene, silence: nothing on screen moves
    noise, // default scene, noise playing: the spectrum moves
    busy, // the busy scene with noise playing
    hidden, // the busy scene with the window hidden (unmapped, as a minimised or closed-but-kept window is)
    closed, // the busy scene with no editor at all
    closedIdle // the idle scene with no editor: what the processor alone costs the message thread there
};

/** Runs the message loop for a while as a host's or the standalone program's does: asleep in poll()
    until something is due. (runDispatchLoopUntil polls every millisecond instead, which alone costs
    the thread a few per cent and would be counted against the editor.) The processor's timer keeps
    an event due at least every 33 ms, so the loop ends on time. */
void runMessageLoopAsAHostDoes (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

double threadCpuSeconds() noexcept
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}

void BM_OpenEditorCpu (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("needs an X display (run under xvfb-run)");
        return;
    }
    constexpr int measuredMs = 10000;
    const int width = (int) state.range (0);
    const auto scene = (OpenScene) state.range (1);
    juce::ScopedJuceInitialiser_GUI juce;
    VeskEQProcessor processor;
    if (scene == OpenScene::busy || scene == OpenScene::hidden || scene == OpenScene::closed)
        fillBusyScene (processor);
    const bool silent = scene == OpenScene::idle || scene == OpenScene::closedIdle;
    test::RealTimeAudio audio (processor, silent ? 0.0f : 0.25f);
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<bench::ScreenDamage> damage;
    if (scene != OpenScene::closed && scene != OpenScene::closedIdle)
    {
        editor.reset (processor.createEditorIfNeeded());
        editor->setSize (width, window::heightForWidth (width));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setVisible (true);
        damage = std::make_unique<bench::ScreenDamage> (
            (unsigned long) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle());
    }
    // The window's first paints and the processor's first designs are not the steady state.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    if (scene == OpenScene::hidden)
    {
        editor->setVisible (false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    }

    // loop 1: JUCE's runDispatchLoopUntil, which wakes every millisecond (how this was measured first).
    const bool pollingLoop = state.range (2) == 1;
    double processCpu = 0.0, audioCpu = 0.0, messageCpu = 0.0, seconds = measuredMs / 1000.0;
    for (auto _ : state)
    {
        if (damage != nullptr)
            damage->reset();
        const double process0 = processCpuSeconds(), audio0 = audio.cpuSeconds(), message0 = threadCpuSeconds();
        const double wall0 = juce::Time::getMillisecondCounterHiRes();
        if (pollingLoop)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (measuredMs);
        else
            runMessageLoopAsAHostDoes (measuredMs);
        seconds = (juce::Time::getMillisecondCounterHiRes() - wall0) / 1000.0;
        processCpu = processCpuSeconds() - process0;
        audioCpu = audio.cpuSeconds() - audio0;
        messageCpu = threadCpuSeconds() - message0;
    }
    state.counters["process_pct"] = 100.0 * processCpu / seconds;
    state.counters["audio_thread_pct"] = 100.0 * audioCpu / seconds;
    state.counters["message_thread_pct"] = 100.0 * messageCpu / seconds;
    state.counters["other_threads_pct"] = 100.0 * (processCpu - audioCpu - messageCpu) / seconds;
    if (damage != nullptr && damage->isWorking())
    {
        state.counters["frames_per_s"] = (double) damage->framesSeen() / seconds;
        state.counters["Mpixels_per_s"] = 1.0e-6 * (double) damage->pixelsSeen() / seconds;
    }
    damage.reset();
    editor.reset();
}
BENCHMARK (BM_OpenEditorCpu)
    ->ArgNames ({ "width", "scene", "loop" })
    ->ArgsProduct ({ { 1080, 2160 },
                     { (int) OpenScene::idle, (int) OpenScene::noise, (int) OpenScene::busy, (int) OpenScene::hidden },
                     { 0 } })
    ->Args ({ 945, (int) OpenScene::busy, 0 })
    ->Args ({ 0, (int) OpenScene::closed, 0 })
    ->Args ({ 0, (int) OpenScene::closedIdle, 0 })
    ->Args ({ 1080, (int) OpenScene::idle, 1 })
    ->Args ({ 0, (int) OpenScene::closedIdle, 1 })
    ->Iterations (1)
    ->UseRealTime()
    ->Unit (benchmark::kSecond);
} // namespace
