// The whole processor on the audio thread, scene by scene, with the control timer ticking between
// blocks as it would every 33 ms (its own cost is the message thread's and is not counted here).
// Each scene plays 10 s of stereo noise at 48 kHz in blocks of 64 and 512 and reports:
//   realtime_x      audio seconds per CPU second spent in processBlock
//   worst_block_pct the slowest single processBlock as a share of its block's real-time budget
//   mean_block_pct  the average block as a share of its budget
//   cost_vs_iir     CPU cost relative to the 16-filter JUCE IIR reference at the same block size
//   cost_vs_iir_clock_each_block
//                   the same with the thread's CPU clock read around every block, as this bench
//                   once measured: reading it is a system call whose cost (~0.25 us a block here)
//                   falls into every block, a sizeable share of a cheap scene at small blocks
// The CPU time is taken once per run of blocks between two ticks; the wall time of every block is
// taken as well (a cheap clock), for the worst block. The reference runs first in the same process,
// with both clocks, so the ratios compare like with like.
#include "BenchScenes.h"
#include "CpuClock.h"
#include "IirReference.h"
#include "processor/VeskEQProcessor.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using namespace vesk;
using bench::setPlain;
using bench::spreadFreq;
using bench::threadCpuSeconds;
using bench::useBand;

constexpr double rate = 48000.0;
constexpr double measuredSeconds = 10.0;
constexpr double warmUpSeconds = 1.0;
constexpr int samplesPerTick = (int) (rate * 0.033);

enum class Scene
{
    iirReference,
    defaultState,
    fir20, // 20 bands on the FIR engine
    fir20Automated, // the same with the host automating one band's time
    smoothBells20, // 20 smooth Bells, +-10 ms, feedback 0.3
    bells16, // 16 Bells as a user adds them: +-3 dB, Q 1, 20 Hz to 16 kHz, all else default
    bells16Fir, // the same 16 Bells on the FIR engine
    mixedModes, // 4 Freq Shift, 4 Shep, 4 FFT at order 11, 4 Transient, 2 Brownian, 2 Runaway Res
    fft14x20 // 20 FFT bands at order 14
};

/** Where the thread's CPU clock is read. */
enum class CpuClock
{
    eachBlock, // around every block: the clock's own cost falls into every block
    eachRun // around each run of blocks between two control ticks
};

void setUpScene (VeskEQProcessor& p, Scene scene)
{
    switch (scene)
    {
        case Scene::iirReference:
        case Scene::defaultState: break;

        case Scene::fir20:
        case Scene::fir20Automated:
        {
            // Every shape the kernel renders, half of the bands moved in time.
            const int shapes[] = { BandShape::bell,      BandShape::flatBell, BandShape::ripple, BandShape::lowShelf,
                                   BandShape::highShelf, BandShape::tilt,     BandShape::lowCut, BandShape::highCut,
                                   BandShape::notch,     BandShape::bell };
            for (int b = 0; b < numBands; ++b)
            {
                useBand (p, b, shapes[b % 10], VeskMode::time, spreadFreq (b, numBands), b % 2 == 0 ? 6.0f : -4.0f,
                         b % 4 == 0 ? 3.0f : (b % 4 == 2 ? -2.0f : 0.0f));
                setPlain (p, bandParamId (b, "smoothVesk"), 0.0f);
                setPlain (p, bandParamId (b, "q"), 0.7f + 0.2f * (float) (b % 7));
                setPlain (p, bandParamId (b, "range"), (float) VeskRange::ms10);
            }
            break;
        }

        case Scene::smoothBells20:
            for (int b = 0; b < numBands; ++b)
            {
                useBand (p, b, BandShape::bell, VeskMode::time, spreadFreq (b, numBands), 0.0f, b % 2 == 0 ? 10.0f : -10.0f);
                setPlain (p, bandParamId (b, "smoothVesk"), 1.0f);
                setPlain (p, bandParamId (b, "fb"), 0.3f);
                setPlain (p, bandParamId (b, "range"), (float) VeskRange::ms20);
            }
            break;

        case Scene::bells16:
        case Scene::bells16Fir:
            // The scene equalisers are usually compared on; only what a user sets is set.
            for (int b = 0; b < 16; ++b)
            {
                const float freq = 20.0f * std::pow (800.0f, (float) b / 15.0f);
                useBand (p, b, BandShape::bell, VeskMode::time, freq, b % 2 == 0 ? 3.0f : -3.0f, 0.0f);
                setPlain (p, bandParamId (b, "q"), 1.0f);
                if (scene == Scene::bells16Fir)
                    setPlain (p, bandParamId (b, "smoothVesk"), 0.0f);
            }
            break;

        case Scene::mixedModes:
        {
            struct Group
            {
                int count, shape, mode;
            };
            const Group groups[] = { { 4, BandShape::bell, VeskMode::freqShift }, { 4, BandShape::bell, VeskMode::shep },
                                     { 4, BandShape::bell, VeskMode::fft },       { 4, BandShape::bell, VeskMode::transient },
                                     { 2, BandShape::brownian, VeskMode::time },  { 2, BandShape::runawayRes, VeskMode::time } };
            int b = 0;
            for (const auto& g : groups)
                for (int i = 0; i < g.count; ++i, ++b)
                {
                    useBand (p, b, g.shape, g.mode, spreadFreq (b, numBands), 6.0f, 50.0f);
                    // "+/- 20 ms" is order 11 for an FFT band.
                    setPlain (p, bandParamId (b, "range"), (float) VeskRange::ms20);
                }
            break;
        }

        case Scene::fft14x20:
            for (int b = 0; b < numBands; ++b)
            {
                useBand (p, b, BandShape::bell, VeskMode::fft, spreadFreq (b, numBands), 6.0f, 50.0f);
                setPlain (p, bandParamId (b, "range"), (float) VeskRange::custom);
                setPlain (p, bandParamId (b, "rangeHz"), 16384.0f);
            }
            break;
    }
}

struct Timing
{
    double cpuSeconds = 0.0, wallSeconds = 0.0, worstWallSeconds = 0.0, worstCpuSeconds = 0.0;
    int blocks = 0;

    /** One block between a CPU clock pair of its own, for what a single block costs in CPU. */
    template <typename Fn>
    void measure (Fn&& processOneBlock)
    {
        const double cpu0 = threadCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        processOneBlock();
        const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
        const double cpu = threadCpuSeconds() - cpu0;
        cpuSeconds += cpu;
        worstCpuSeconds = std::max (worstCpuSeconds, cpu);
        addWall (wall);
    }

    /** count blocks between one CPU clock pair; only the wall clock, read as each block ends, times
        the single blocks. */
    template <typename Fn>
    void measureRun (int count, Fn&& processBlockOfRun)
    {
        const double cpu0 = threadCpuSeconds();
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
        {
            processBlockOfRun (i);
            const auto t1 = std::chrono::steady_clock::now();
            addWall (std::chrono::duration<double> (t1 - t0).count());
            t0 = t1;
        }
        cpuSeconds += threadCpuSeconds() - cpu0;
    }

private:
    void addWall (double wall)
    {
        wallSeconds += wall;
        worstWallSeconds = std::max (worstWallSeconds, wall);
        ++blocks;
    }
};

/** The control timer's schedule in audio time: due once 33 ms of audio have played. */
struct TickSchedule
{
    int sinceTick = samplesPerTick;

    /** Counts a block about to play; returns whether the tick is due before it. */
    bool dueBefore (int block)
    {
        sinceTick += block;
        if (sinceTick < samplesPerTick)
            return false;
        sinceTick -= samplesPerTick;
        return true;
    }

    /** Counts the blocks after the one just counted that play before the tick is due again. */
    int passBlocksBeforeNext (int block)
    {
        const int count = (samplesPerTick - 1 - sinceTick) / block;
        sinceTick += count * block;
        return count;
    }

    /** The most blocks from one tick to the next. */
    static int longestRun (int block) { return 1 + (samplesPerTick - 1) / block; }
};

/** The processor with a clock the bench moves with the audio, so the timer sees 33 ms pass per tick. */
struct Rig
{
    std::uint32_t clockMs = 100000;
    VeskEQProcessor proc { [this] { return clockMs; } };
    TickSchedule schedule;

    explicit Rig (Scene scene, int block)
    {
        proc.stopTimer();
        setUpScene (proc, scene);
        proc.prepareToPlay (rate, block);
    }

    /** Runs the timer when 33 ms of audio have passed; returns whether it ran. */
    bool tickIfDue (int block)
    {
        if (! schedule.dueBefore (block))
            return false;
        clockMs += 33;
        proc.timerCallback();
        return true;
    }

    /** Waits (bounded) until the designed kernel is loaded and faded in. */
    void settleKernel (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        for (int i = 0; i < 400 && (proc.bandControl().isRebuildRequested() || proc.audioEngine().isKernelFadePending()); ++i)
        {
            clockMs += 33;
            proc.timerCallback();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            proc.processBlock (buffer, midi);
        }
    }
};

/** One block of stereo noise, the same in every scene. */
juce::AudioBuffer<float> noiseBlock (int block)
{
    juce::AudioBuffer<float> noise (2, block);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            noise.setSample (c, i, random.nextFloat() - 0.5f);
    return noise;
}

/** The blocks of one run between two ticks, as views into one buffer that is filled with the noise
    block over and over before the run, so that nothing but processing falls between the run's
    clock readings. */
struct RunOfBlocks
{
    juce::AudioBuffer<float> samples;
    std::vector<juce::AudioBuffer<float>> blocks;

    RunOfBlocks (int block, int maxBlocks) : samples (2, block * maxBlocks)
    {
        blocks.reserve ((size_t) maxBlocks);
        for (int i = 0; i < maxBlocks; ++i)
            blocks.emplace_back (samples.getArrayOfWritePointers(), 2, i * block, block);
    }

    void refill (const juce::AudioBuffer<float>& noise, int count)
    {
        for (int i = 0; i < count; ++i)
            blocks[(size_t) i].makeCopyOf (noise, true);
    }
};

/** Plays `blocks` blocks of the noise through processOne (in place), in runs between two control
    ticks: tickIfDue (first block of the run) runs the tick if it is due and answers how many blocks
    follow before the next one. The tick, and refilling the input, stay outside the measurement. */
template <typename TickIfDue, typename Process>
Timing play (CpuClock clock, const juce::AudioBuffer<float>& noise, int blocks, TickIfDue&& tickIfDue, Process&& processOne)
{
    const int block = noise.getNumSamples();
    Timing timing;
    juce::AudioBuffer<float> buffer (2, block);
    RunOfBlocks run (block, TickSchedule::longestRun (block));
    for (int b = 0; b < blocks;)
    {
        const int count = std::min (blocks - b, 1 + tickIfDue (b));
        if (clock == CpuClock::eachBlock)
        {
            for (int i = 0; i < count; ++i)
            {
                buffer.makeCopyOf (noise, true);
                timing.measure ([&] { processOne (buffer); });
            }
        }
        else
        {
            run.refill (noise, count);
            timing.measureRun (count, [&] (int i) { processOne (run.blocks[(size_t) i]); });
        }
        b += count;
    }
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
    benchmark::DoNotOptimize (run.samples.getReadPointer (0));
    return timing;
}

/** A scene's timing, and for the automated scene how often the automated band sat on the FIR engine. */
struct SceneResult
{
    Timing timing;
    int automatedTicks = 0, automatedOnFir = 0;
};

SceneResult playScene (Scene scene, CpuClock clock, const juce::AudioBuffer<float>& noise)
{
    const int block = noise.getNumSamples();
    const int warmUpBlocks = (int) (warmUpSeconds * rate) / block;
    const int blocks = (int) (measuredSeconds * rate) / block;
    SceneResult result;

    if (scene == Scene::iirReference)
    {
        // The same schedule as the processor's, with nothing to do at a tick.
        bench::IirReference reference (rate);
        juce::AudioBuffer<float> buffer (2, block);
        for (int b = 0; b < warmUpBlocks; ++b)
        {
            buffer.makeCopyOf (noise, true);
            reference.process (buffer);
        }
        TickSchedule schedule;
        result.timing = play (
            clock, noise, blocks,
            [&] (int)
            {
            schedule.dueBefore (block);
            return schedule.passBlocksBeforeNext (block);
            },
            [&] (juce::AudioBuffer<float>& b) { reference.process (b); });
        return result;
    }

    Rig rig (scene, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < warmUpBlocks; ++b)
    {
        rig.tickIfDue (block);
        buffer.makeCopyOf (noise, true);
        rig.proc.processBlock (buffer, midi);
    }
    rig.settleKernel (buffer, midi);
    result.timing = play (
        clock, noise, blocks,
        [&] (int b)
        {
        if (rig.tickIfDue (block) && scene == Scene::fir20Automated)
        {
            // Host automation of band 0's time, one new value per tick.
            setPlain (rig.proc, bandParamId (0, "time"), 3.0f * (float) std::sin (b * block / rate * 2.0));
            ++result.automatedTicks;
            result.automatedOnFir += rig.proc.audioEngine().band (0).engineKind.load() == EngineKind::fir;
        }
        return rig.schedule.passBlocksBeforeNext (block);
        },
        [&] (juce::AudioBuffer<float>& b) { rig.proc.processBlock (b, midi); });
    return result;
}

std::map<std::pair<CpuClock, int>, double>& iirRealtimeByBlock()
{
    static std::map<std::pair<CpuClock, int>, double> values;
    return values;
}

void BM_ProcessorScene (benchmark::State& state, Scene scene)
{
    const int block = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    const auto noise = noiseBlock (block);
    const double budget = block / rate;
    SceneResult result, eachBlock;

    for (auto _ : state)
    {
        eachBlock = playScene (scene, CpuClock::eachBlock, noise);
        result = playScene (scene, CpuClock::eachRun, noise);
        state.SetIterationTime (result.timing.wallSeconds);
    }

    const auto& timing = result.timing;
    const auto costVsIir = [&] (CpuClock clock, const Timing& t, const char* counter)
    {
        const double realtime = t.blocks * budget / t.cpuSeconds;
        if (scene == Scene::iirReference)
            iirRealtimeByBlock()[{ clock, block }] = realtime;
        else if (const auto it = iirRealtimeByBlock().find ({ clock, block }); it != iirRealtimeByBlock().end())
            state.counters[counter] = it->second / realtime;
        return realtime;
    };
    state.counters["realtime_x"] = costVsIir (CpuClock::eachRun, timing, "cost_vs_iir");
    costVsIir (CpuClock::eachBlock, eachBlock.timing, "cost_vs_iir_clock_each_block");
    state.counters["worst_block_pct"] = 100.0 * timing.worstWallSeconds / budget;
    state.counters["mean_block_pct"] = 100.0 * timing.wallSeconds / timing.blocks / budget;
    if (scene == Scene::fir20Automated && result.automatedTicks > 0)
        state.counters["automated_band_on_fir"] = (double) result.automatedOnFir / result.automatedTicks;
}

// The block in which "bypassAll" turns off, with 20 smooth Bells playing: the bands forget what
// they held before the bypass, which must cost about what any other block does.
//   worst_unbypass_pct / mean_unbypass_pct  the un-bypass blocks as a share of their budget
//   worst_unbypass_cpu_pct                   the same in the thread's CPU time, which a busy
//                                            machine's preemptions do not inflate
//   worst_other_pct / worst_other_cpu_pct    the slowest of the other blocks, for comparison
//   mean_other_pct                           their average
void BM_UnbypassBlock (benchmark::State& state)
{
    const int block = (int) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    const auto noise = noiseBlock (block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    constexpr int cycles = 200, blocksPerHalf = 12;
    Timing unbypass, other;
    for (auto _ : state)
    {
        Rig rig (Scene::smoothBells20, block);
        for (int b = 0; b < (int) (warmUpSeconds * rate) / block; ++b)
        {
            rig.tickIfDue (block);
            buffer.makeCopyOf (noise, true);
            rig.proc.processBlock (buffer, midi);
        }
        unbypass = {};
        other = {};
        for (int cycle = 0; cycle < cycles; ++cycle)
        {
            for (int half = 0; half < 2; ++half)
            {
                setPlain (rig.proc, GlobalParameterIds::bypassAll, half == 0 ? 1.0f : 0.0f);
                for (int b = 0; b < blocksPerHalf; ++b)
                {
                    rig.tickIfDue (block);
                    buffer.makeCopyOf (noise, true);
                    (half == 1 && b == 0 ? unbypass : other).measure ([&] { rig.proc.processBlock (buffer, midi); });
                }
            }
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        state.SetIterationTime (unbypass.wallSeconds + other.wallSeconds);
    }
    const double budget = block / rate;
    state.counters["worst_unbypass_pct"] = 100.0 * unbypass.worstWallSeconds / budget;
    state.counters["mean_unbypass_pct"] = 100.0 * unbypass.wallSeconds / unbypass.blocks / budget;
    state.counters["worst_unbypass_cpu_pct"] = 100.0 * unbypass.worstCpuSeconds / budget;
    state.counters["worst_other_pct"] = 100.0 * other.worstWallSeconds / budget;
    state.counters["worst_other_cpu_pct"] = 100.0 * other.worstCpuSeconds / budget;
    state.counters["mean_other_pct"] = 100.0 * other.wallSeconds / other.blocks / budget;
}
BENCHMARK (BM_UnbypassBlock)->Arg (64)->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);

// Memory one instance holds once prepared and settled, as the allocator counts it (every buffer
// is zero-filled when allocated, so all of it is resident): MB_held.
void BM_InstanceMemory (benchmark::State& state, Scene scene)
{
    const double sampleRate = (double) state.range (0);
    juce::ScopedJuceInitialiser_GUI juce;
    const auto held = []
    {
        const auto info = mallinfo2();
        return (double) info.uordblks + (double) info.hblkhd;
    };
    double bytes = 0.0;
    for (auto _ : state)
    {
        const double before = held();
        {
            std::uint32_t clockMs = 100000;
            VeskEQProcessor proc ([&clockMs] { return clockMs; });
            proc.stopTimer();
            setUpScene (proc, scene);
            proc.prepareToPlay (sampleRate, 512);
            for (int i = 0; i < 10; ++i)
            {
                clockMs += 33;
                proc.timerCallback();
            }
            bytes = held() - before;
        }
        state.SetIterationTime (1.0);
    }
    state.counters["MB_held"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK_CAPTURE (BM_InstanceMemory, defaultState, Scene::defaultState)
    ->Arg (48000)
    ->Arg (192000)
    ->Iterations (1)
    ->UseManualTime();
// Bells at rest together add the ring their lines borrow from.
BENCHMARK_CAPTURE (BM_InstanceMemory, bells16, Scene::bells16)->Arg (48000)->Arg (192000)->Iterations (1)->UseManualTime();
BENCHMARK_CAPTURE (BM_InstanceMemory, smoothBells20, Scene::smoothBells20)
    ->Arg (48000)
    ->Arg (192000)
    ->Iterations (1)
    ->UseManualTime();

// The reference first: every scene after it reports its cost relative to it.
#define VESK_SCENE(name)                                                                                                         \
    BENCHMARK_CAPTURE (BM_ProcessorScene, name, Scene::name)                                                                     \
        ->Arg (64)                                                                                                               \
        ->Arg (512)                                                                                                              \
        ->Iterations (1)                                                                                                         \
        ->UseManualTime()                                                                                                        \
        ->Unit (benchmark::kMillisecond)
VESK_SCENE (iirReference);
VESK_SCENE (defaultState);
VESK_SCENE (fir20);
VESK_SCENE (fir20Automated);
VESK_SCENE (smoothBells20);
VESK_SCENE (bells16);
VESK_SCENE (bells16Fir);
VESK_SCENE (mixedModes);
VESK_SCENE (fft14x20);
#undef VESK_SCENE
} // namespace
