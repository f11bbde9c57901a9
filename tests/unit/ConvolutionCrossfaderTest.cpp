#include "processor/dsp/ConvolutionCrossfader.h"
#include "processor/dsp/FirDesigner.h"
#include "support/AllocationGuard.h"
#include "support/DirectConvolution.h"
#include "support/ResponseBands.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace vesk
{
namespace
{
using test::bell;
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> kernelFor (std::vector<ResponseBand> bands, double latencyMs)
{
    const int length = FirDesigner::kernelLengthFor (0.0, 5.0, latencyMs, rate);
    return FirDesigner::designKernel (bands.data(), (int) bands.size(), rate, latencyMs, 5.0, FirDesigner::designSizeFor (length),
                                      length, false);
}

/** Drives a crossfader with a stereo sine, block by block, like the audio thread. */
struct SineRig
{
    explicit SineRig (double frequency) : step (2.0 * std::numbers::pi * frequency / rate)
    {
        crossfader.prepare ({ rate, (juce::uint32) blockSize, 2 });
    }

    /** One block through the crossfader; returns its RMS over both channels. */
    double runBlock()
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = 0.5f * (float) std::sin (phase);
            phase += step;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, x);
        }
        crossfader.process (buffer);
        samples += blockSize;

        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const double y = buffer.getSample (c, i);
                EXPECT_TRUE (std::isfinite (y));
                sum += y * y;
            }
        return std::sqrt (sum / (2 * blockSize));
    }

    /** Runs until a submitted kernel has been faded in, giving the slot's loader thread time. */
    void settle()
    {
        for (int guard = 0; guard < 2000 && crossfader.isFadePending(); ++guard)
        {
            runBlock();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        ASSERT_FALSE (crossfader.isFadePending());
    }

    /** The last block, compared with the input sine delayed by a number of samples. */
    void expectLastBlockDelayedBy (int samplesLate) const
    {
        const double firstPhase = phase - step * (blockSize + samplesLate);
        for (int i = 0; i < blockSize; i += 37)
            EXPECT_NEAR (buffer.getSample (0, i), 0.5 * std::sin (firstPhase + step * i), 1e-3) << i;
    }

    ConvolutionCrossfader crossfader;
    juce::AudioBuffer<float> buffer { 2, blockSize };
    double step;
    double phase = 0.0;
    long samples = 0;
};
} // namespace

// Kernels swapped in while a band is dragged must never let the output dip: each new slot engine
// starts with an empty history and is only faded in once it has heard a whole kernel length.
TEST (ConvolutionCrossfader, SteadySineKeepsItsLevelThroughRepeatedSwaps)
{
    constexpr double latencyMs = 100.0;
    // 750 Hz: 64 samples a cycle, so every block holds whole cycles. The kernels differ only far
    // from it, so the sine's level and delay are the same through all of them.
    SineRig rig (750.0);
    const std::vector<juce::AudioBuffer<float>> kernels {
        kernelFor ({ bell (8000, 6, 2) }, latencyMs),
        kernelFor ({ bell (8000, -6, 2) }, latencyMs),
        kernelFor ({ bell (150, 4, 4), bell (9000, -3, 1) }, latencyMs),
    };

    rig.crossfader.submitKernel (juce::AudioBuffer<float> (kernels[0]), rate, 1056);
    rig.settle();
    for (int i = 0; i < 40; ++i) // let the first kernel's history fill
        rig.runBlock();

    const double steady = 0.5 / std::sqrt (2.0);
    const long interval = (long) (0.1 * rate);
    long nextSwap = rig.samples;
    int submitted = 0, swaps = 0;
    int lastActive = rig.crossfader.getActiveSlot();
    double worstDb = 0.0;
    while (rig.samples < (long) (4.0 * rate))
    {
        if (rig.samples >= nextSwap)
        {
            rig.crossfader.submitKernel (juce::AudioBuffer<float> (kernels[(size_t) (++submitted % 3)]), rate, 1056);
            nextSwap += interval;
        }
        const double rms = rig.runBlock();
        worstDb = std::max (worstDb, std::abs (20.0 * std::log10 (rms / steady)));
        if (rig.crossfader.getActiveSlot() != lastActive)
        {
            ++swaps;
            lastActive = rig.crossfader.getActiveSlot();
        }
        // Real time runs slower than this loop: give the slots' loader threads a chance, as they
        // would have between audio callbacks.
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    EXPECT_LT (worstDb, 0.5);
    EXPECT_GE (swaps, 5);
}

TEST (ConvolutionCrossfader, LoadedKernelBecomesTheOutputOnlyAfterItsFade)
{
    SineRig rig (750.0);
    // A pure 480-sample delay.
    auto delay = kernelFor ({}, 10.0);

    rig.crossfader.submitKernel (std::move (delay), rate, 1056);
    EXPECT_TRUE (rig.crossfader.isFadePending());
    EXPECT_EQ (rig.crossfader.getActiveSlot(), 0);

    std::vector<float> progress;
    while (rig.crossfader.isFadePending())
    {
        rig.runBlock();
        progress.push_back (rig.crossfader.getFadeProgress());
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_LT (progress.size(), 5000u);
    }
    EXPECT_EQ (rig.crossfader.getActiveSlot(), 1);
    EXPECT_FLOAT_EQ (progress.back(), 1.0f);
    // Held at 0 while the new engine fills its history (a kernel length), then rising.
    const auto waiting = std::count (progress.begin(), progress.end(), 0.0f);
    EXPECT_GE (waiting * blockSize, 4096);
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));

    rig.runBlock();
    rig.expectLastBlockDelayedBy (480);
}

// Hosts may prepare again right after the first design was loaded; that kernel must still become
// the output, or the path would stay on the slot's initial pass-through with no delay.
TEST (ConvolutionCrossfader, KernelLoadedBeforeARepreparationStillFadesIn)
{
    SineRig rig (750.0);
    rig.crossfader.submitKernel (kernelFor ({}, 10.0), rate, 1056);
    rig.runBlock();
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    rig.runBlock();
    rig.crossfader.prepare ({ rate, (juce::uint32) blockSize, 2 });
    EXPECT_TRUE (rig.crossfader.isFadePending());
    rig.settle();

    rig.runBlock();
    rig.expectLastBlockDelayedBy (480);
}

TEST (ConvolutionCrossfader, KernelSubmittedTwiceBeforeTheAudioThreadTookItKeepsTheLatest)
{
    SineRig rig (750.0);
    rig.crossfader.submitKernel (kernelFor ({ bell (750, 12, 1) }, 10.0), rate, 1056);
    rig.crossfader.submitKernel (kernelFor ({ bell (750, -6, 1) }, 10.0), rate, 1056);
    rig.settle();
    for (int i = 0; i < 20; ++i)
        rig.runBlock();
    const double rms = rig.runBlock();
    EXPECT_NEAR (20.0 * std::log10 (rms / (0.5 / std::sqrt (2.0))), -6.0, 0.05);
}
// The designer does not redesign when only the host's rate changes: a kernel designed at another
// rate must sound the same at the new one, the same delay in time and the same gain across the band.
TEST (ConvolutionCrossfader, KernelOfAnotherRateKeepsItsDelayAndGain)
{
    for (const double hostRate : { 44100.0, 96000.0 })
    {
        for (const double frequency : { 1100.0, 14300.0 }) // neither a whole number of cycles in 5 ms
        {
            ConvolutionCrossfader crossfader;
            crossfader.prepare ({ hostRate, (juce::uint32) blockSize, 1 });
            crossfader.submitKernel (kernelFor ({}, 10.0), rate, 256); // 10 ms of delay, designed at 48 kHz

            juce::AudioBuffer<float> buffer (1, blockSize);
            const double step = 2.0 * std::numbers::pi * frequency / hostRate;
            double phase = 0.0;
            for (int b = 0, after = 20; b < 1000 && after > 0; ++b)
            {
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (0, i, 0.5f * (float) std::sin (phase + step * i));
                crossfader.process (buffer);
                phase += step * blockSize;
                if (! crossfader.isFadePending())
                    --after;
            }
            ASSERT_FALSE (crossfader.isFadePending());

            const int delay = (int) std::lround (0.01 * hostRate);
            const double firstPhase = phase - step * (blockSize + delay);
            double worst = 0.0;
            for (int i = 0; i < blockSize; ++i)
                worst = std::max (worst, std::abs (buffer.getSample (0, i) - 0.5 * std::sin (firstPhase + step * i)));
            EXPECT_LT (worst, 0.01) << frequency << " Hz at " << hostRate << " Hz";
        }
    }
}

namespace
{
/** Bytes the process's allocator has handed out and not had back. */
double heldBytes()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}
} // namespace

// The slots hold input history for the kernels they run, not for the longest one there could be: an
// instance with no band on the FIR path holds next to nothing, and the longest kernel, loaded later,
// still plays exactly without the audio thread allocating.
TEST (ConvolutionCrossfader, HoldsRoomOnlyForKernelsItRunsAndGrowsOffTheAudioThread)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool heapVisible = false; // the sanitizer's allocator keeps its own books
#else
    constexpr bool heapVisible = true;
#endif
    constexpr double megabyte = 1024.0 * 1024.0;
    constexpr int length = ConvolutionCrossfader::maxKernelLength;
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) blockSize, 2 };
    ConvolutionCrossfader().prepare (spec); // shared FFT plans are made once, by a first instance

    const double before = heldBytes();
    ConvolutionCrossfader crossfader;
    crossfader.prepare (spec);
    const double idle = heldBytes() - before;
    // A stereo history for the longest kernel alone is 4 MB.
    if (heapVisible)
        EXPECT_LT (idle, 1.0 * megabyte);

    // A decaying noise kernel: every partition of every stage matters.
    auto taps = test::uniformNoise (length, 7, 0.01f);
    for (int k = 0; k < length; ++k)
        taps[(size_t) k] *= std::exp (-(float) k / 80000.0f);
    juce::AudioBuffer<float> kernel (1, length);
    kernel.copyFrom (0, 0, taps.data(), length);
    crossfader.submitKernel (std::move (kernel), rate, 1024); // the message thread's share

    const auto x = test::uniformNoise (length + 96 * blockSize, 11, 0.5f);
    std::vector<float> y (x.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    int allocatorCalls = 0, fadedAt = -1;
    for (int done = 0; done + blockSize <= (int) x.size(); done += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            buffer.setSample (0, i, x[(size_t) (done + i)]);
            buffer.setSample (1, i, -x[(size_t) (done + i)]);
        }
        {
            const test::ScopedAllocationCounter allocations;
            crossfader.process (buffer);
            allocatorCalls += allocations.count();
        }
        std::copy_n (buffer.getReadPointer (0), blockSize, y.begin() + done);
        if (fadedAt < 0 && ! crossfader.isFadePending())
            fadedAt = done + blockSize;
        EXPECT_FLOAT_EQ (buffer.getSample (1, 7), -buffer.getSample (0, 7)) << done;
    }
    EXPECT_EQ (allocatorCalls, 0);
    ASSERT_GE (fadedAt, length); // not before the slot has heard the whole kernel
    ASSERT_LT (fadedAt, (int) x.size() - 8 * blockSize);
    // The kernel itself is about 3 MB; the history it needs (4 MB more) was made on the submitting
    // thread, and the measure sees it.
    if (heapVisible)
        EXPECT_GT (heldBytes() - before, idle + 5.0 * megabyte);

    for (int i = fadedAt; i < (int) x.size() - 8 * blockSize; i += 997)
    {
        const auto want = test::direct (taps, x, i);
        // A few float roundings per stage, relative to the magnitude of the terms summed.
        EXPECT_NEAR (y[(size_t) i], want.value, 2.0e-6 * want.scale + 1.0e-9) << "sample " << i;
    }
}

// The FIR path at every block size a host prepares for and then sends (the partitions follow
// the prepared size; blocks may be shorter, or odd): a kernel is exactly the convolution once
// faded in, and a swap to another (longer, so it brings a convolver of its own) moves the output
// from one exact convolution to the other without a step, then stays on the new one.
TEST (ConvolutionCrossfader, SwapsBetweenExactConvolutionsAtEveryBlockSize)
{
    struct Plan
    {
        const char* what;
        int prepared;
        std::vector<int> blocks;
    };
    const Plan plans[] = {
        { "blocks of 1", 1, { 1 } },
        { "blocks of 17", 17, { 17 } },
        { "blocks of 64", 64, { 64 } },
        { "blocks of 512", 512, { 512 } },
        { "blocks of 2048", 2048, { 2048 } },
        { "blocks of 2027", 2027, { 2027 } },
        { "blocks of 1 to 511, prepared for 512", 512, { 1, 300, 511, 77, 64 } },
    };

    auto first = test::uniformNoise (1500, 21, 0.03f);
    auto second = test::uniformNoise (5000, 22, 0.02f);
    const auto x = test::uniformNoise (30000, 23, 0.5f);
    std::vector<test::Reference> wantFirst, wantSecond;
    for (int i = 0; i < (int) x.size(); ++i)
    {
        wantFirst.push_back (test::direct (first, x, i));
        wantSecond.push_back (test::direct (second, x, i));
    }
    const auto bufferOf = [] (const std::vector<float>& taps)
    {
        juce::AudioBuffer<float> b (1, (int) taps.size());
        b.copyFrom (0, 0, taps.data(), (int) taps.size());
        return b;
    };
    const auto exact = [] (float y, const test::Reference& want)
    { return std::abs (y - want.value) <= 2.0e-6 * want.scale + 1.0e-9; };

    constexpr int fadeLength = 1000;
    for (const auto& plan : plans)
    {
        ConvolutionCrossfader crossfader;
        crossfader.prepare ({ rate, (juce::uint32) plan.prepared, 2 });
        crossfader.submitKernel (bufferOf (first), rate, fadeLength);

        std::vector<float> y (x.size());
        juce::AudioBuffer<float> buffer (2, plan.prepared);
        int allocatorCalls = 0, firstIn = -1, swapAt = -1, secondIn = -1;
        size_t which = 0;
        for (int done = 0; done < (int) x.size();)
        {
            const int n = std::min (plan.blocks[which++ % plan.blocks.size()], (int) x.size() - done);
            if (firstIn >= 0 && swapAt < 0 && done >= firstIn + 2000)
            {
                swapAt = done;
                crossfader.submitKernel (bufferOf (second), rate, fadeLength);
            }
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            for (int i = 0; i < n; ++i)
            {
                block.setSample (0, i, x[(size_t) (done + i)]);
                block.setSample (1, i, -x[(size_t) (done + i)]);
            }
            {
                const test::ScopedAllocationCounter allocations;
                crossfader.process (block);
                allocatorCalls += allocations.count();
            }
            for (int i = 0; i < n; ++i)
            {
                y[(size_t) (done + i)] = block.getSample (0, i);
                ASSERT_EQ (block.getSample (1, i), -block.getSample (0, i)) << plan.what;
            }
            done += n;
            if (! crossfader.isFadePending())
            {
                if (firstIn < 0)
                    firstIn = done;
                else if (swapAt >= 0 && secondIn < 0)
                    secondIn = done;
            }
        }
        EXPECT_EQ (allocatorCalls, 0) << plan.what;
        ASSERT_GE (swapAt, 0) << plan.what;
        ASSERT_GE (secondIn, 0) << plan.what;
        ASSERT_LT (secondIn, (int) x.size() - 2000) << plan.what;

        int mismatches = 0, lastBlended = swapAt;
        float lastShare = 0.0f;
        for (int i = firstIn; i < (int) x.size(); ++i)
        {
            const auto& a = wantFirst[(size_t) i];
            const auto& b = wantSecond[(size_t) i];
            if (i < swapAt)
                mismatches += ! exact (y[(size_t) i], a);
            else if (i >= secondIn)
                mismatches += ! exact (y[(size_t) i], b);
            else if (std::abs (b.value - a.value) > 0.01)
            {
                // A blend of the two whose new share only grows, from 0 to 1, no faster than the
                // fade: no step from one kernel to the other.
                const float share = (float) ((y[(size_t) i] - a.value) / (b.value - a.value));
                EXPECT_GE (share, lastShare - 1.0e-3f) << plan.what << ", sample " << i;
                EXPECT_LE (share, std::min (1.0f, lastShare + (float) (i - lastBlended) / fadeLength) + 1.0e-3f)
                    << plan.what << ", sample " << i;
                lastShare = std::max (lastShare, share);
                lastBlended = i;
            }
        }
        EXPECT_EQ (mismatches, 0) << plan.what;
    }
}
} // namespace vesk
