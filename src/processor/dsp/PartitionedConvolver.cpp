#include "processor/dsp/PartitionedConvolver.h"

#include "processor/dsp/FftwPlanner.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace vesk
{
namespace
{
constexpr int headLength = PartitionedKernel::headLength;

/** y[i] += sum over k of taps[k] * x[i - k], x pointing at the chunk's first sample with the
    headLength - 1 samples before it in place. Tap by tap, so the inner loop vectorises. */
__attribute__ ((target_clones ("arch=x86-64-v3", "default"))) void convolveHead (const float* __restrict taps, const float* __restrict x,
                                                                                 float* __restrict y, int n) noexcept
{
    for (int k = 0; k < headLength; ++k)
    {
        const float t = taps[k];
        const float* from = x - k;
        for (int i = 0; i < n; ++i)
            y[i] += t * from[i];
    }
}

/** acc += a * b over interleaved complex arrays of n values. */
__attribute__ ((target_clones ("arch=x86-64-v3", "default"))) void multiplyAdd (float* __restrict acc, const float* __restrict a,
                                                                                const float* __restrict b, int n) noexcept
{
    for (int i = 0; i < 2 * n; i += 2)
    {
        const float ar = a[i], ai = a[i + 1], br = b[i], bi = b[i + 1];
        acc[i] += ar * br - ai * bi;
        acc[i + 1] += ar * bi + ai * br;
    }
}

int sizeOf (int stage) noexcept { return PartitionedKernel::partitionSizes[(size_t) stage]; }

void clear (FftwBuffer& b) noexcept { std::fill_n (b.get(), b.size(), 0.0f); }
} // namespace

void PartitionedConvolver::prepare (int numChannels, int maxKernelLength)
{
    preparedLength = std::max (0, maxKernelLength);
    channels.clear();
    channels.resize ((size_t) std::max (1, numChannels));
    for (int s = 0; s < numStages; ++s)
    {
        const int size = sizeOf (s);
        const int stride = PartitionedKernel::binStride (s);
        auto& stage = stages[(size_t) s];
        stage.capacity = std::max (1, PartitionedKernel::partitionsFor (s, maxKernelLength));
        stage.scratch.allocate ((size_t) (2 * size));
        const auto& plans = FftwPlanner::interleaved (2 * size);
        stage.forward = plans.forward;
        stage.inverse = plans.inverse;
        for (auto& channel : channels)
        {
            auto& sc = channel.stages[(size_t) s];
            sc.frame.allocate ((size_t) (2 * size));
            sc.output.allocate ((size_t) size);
            sc.accumulator.allocate ((size_t) stride);
            sc.spectra.allocate ((size_t) (stage.capacity * stride));
        }
    }
    for (auto& channel : channels)
        channel.head.allocate ((size_t) (headLength - 1 + tick));
    reset();
}

void PartitionedConvolver::reset() noexcept
{
    for (auto& channel : channels)
    {
        clear (channel.head);
        for (auto& sc : channel.stages)
        {
            clear (sc.frame);
            clear (sc.output);
            clear (sc.accumulator);
        }
    }
    for (auto& stage : stages)
        stage.newest = stage.valid = stage.summed = 0;
    position = 0;
    heard = 0;
}

bool PartitionedConvolver::hasCompleteHistory() const noexcept
{
    if (kernel == nullptr)
        return true;
    if (heard < kernel->getLength())
        return false;
    for (int s = 0; s < numStages; ++s)
        if (stages[(size_t) s].valid < partitionsInUse (s))
            return false;
    return true;
}

int PartitionedConvolver::partitionsInUse (int stage) const noexcept
{
    return kernel == nullptr ? 0 : std::min (kernel->getNumPartitions (stage), stages[(size_t) stage].capacity);
}

const float* PartitionedConvolver::spectrum (int stage, const Channel& channel, int age) const noexcept
{
    const auto& st = stages[(size_t) stage];
    const int index = (st.newest - age + st.capacity) % st.capacity;
    return channel.stages[(size_t) stage].spectra.get() + (size_t) (index * PartitionedKernel::binStride (stage));
}

void PartitionedConvolver::sumPartition (int stage, Channel& channel, int partition, int age) noexcept
{
    // Spectra older than the last reset stand for silence.
    if (age >= stages[(size_t) stage].valid)
        return;
    // The padding beyond the last bin is zero everywhere: summing it keeps the loop whole.
    multiplyAdd (channel.stages[(size_t) stage].accumulator.get(), kernel->getSpectrum (stage, partition), spectrum (stage, channel, age),
                 PartitionedKernel::binStride (stage) / 2);
}

void PartitionedConvolver::inverseInto (int stage, Channel& channel) noexcept
{
    const int size = sizeOf (stage);
    auto& sc = channel.stages[(size_t) stage];
    float* scratch = stages[(size_t) stage].scratch.get();
    fftwf_execute_dft_c2r (stages[(size_t) stage].inverse, reinterpret_cast<fftwf_complex*> (sc.accumulator.get()), scratch);
    // Overlap-save: the second half is the linear convolution of the newest block.
    std::memcpy (sc.output.get(), scratch + size, sizeof (float) * (size_t) size);
    clear (sc.accumulator);
}

void PartitionedConvolver::setKernel (const PartitionedKernel* newKernel) noexcept
{
    kernel = newKernel;
    for (int s = 0; s < numStages; ++s)
    {
        auto& stage = stages[(size_t) s];
        const int count = partitionsInUse (s);
        stage.summed = std::min (stage.summed, std::max (0, count - 1));
        for (auto& channel : channels)
        {
            auto& sc = channel.stages[(size_t) s];
            clear (sc.accumulator);
            // This block's output, as the new kernel would have made it at the last boundary...
            for (int p = 0; p < count; ++p)
                sumPartition (s, channel, p, p);
            if (count > 0)
                inverseInto (s, channel);
            else
                clear (sc.output);
            // ...and the share of the next one summed so far.
            for (int p = 1; p <= stage.summed; ++p)
                sumPartition (s, channel, p, p - 1);
        }
    }
}

void PartitionedConvolver::process (float* const* data, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, (int) channels.size());
    int done = 0;
    while (done < numSamples)
    {
        const int n = std::min (numSamples - done, tick - (position & (tick - 1)));
        for (int c = 0; c < numChannels; ++c)
            processChunk (channels[(size_t) c], data[c] + done, n);
        // Channels the caller does not pass still keep time.
        for (int c = numChannels; c < (int) channels.size(); ++c)
        {
            float silence[tick] = {};
            processChunk (channels[(size_t) c], silence, n);
        }
        position = (position + n) & (longestPartition - 1);
        heard = (int) std::min ((long long) heard + n, (long long) INT_MAX);
        if ((position & (tick - 1)) == 0)
            onTick ((int) channels.size());
        done += n;
    }
}

void PartitionedConvolver::processChunk (Channel& channel, float* samples, int n) noexcept
{
    float* history = channel.head.get();
    float* chunk = history + headLength - 1;
    std::memcpy (chunk, samples, sizeof (float) * (size_t) n);
    for (int s = 0; s < numStages; ++s)
    {
        const int size = sizeOf (s);
        std::memcpy (channel.stages[(size_t) s].frame.get() + size + (position & (size - 1)), samples, sizeof (float) * (size_t) n);
    }

    if (kernel != nullptr)
    {
        float y[tick] = {};
        convolveHead (kernel->getHead(), chunk, y, n);
        for (int s = 0; s < numStages; ++s)
        {
            const float* out = channel.stages[(size_t) s].output.get() + (position & (sizeOf (s) - 1));
            for (int i = 0; i < n; ++i)
                y[i] += out[i];
        }
        std::memcpy (samples, y, sizeof (float) * (size_t) n);
    }

    std::memmove (history, history + n, sizeof (float) * (size_t) (headLength - 1));
}

void PartitionedConvolver::onTick (int numChannels) noexcept
{
    for (int s = 0; s < numStages; ++s)
    {
        const int size = sizeOf (s);
        const int ticksPerBlock = size / tick;
        const int into = position & (size - 1);
        const int ticksDone = into == 0 ? ticksPerBlock : into / tick;

        // The next output's partitions 1.. use spectra this stage already has: spread them evenly
        // over the block's ticks.
        auto& stage = stages[(size_t) s];
        const int later = partitionsInUse (s) - 1;
        if (later > 0)
        {
            const int target = (later * ticksDone + ticksPerBlock - 1) / ticksPerBlock;
            for (int p = stage.summed + 1; p <= target; ++p)
                for (int c = 0; c < numChannels; ++c)
                    sumPartition (s, channels[(size_t) c], p, p - 1);
            stage.summed = std::max (stage.summed, target);
        }
        if (into == 0)
            endBlock (s, numChannels);
    }
}

void PartitionedConvolver::endBlock (int s, int numChannels) noexcept
{
    const int size = sizeOf (s);
    auto& stage = stages[(size_t) s];
    const int count = partitionsInUse (s);
    // A stage the kernel does not reach costs only the copy that keeps its frame current; its
    // spectra start again from nothing when a kernel needs them.
    if (count == 0)
        stage.valid = 0;
    else
    {
        stage.newest = (stage.newest + 1) % stage.capacity;
        stage.valid = std::min (stage.valid + 1, stage.capacity);
    }
    for (int c = 0; c < numChannels; ++c)
    {
        auto& channel = channels[(size_t) c];
        auto& sc = channel.stages[(size_t) s];
        if (count > 0)
        {
            auto* newest = reinterpret_cast<fftwf_complex*> (const_cast<float*> (spectrum (s, channel, 0)));
            fftwf_execute_dft_r2c (stage.forward, sc.frame.get(), newest);
        }
        std::memcpy (sc.frame.get(), sc.frame.get() + size, sizeof (float) * (size_t) size);
        if (count > 0)
        {
            sumPartition (s, channel, 0, 0);
            inverseInto (s, channel);
        }
        else
        {
            clear (sc.output);
        }
    }
    stage.summed = 0;
}
} // namespace vesk
