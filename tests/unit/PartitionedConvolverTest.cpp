#include "processor/dsp/ConvolutionCrossfader.h"
#include "processor/dsp/PartitionedConvolver.h"
#include "support/AllocationGuard.h"
#include "support/DirectConvolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vesk
{
namespace
{
using test::direct;
using test::Reference;
using test::uniformNoise;

/** Runs a stereo signal (the second channel negated) through a convolver in blocks of the given
    sizes, cycled; switchAt > 0 swaps in `later` before that sample (resetAt: reset() instead). */
struct ConvolverRun
{
    const PartitionedKernel& kernel;
    const PartitionedKernel* later = nullptr;
    int switchAt = -1;
    int resetAt = -1;
};

std::vector<float> convolve (const ConvolverRun& run, const std::vector<float>& x, const std::vector<int>& blocks, int& allocatorCalls,
                             int* completeFrom = nullptr)
{
    PartitionedConvolver convolver;
    convolver.prepare (2, ConvolutionCrossfader::maxKernelLength);
    convolver.setKernel (&run.kernel);
    std::vector<float> left (x), right (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        right[i] = -x[i];

    size_t which = 0;
    for (int done = 0; done < (int) x.size();)
    {
        int n = std::min (blocks[which++ % blocks.size()], (int) x.size() - done);
        for (const int event : { run.switchAt, run.resetAt })
            if (event > done && event < done + n)
                n = event - done;
        const test::ScopedAllocationCounter allocations;
        if (done == run.switchAt)
            convolver.setKernel (run.later);
        if (done == run.resetAt)
            convolver.reset();
        // Complete before a block means exact for all of it.
        if (completeFrom != nullptr && *completeFrom < 0 && done >= std::max (run.switchAt, run.resetAt) && convolver.hasCompleteHistory())
            *completeFrom = done;
        float* channels[] = { left.data() + done, right.data() + done };
        convolver.process (channels, 2, n);
        allocatorCalls += allocations.count();
        done += n;
    }
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ (right[i], -left[i]) << "channels differ at " << i;
    return left;
}

/** Compares outputs with their references; reports the first mismatch only. */
void expectClose (const std::vector<float>& y, const std::vector<std::pair<int, Reference>>& references, const std::string& what)
{
    for (const auto& [i, want] : references)
    {
        // A few float roundings per stage, relative to the magnitude of the terms summed.
        const double tolerance = 2.0e-6 * want.scale + 1.0e-9;
        if (std::abs (y[(size_t) i] - want.value) > tolerance)
        {
            ADD_FAILURE() << what << ": sample " << i << " is " << y[(size_t) i] << ", the direct convolution " << want.value;
            return;
        }
    }
}

const std::vector<std::pair<const char*, std::vector<int>>> blockPlans {
    { "blocks of 1", { 1 } },       { "blocks of 17", { 17 } },     { "blocks of 64", { 64 } },
    { "blocks of 512", { 512 } },   { "blocks of 2027", { 2027 } }, { "varying blocks", { 3, 512, 1, 77, 2027, 256, 9, 4096, 64, 16384 } },
};
} // namespace

// Exact at every kernel length the stages cut differently (head only, head and the first stage,
// all stages, the designer's longest) and every block size, including blocks that straddle any
// stage boundary: the output is the convolution itself, with no added latency.
TEST (PartitionedConvolver, EqualsTheDirectConvolution)
{
    for (const int length : { 1, 511, 4096, 65537, 262144 })
    {
        const auto h = uniformNoise (length, (unsigned) length, 1.0f / std::sqrt ((float) length));
        const PartitionedKernel kernel (h.data(), length, 48000.0);
        const auto x = uniformNoise (length + 9000, 99, 1.0f);
        // Every output where that is cheap, else a spread of them (a stride prime to every
        // partition size) over about 6e7 multiply-adds.
        const int stride = std::max (1, (int) ((double) x.size() * length / 6.0e7)) | 1;
        std::vector<std::pair<int, Reference>> references;
        for (int i = 0; i < (int) x.size(); i += stride)
            references.emplace_back (i, direct (h, x, i));

        for (const auto& [what, blocks] : blockPlans)
        {
            int allocatorCalls = 0;
            const auto y = convolve ({ kernel }, x, blocks, allocatorCalls);
            const std::string label = std::to_string (length) + " taps, " + what;
            expectClose (y, references, label);
            EXPECT_EQ (allocatorCalls, 0) << label;
        }
    }
}

// The crossfader relies on these: a kernel set in the middle of a stream sounds at once as if it
// had always been there when the stages it reaches have been running, and says when its history
// is complete otherwise; a reset makes everything before it silence.
TEST (PartitionedConvolver, KernelSwitchIsExactOnceItsHistoryIsCompleteAndResetForgetsTheInput)
{
    const auto first = uniformNoise (20000, 1, 0.01f);
    const auto second = uniformNoise (9000, 2, 0.01f);
    const auto third = uniformNoise (1000, 4, 0.03f); // never reaches the 4096-tap stage
    const PartitionedKernel a (first.data(), (int) first.size(), 48000.0);
    const PartitionedKernel b (second.data(), (int) second.size(), 48000.0);
    const PartitionedKernel c (third.data(), (int) third.size(), 48000.0);
    const auto x = uniformNoise (60000, 3, 1.0f);

    constexpr int atOnce = 0;
    struct Case { const char* what; ConvolverRun run; const std::vector<float>& after; int from; int completeWithin; };
    const Case cases[] = {
        { "switched to a shorter kernel", { a, &b, 33333 }, second, 0, atOnce },
        { "switched to a longer kernel", { b, &a, 29001 }, first, 0, atOnce },
        { "switched to a kernel reaching a stage that was idle", { c, &a, 29001 }, first, 0, 20000 + 2 * 4096 },
        { "reset", { a, nullptr, -1, 31111 }, first, 31111, atOnce },
    };
    for (const auto& k : cases)
    {
        const int event = std::max (k.run.switchAt, k.run.resetAt);
        std::vector<std::pair<int, Reference>> references;
        for (int i = event; i < (int) x.size(); i += 7)
            references.emplace_back (i, direct (k.after, x, i, k.from));
        for (const auto& [what, blocks] : blockPlans)
        {
            const std::string label = std::string (k.what) + ", " + what;
            int allocatorCalls = 0, completeFrom = -1;
            const auto y = convolve (k.run, x, blocks, allocatorCalls, k.run.resetAt < 0 ? &completeFrom : nullptr);
            if (k.run.resetAt < 0)
            {
                ASSERT_GE (completeFrom, event) << label;
                if (k.completeWithin == atOnce)
                    EXPECT_EQ (completeFrom, event) << label;
                else
                    EXPECT_LE (completeFrom, event + k.completeWithin) << label;
            }
            std::vector<std::pair<int, Reference>> checked;
            for (const auto& r : references)
                if (r.first >= std::max (event, completeFrom))
                    checked.push_back (r);
            expectClose (y, checked, label);
            EXPECT_EQ (allocatorCalls, 0) << label;
        }
    }
}
} // namespace vesk
