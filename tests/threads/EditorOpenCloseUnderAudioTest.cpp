// The editor opened and closed in a real window hundreds of times while audio plays, as a user
// flicking a host's plug-in window would, sometimes with a panel, prompt or menu still open, and
// closed right after a resize while other threads keep the machine busy.
#include "gui/EditorOpenCloseSupport.h"
#include "gui/RealTimeAudio.h"

#include "editor/WindowSizing.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>
#include <vector>

namespace vesk
{
namespace
{
using test::contentOf;
using test::LeftBehind;
using test::openActions;
using test::openInWindow;
using test::pumpFor;

int cyclesToRun()
{
    if (const char* text = std::getenv ("VESK_OPEN_CLOSE_CYCLES"))
        return juce::jmax (1, juce::String (text).getIntValue());
    return 300;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocators hold freed memory back (AddressSanitizer's quarantine), and
// ThreadSanitizer's shadow grows with every address it first sees: either would read as growth.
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
