// The message thread's timer fires just as a host starts an export: it finds the control lock
// taken (the host prepares, or renders the first block) and waits. When it gets the lock the
// export has begun, and it must leave the ticks to the rendering thread: an export it ticked
// into would differ from one it did not.
#include "support/EngineScene.h"
#include "support/TimelinePlayHead.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace vesk
{
namespace
{
using test::ProcessorHarness;

constexpr double rate = 48000.0;
constexpr int block = 512;

/** Whether a thread of this process sleeps in a futex wait (a lock it cannot have). */
bool isWaitingOnALock (pid_t thread)
{
    std::ifstream syscallFile ("/proc/self/task/" + std::to_string (thread) + "/syscall");
    long number = -1;
    syscallFile >> number;
    return number == SYS_futex;
}

/** A session whose every tick changes what is heard: LFO 1 on band 1's gain (on the FIR engine,
    redesigned as the LFO moves it) and band 2 a Bell moved in time. */
void setUpSession (ProcessorHarness& h)
{
    h.setBand (0, { { "used", 1.0f }, { "smoothVesk", 0.0f }, { "freq", 1000.0f } });
    h.setBand (1, { { "used", 1.0f }, { "freq", 300.0f }, { "gain", -4.0f }, { "time", 3.0f } });
    h->addAssignment (0, bandParamId (0, "gain"), 0.2f);
    h->addAssignment (1, bandParamId (1, "gain"), 0.2f);
    h->setLfoRate (0, 3.0f);
    h->setLfoRate (1, 5.0f);
}

/** Renders 1.5 s offline; with timerInTheWay, the message thread's timer fires while the host
    holds the control lock as its export starts, and gets it after the first block. */
std::vector<float> exportSession (bool timerInTheWay)
{
    ProcessorHarness h;
    setUpSession (h);
    h->prepareToPlay (rate, block);
    h.tick(); // a live tick before the export, as a timer running all along would have made
    test::TimelinePlayHead transport;
    transport.playing = true;
    h->setPlayHead (&transport);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    juce::Random r (9);
    const auto render = [&]
    {
        test::fillNoise (buffer, block, r, 0.25f);
        h->processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            out.push_back (buffer.getSample (0, i));
        transport.samplePosition += block;
    };

    if (timerInTheWay)
    {
        // The host's thread (this one) holds the lock as its prepare does; the timer fires on the
        // message thread and waits for it.
        std::unique_lock hostHolds (h->bandControl().getLock());
        std::atomic<pid_t> timerThread { 0 };
        std::thread messageThread (
            [&]
            {
            timerThread.store ((pid_t) syscall (SYS_gettid));
            h->timerCallback();
        });
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while ((timerThread.load() == 0 || ! isWaitingOnALock (timerThread.load()))
               && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        EXPECT_TRUE (isWaitingOnALock (timerThread.load())) << "the timer never waited for the lock";

        // The export starts: offline from here, and the first block renders before the lock is
        // given up (the lock is the host's own, so it may take it again).
        h->setNonRealtime (true);
        render();
        hostHolds.unlock();
        messageThread.join();
    }
    else
    {
        h->setNonRealtime (true);
        render();
    }
    while ((int) out.size() < (int) (1.5 * rate))
        render();
    h->setPlayHead (nullptr);
    return out;
}
} // namespace

TEST (ExportStart, ATimerThatWaitedForTheLockLeavesTheExportAlone)
{
    const auto undisturbed = exportSession (false);
    const auto disturbed = exportSession (true);
    ASSERT_EQ (undisturbed.size(), disturbed.size());
    size_t firstDifference = undisturbed.size();
    for (size_t i = 0; i < undisturbed.size() && firstDifference == undisturbed.size(); ++i)
        if (std::memcmp (&undisturbed[i], &disturbed[i], sizeof (float)) != 0)
            firstDifference = i;
    EXPECT_EQ (firstDifference, undisturbed.size()) << "the exports differ from sample " << firstDifference;
}
} // namespace vesk
