// The editor opened and closed in a real window hundreds of times while audio plays, as a user
// flicking a host's plug-in window would, sometimes with a panel, prompt or menu still open, and
// closed right after a resize while other threads keep the machine busy.
#include "GuiTestSupport.h"
#include "RealTimeAudio.h"

#include "editor/VeskEQEditor.h"
#include "editor/WindowSizing.h"
#include "processor/VeskEQProcessor.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace vesk
{
namespace
{
/** Something a user may leave open when the host closes the window, and how to tell it is open. */
struct OpenAction
{
    const char* name;
    std::function<void (VeskEQContent&)> open;
    std::function<bool (VeskEQContent&)> isOpen;
};

bool anyMenuOpen (VeskEQContent&)
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
}

/** What a closing editor may find open. Every panel, prompt or menu that can be left open belongs
    here (the preset and settings menus, a combo's popup, the assign menu...): one row, opened
    through the content's own function, with how to see it is open. */
const std::vector<OpenAction>& openActions()
{
    static const std::vector<OpenAction> actions {
        { "matrix panel", [] (VeskEQContent& c) { c.showMatrixPanel(); },
          [] (VeskEQContent& c) { return c.getMatrixPanel().isVisible(); } },
        { "name prompt", [] (VeskEQContent& c) { c.showNamePrompt(); },
          [] (VeskEQContent& c) { return c.getNamePrompt().isVisible(); } },
        { "curve editor", [] (VeskEQContent& c) { c.openCurveEditor (0); },
          [] (VeskEQContent& c) { return c.getCurveEditor().isVisible(); } },
        { "save menu", [] (VeskEQContent& c) { c.showSaveMenu(); }, anyMenuOpen },
        { "preset menu", [] (VeskEQContent& c) { c.showPresetMenu(); }, anyMenuOpen },
        { "settings menu", [] (VeskEQContent& c) { c.showSettingsMenu(); }, anyMenuOpen },
        { "help menu", [] (VeskEQContent& c) { c.showHelpMenu(); }, anyMenuOpen },
        { "assign menu on the output gain", [] (VeskEQContent& c) { c.getAssigner().openAssignMenuFor ("outGain"); },
          anyMenuOpen },
        { "display range menu", [] (VeskEQContent& c) { c.getDisplay().showDisplayRangeMenu(); }, anyMenuOpen },
    };
    return actions;
}

int cyclesToRun()
{
    if (const char* text = std::getenv ("VESK_OPEN_CLOSE_CYCLES"))
        return juce::jmax (1, juce::String (text).getIntValue());
    return 300;
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's quarantine holds freed memory back, which would read as growth.
constexpr bool residentMemoryComparable = false;
#else
constexpr bool residentMemoryComparable = true;
#endif

double residentMegabytes()
{
    // Freed memory glibc still holds would read as growth.
    malloc_trim (0);
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

void pumpFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}

/** The analyser position now and after each of the next few blocks. A block may be under way when
    one is read, so each step waits for two blocks to finish: one whole block falls between reads. */
std::vector<int> analyserPositionsOverBlocks (const VeskEQProcessor& p, const test::RealTimeAudio& audio, int blocks)
{
    std::vector<int> positions { p.audioEngine().getAnalyserWritePos() };
    for (int i = 0; i < blocks; ++i)
    {
        const auto target = audio.blocksPlayed() + 1;
        test::pumpUntil ([&] { return audio.blocksPlayed() > target; }, 1000);
        positions.push_back (p.audioEngine().getAnalyserWritePos());
    }
    return positions;
}

bool allEqual (const std::vector<int>& values)
{
    return std::adjacent_find (values.begin(), values.end(), std::not_equal_to<>()) == values.end();
}

/** The editor as a host opens it: from the processor, in a window of its own. */
std::unique_ptr<juce::AudioProcessorEditor> openInWindow (VeskEQProcessor& processor)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    return editor;
}

VeskEQContent& contentOf (juce::AudioProcessorEditor& editor)
{
    return *dynamic_cast<VeskEQEditor&> (editor).getContent();
}

/** Windows on the desktop and modal components, as they were before any editor opened. */
struct LeftBehind
{
    int desktop = juce::Desktop::getInstance().getNumComponents();
    int topLevel = juce::TopLevelWindow::getNumTopLevelWindows();

    /** Waits a moment for closing windows to go; true when all went. */
    bool nothingLeft() const
    {
        return test::pumpUntil (
            [this]
            {
            return juce::Desktop::getInstance().getNumComponents() == desktop
                   && juce::TopLevelWindow::getNumTopLevelWindows() == topLevel
                   && juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0;
            },
            1000);
    }

    juce::String describe() const
    {
        return juce::String (juce::Desktop::getInstance().getNumComponents() - desktop) + " windows and "
               + juce::String (juce::ModalComponentManager::getInstance()->getNumModalComponents()) + " modal components left";
    }
};

/** Threads that keep cores busy while they live, as other programs on a loaded machine would. */
class BusyThreads
{
public:
    explicit BusyThreads (int count)
    {
        for (int i = 0; i < count; ++i)
            threads.emplace_back (
                [this]
                {
                volatile double sink = 1.0;
                while (running.load (std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        sink = sink * 1.0000001 + 1.0e-9;
            });
    }

    ~BusyThreads()
    {
        running.store (false);
        for (auto& t : threads)
            t.join();
    }

private:
    std::atomic<bool> running { true };
    std::vector<std::thread> threads;
};

TEST (EditorOpenCloseStress, ClosesRightAfterAResizeWhileAudioRunsUnderLoad)
{
    const LeftBehind before;
    VeskEQProcessor processor;
    test::RealTimeAudio audio (processor);
    const BusyThreads load (juce::jmax (2, (int) std::thread::hardware_concurrency() / 2));
    const int cycles = juce::jmax (10, cyclesToRun() / 2);
    juce::Random random (29);
    if (auto* used = processor.getParameterState().getParameter (bandParamId (0, "used")))
        used->setValueNotifyingHost (1.0f);

    for (int cycle = 0; cycle < cycles && ! ::testing::Test::HasFailure(); ++cycle)
    {
        // Mostly the largest width; sometimes one between the steps, whose snap the editor posts
        // and which the close then overtakes.
        int width = window::maxWidth;
        if (cycle % 3 == 1)
            width = window::snapWidths[(size_t) random.nextInt ((int) window::snapWidths.size())];
        else if (cycle % 3 == 2)
            width = window::minWidth + random.nextInt (window::maxWidth - window::minWidth);
        {
            auto editor = openInWindow (processor);
            pumpFor (random.nextInt (60));
            // With a band selected the strip and panel follow the resize too.
            if (cycle % 2 == 0)
                contentOf (*editor).selectBand (0);
            editor->setSize (width, window::heightForWidth (width));
            // Closed at once, or after the first few messages the resize posted.
            if (cycle % 4 == 3)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        EXPECT_FALSE (processor.isEditorOpen()) << "cycle " << cycle;
        EXPECT_TRUE (before.nothingLeft()) << before.describe() << " after cycle " << cycle << ", width " << width;
    }
    EXPECT_GT (audio.blocksPlayed(), 0u);
}

TEST (EditorOpenCloseStress, WhateverIsLeftOpenGoesWithTheEditor)
{
    const LeftBehind before;
    VeskEQProcessor processor;
    for (const auto& action : openActions())
    {
        {
            auto editor = openInWindow (processor);
            pumpFor (50);
            action.open (contentOf (*editor));
            ASSERT_TRUE (action.isOpen (contentOf (*editor))) << action.name;
            pumpFor (50);
        }
        EXPECT_TRUE (before.nothingLeft()) << before.describe() << " after closing with the " << action.name << " open";
    }
}

TEST (EditorOpenCloseStress, OpensAndClosesWhileAudioRunsAndLeavesNothingBehind)
{
    const LeftBehind before;

    VeskEQProcessor processor;
    test::RealTimeAudio audio (processor);
    const auto& actions = openActions();
    const int cycles = cyclesToRun();
    juce::Random random (22);
    double residentAt30 = 0.0;
    std::vector<int> timesOpened (actions.size(), 0);

    for (int cycle = 0; cycle < cycles && ! ::testing::Test::HasFailure(); ++cycle)
    {
        const int openMs = 100 + random.nextInt (201);
        // Two cycles of three leave something open, each thing in turn.
        const int actionIndex = cycle % 3 == 0 ? -1 : (cycle - cycle / 3 - 1) % (int) actions.size();
        {
            auto editor = openInWindow (processor);
            EXPECT_TRUE (processor.isEditorOpen()) << "cycle " << cycle;
            auto& content = contentOf (*editor);
            pumpFor (openMs / 2);
            if (actionIndex >= 0)
            {
                const auto& action = actions[(size_t) actionIndex];
                action.open (content);
                EXPECT_TRUE (action.isOpen (content)) << action.name << ", cycle " << cycle;
                ++timesOpened[(size_t) actionIndex];
            }
            pumpFor (openMs - openMs / 2);

            // The audio thread feeds the spectrum while the editor is open.
            const auto open = analyserPositionsOverBlocks (processor, audio, 1);
            EXPECT_NE (open.front(), open.back()) << "cycle " << cycle;
        }

        EXPECT_FALSE (processor.isEditorOpen()) << "cycle " << cycle;
        const auto closed = analyserPositionsOverBlocks (processor, audio, 3);
        EXPECT_TRUE (allEqual (closed)) << "the analyser still moves after closing, cycle " << cycle;
        EXPECT_TRUE (before.nothingLeft()) << before.describe() << " after cycle " << cycle
                                           << (actionIndex >= 0
                                                   ? juce::String (", closed with the ") + actions[(size_t) actionIndex].name
                                                   : juce::String());

        if (cycle + 1 == 30)
            residentAt30 = residentMegabytes();
    }

    for (size_t i = 0; i < actions.size(); ++i)
        EXPECT_GT (timesOpened[i], 0) << actions[i].name;
    EXPECT_GT (audio.blocksPlayed(), 0u);

    if (residentMemoryComparable && cycles >= 100)
    {
        const double residentAtEnd = residentMegabytes();
        EXPECT_LT (residentAtEnd - residentAt30, 4.0)
            << "resident " << residentAt30 << " MB after 30 cycles, " << residentAtEnd << " MB after " << cycles;
        std::cout << "resident memory: " << residentAt30 << " MB after 30 cycles, " << residentAtEnd << " MB after " << cycles
                  << "\n";
    }
}
} // namespace
} // namespace vesk
