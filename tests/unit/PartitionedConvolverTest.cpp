#include "processor/dsp/ConvolutionCrossfader.h"
#include "processor/dsp/FirDesigner.h"
#include "processor/dsp/PartitionedConvolver.h"
#include "support/AllocationGuard.h"
#include "support/DirectConvolution.h"
#include "support/ResponseBands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fftw3.h>
#include <optional>
#include <vector>

namespace vesk
{
namespace
{
using test::bell;
using test::direct;
using test::Reference;
using test::uniformNoise;

/** Runs a stereo signal (the second channel negated) through a convolver in blocks of the given
    sizes, cycled; switchAt > 0 swaps in `later` before that sample (resetAt: reset() instead). */
struct ConvolverRun
{
    const std::vector<float>& kernel;
    const std::vector<float>* later = nullptr;
    int switchAt = -1;
    int resetAt = -1;
};

/** Block sizes a host sends, cycled, and the largest block it prepared for (the convolver's
    partitions follow it; blocks may be smaller, of any size). */
struct BlockPlan
{
    const char* what;
    int prepared;
    std::vector<int> blocks;
};

std::vector<float> convolve (const ConvolverRun& run, const std::vector<float>& x, const BlockPlan& plan, int& allocatorCalls,
                             int* completeFrom = nullptr)
{
    PartitionedConvolver convolver;
    convolver.prepare (2, ConvolutionCrossfader::maxKernelLength, plan.prepared);
    const PartitionedKernel kernel (run.kernel.data(), (int) run.kernel.size(), 48000.0, convolver.getTick());
    std::optional<PartitionedKernel> later;
    if (run.later != nullptr)
        later.emplace (run.later->data(), (int) run.later->size(), 48000.0, convolver.getTick());
    convolver.setKernel (&kernel);
    const auto& blocks = plan.blocks;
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
            convolver.setKernel (later ? &*later : nullptr);
        if (done == run.resetAt)
            convolver.reset();
        // Complete before a block means exact for all of it.
        if (completeFrom != nullptr && *completeFrom < 0 && done >= std::max (run.switchAt, run.resetAt)
            && convolver.hasCompleteHistory())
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

/** What the outputs are compared with: the direct convolution of x with h, heard from `origin`
    (the stream's start or a reset, where the convolver's ticks start) by a convolver ticking in
    blocks of `tick`. */
struct Expected
{
    const std::vector<float>& h;
    const std::vector<float>& x;
    int tick;
    int origin = 0;
};

/** Compares outputs with their references; reports the first mismatch only. */
void expectClose (const std::vector<float>& y, const std::vector<std::pair<int, Reference>>& references, const Expected& e,
                  const std::string& what)
{
    double headSquares = 0.0;
    for (int k = 0; k < std::min (e.tick, (int) e.h.size()); ++k)
        headSquares += (double) e.h[(size_t) k] * e.h[(size_t) k];

    for (const auto& [i, want] : references)
    {
        // A tick that arrives whole runs the head as one transform of the tick and the one before,
        // whose rounding is relative to the typical term it mixes (head taps by that stretch of
        // input), not only to the terms of this one output: near silence, at a reset or for a
        // single tap, that is the larger.
        const int tickStart = e.origin + (i - e.origin) / e.tick * e.tick;
        const int from = std::max (e.origin, tickStart - e.tick), to = std::min ((int) e.x.size(), tickStart + e.tick);
        double inputSquares = 0.0;
        for (int j = from; j < to; ++j)
            inputSquares += (double) e.x[(size_t) j] * e.x[(size_t) j];
        const double transformScale = std::sqrt (headSquares * inputSquares / (2.0 * e.tick));

        // A few float roundings per stage, relative to the magnitude of the terms summed.
        const double tolerance = 2.0e-6 * std::max (want.scale, transformScale) + 1.0e-9;
        if (std::abs (y[(size_t) i] - want.value) > tolerance)
        {
            ADD_FAILURE() << what << ": sample " << i << " is " << y[(size_t) i] << ", the direct convolution " << want.value;
            return;
        }
    }
}

const std::vector<BlockPlan> blockPlans {
    { "blocks of 1", 1, { 1 } },
    { "blocks of 17", 17, { 17 } },
    { "blocks of 64", 64, { 64 } },
    { "blocks of 512", 512, { 512 } },
    { "blocks of 2048", 2048, { 2048 } },
    { "blocks of 2027", 2027, { 2027 } },
    { "blocks of 1, 300 and 511, prepared for 512", 512, { 1, 300, 511, 512 } },
    { "varying blocks, prepared for 4096", 4096, { 3, 512, 1, 77, 2027, 256, 9, 4096, 64, 4095 } },
    { "varying blocks, some longer than prepared", 2048, { 3, 512, 1, 77, 2027, 256, 9, 4096, 64, 16384 } },
};
} // namespace

// Exact at every kernel length the stages cut differently (head only, head and the first stage,
// all stages, the designer's longest), for every block size the convolver is prepared for and
// every block size it then gets, including blocks that straddle any stage boundary: the output is
// the convolution itself, with no added latency.
TEST (PartitionedConvolver, EqualsTheDirectConvolution)
{
    for (const int length : { 1, 511, 4096, 65537, 262144 })
    {
        const auto h = uniformNoise (length, (unsigned) length, 1.0f / std::sqrt ((float) length));
        const auto x = uniformNoise (length + 9000, 99, 1.0f);
        // Every output where that is cheap, else a spread of them (a stride prime to every
        // partition size) over about 6e7 multiply-adds.
        const int stride = std::max (1, (int) ((double) x.size() * length / 6.0e7)) | 1;
        std::vector<std::pair<int, Reference>> references;
        for (int i = 0; i < (int) x.size(); i += stride)
            references.emplace_back (i, direct (h, x, i));

        for (const auto& plan : blockPlans)
        {
            int allocatorCalls = 0;
            const auto y = convolve ({ h }, x, plan, allocatorCalls);
            const std::string label = std::to_string (length) + " taps, " + plan.what;
            expectClose (y, references, { h, x, PartitionedKernel::tickFor (plan.prepared) }, label);
            EXPECT_EQ (allocatorCalls, 0) << label;
        }
    }
}

// The crossfader relies on these: a kernel set in the middle of a stream sounds at once as if it
// had always been there when the stages it reaches have been running, and says when its history
// is complete otherwise; a reset makes everything before it silence. For every block size the
// convolver is prepared for, and blocks of other sizes than prepared.
TEST (PartitionedConvolver, KernelSwitchIsExactOnceItsHistoryIsCompleteAndResetForgetsTheInput)
{
    const auto first = uniformNoise (20000, 1, 0.01f);
    const auto second = uniformNoise (9000, 2, 0.01f);
    const auto third = uniformNoise (1000, 4, 0.03f); // reaches no stage after the first's blocks of 512 or more
    const auto x = uniformNoise (60000, 3, 1.0f);

    struct Case
    {
        const char* what;
        ConvolverRun run;
        const std::vector<float>& after;
        int from;
    };
    const Case cases[] = {
        { "switched to a shorter kernel", { first, &second, 33333 }, second, 0 },
        { "switched to a longer kernel", { second, &first, 29001 }, first, 0 },
        { "switched to a kernel reaching a stage that was idle", { third, &first, 29001 }, first, 0 },
        { "reset", { first, nullptr, -1, 31111 }, first, 31111 },
    };
    for (const auto& k : cases)
    {
        const int event = std::max (k.run.switchAt, k.run.resetAt);
        std::vector<std::pair<int, Reference>> references;
        for (int i = event; i < (int) x.size(); i += 7)
            references.emplace_back (i, direct (k.after, x, i, k.from));
        for (const auto& plan : blockPlans)
        {
            const std::string label = std::string (k.what) + ", " + plan.what;
            int allocatorCalls = 0, completeFrom = -1;
            const auto y = convolve (k.run, x, plan, allocatorCalls, k.run.resetAt < 0 ? &completeFrom : nullptr);
            if (k.run.resetAt < 0)
            {
                // Exact at once when every stage the new kernel reaches was running for the old
                // one; else within the kernel's length and two blocks of the longest stage it reaches.
                const int tick = PartitionedKernel::tickFor (plan.prepared);
                bool atOnce = true;
                int longest = 0;
                for (int s = 0; s < PartitionedKernel::numStages; ++s)
                {
                    if (PartitionedKernel::partitionsFor (tick, s, (int) k.after.size()) == 0)
                        continue;
                    longest = PartitionedKernel::partitionSize (tick, s);
                    atOnce = atOnce && (s == 0 || PartitionedKernel::partitionsFor (tick, s, (int) k.run.kernel.size()) > 0);
                }
                ASSERT_GE (completeFrom, event) << label;
                if (atOnce)
                    EXPECT_EQ (completeFrom, event) << label;
                else
                    EXPECT_LE (completeFrom, event + (int) k.after.size() + 2 * longest) << label;
            }
            std::vector<std::pair<int, Reference>> checked;
            for (const auto& r : references)
                if (r.first >= std::max (event, completeFrom))
                    checked.push_back (r);
            expectClose (y, checked, { k.after, x, PartitionedKernel::tickFor (plan.prepared), std::max (k.run.resetAt, 0) },
                         label);
            EXPECT_EQ (allocatorCalls, 0) << label;
        }
    }
}

namespace
{
/** x convolved with h in double precision (through FFTW's double transforms), as long as x. */
std::vector<double> exactConvolution (const std::vector<float>& h, const std::vector<float>& x)
{
    int n = 1;
    while (n < (int) (h.size() + x.size()))
        n *= 2;
    std::vector<double> a ((size_t) n, 0.0), b ((size_t) n, 0.0);
    std::copy (h.begin(), h.end(), a.begin());
    std::copy (x.begin(), x.end(), b.begin());
    std::vector<fftw_complex> sa ((size_t) (n / 2 + 1)), sb ((size_t) (n / 2 + 1));
    const auto forwardA = fftw_plan_dft_r2c_1d (n, a.data(), sa.data(), FFTW_ESTIMATE);
    const auto forwardB = fftw_plan_dft_r2c_1d (n, b.data(), sb.data(), FFTW_ESTIMATE);
    fftw_execute (forwardA);
    fftw_execute (forwardB);
    for (size_t k = 0; k < sa.size(); ++k)
    {
        const double re = sa[k][0] * sb[k][0] - sa[k][1] * sb[k][1], im = sa[k][0] * sb[k][1] + sa[k][1] * sb[k][0];
        sa[k][0] = re / n;
        sa[k][1] = im / n;
    }
    const auto inverse = fftw_plan_dft_c2r_1d (n, sa.data(), a.data(), FFTW_ESTIMATE);
    fftw_execute (inverse);
    for (const auto plan : { forwardA, forwardB, inverse })
        fftw_destroy_plan (plan);
    a.resize (x.size());
    return a;
}

std::vector<float> designed (const std::vector<ResponseBand>& bands, double latencyMs, bool minimumPhase)
{
    constexpr double rate = 48000.0, shiftLimitMs = 5.0;
    double ring = 0.0;
    for (const auto& band : bands)
        ring = std::max (ring, FirDesigner::ringTimeMs (band));
    const int length = FirDesigner::kernelLengthFor (ring, shiftLimitMs, latencyMs, rate);
    const auto kernel = FirDesigner::designKernel (bands.data(), (int) bands.size(), rate, latencyMs, shiftLimitMs,
                                                   FirDesigner::designSizeFor (length), length, minimumPhase);
    return { kernel.getReadPointer (0), kernel.getReadPointer (0) + kernel.getNumSamples() };
}

} // namespace

// What the FIR path is heard through: for kernels the designer makes (the 16 Bells equalisers are
// compared on, a long minimum-phase resonance, the shortest kernel) at every block size a host
// sends, the output nulls against the exact convolution far below what anyone could hear. Float
// rounding leaves about -120 dB at the largest ticks; a partition or a bin handled wrong, -50 or
// worse.
TEST (PartitionedConvolver, DesignedKernelsNullAgainstTheExactConvolution)
{
    std::vector<ResponseBand> bells16;
    for (int b = 0; b < 16; ++b)
        bells16.push_back (bell (20.0 * std::pow (800.0, b / 15.0), b % 2 == 0 ? 3.0 : -3.0, 1.0));
    struct Kernel
    {
        const char* what;
        std::vector<float> taps;
    };
    const Kernel kernels[] = {
        { "16 Bells, linear phase", designed (bells16, 20.0, false) },
        { "a resonance at 30 Hz, minimum phase", designed ({ bell (30.0, 12.0, 6.0), bell (5000.0, -9.0, 0.7) }, 0.0, true) },
        { "one Bell, the shortest kernel", designed ({ bell (1000.0, 6.0, 2.0) }, 0.0, true) },
    };
    for (const auto& kernel : kernels)
    {
        const auto x = uniformNoise ((int) kernel.taps.size() + 12000, 5, 0.5f);
        const auto want = exactConvolution (kernel.taps, x);
        double signal = 0.0;
        for (const double v : want)
            signal += v * v;
        for (const auto& plan : blockPlans)
        {
            int allocatorCalls = 0;
            const auto y = convolve ({ kernel.taps }, x, plan, allocatorCalls);
            double residue = 0.0;
            for (size_t i = 0; i < x.size(); ++i)
                residue += (y[i] - want[i]) * (y[i] - want[i]);
            const double nullDb = 10.0 * std::log10 (residue / signal);
            EXPECT_LT (nullDb, -110.0) << kernel.what << " (" << kernel.taps.size() << " taps), " << plan.what;
        }
    }
}
} // namespace vesk
