#include "processor/dsp/PartitionedConvolver.h"

#include "processor/dsp/FftwPlanner.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace vesk
{
namespace
{
/** y[i] += sum over k < numTaps of taps[k] * x[i - k], x pointing at the chunk's first sample
    with the numTaps - 1 samples before it in place. Tap by tap, so the inner loop vectorises. */
__attribute__ ((target_clones ("arch=x86-64-v3", "default"))) void convolveHead (const float* __restrict taps, int numTaps,
                                                                                 const float* __restrict x, float* __restrict y,
                                                                                 int n) noexcept
{
    for (int k = 0; k < numTaps; ++k)
    {
        const float t = taps[k];
        const float* from = x - k;
        for (int i = 0; i < n; ++i)
            y[i] += t * from[i];
    }
}

using Floats8 = float __attribute__ ((vector_size (32)));

/** acc += the sum over p < count of a[p] * b[p], spectra of n bins (n a multiple of 16) in
    RealFft's packed split layout. A slice of acc stays in registers while every partition is
    summed into it, so acc is read and written once however many partitions there are. */
__attribute__ ((target_clones ("arch=x86-64-v3", "default"))) void multiplyAdd (float* __restrict acc, const float* const* a,
                                                                                const float* const* b, int count, int n) noexcept
{
    // The two real ends (the first bin, and the last packed beside it) are products of reals.
    float first = acc[0], last = acc[n];
    for (int p = 0; p < count; ++p)
    {
        first += a[p][0] * b[p][0];
        last += a[p][n] * b[p][n];
    }
    const auto load = [] (Floats8& v, const float* p) { std::memcpy (&v, p, sizeof (v)); };
    for (int i = 0; i < n; i += 16)
    {
        Floats8 re0, re1, im0, im1;
        load (re0, acc + i);
        load (re1, acc + i + 8);
        load (im0, acc + n + i);
        load (im1, acc + n + i + 8);
        for (int p = 0; p < count; ++p)
        {
            Floats8 ar0, ar1, ai0, ai1, br0, br1, bi0, bi1;
            load (ar0, a[p] + i);
            load (ar1, a[p] + i + 8);
            load (ai0, a[p] + n + i);
            load (ai1, a[p] + n + i + 8);
            load (br0, b[p] + i);
            load (br1, b[p] + i + 8);
            load (bi0, b[p] + n + i);
            load (bi1, b[p] + n + i + 8);
            re0 += ar0 * br0 - ai0 * bi0;
            re1 += ar1 * br1 - ai1 * bi1;
            im0 += ar0 * bi0 + ai0 * br0;
            im1 += ar1 * bi1 + ai1 * br1;
        }
        std::memcpy (acc + i, &re0, sizeof (re0));
        std::memcpy (acc + i + 8, &re1, sizeof (re1));
        std::memcpy (acc + n + i, &im0, sizeof (im0));
        std::memcpy (acc + n + i + 8, &im1, sizeof (im1));
    }
    acc[0] = first;
    acc[n] = last;
}

void clear (FftwBuffer& b) noexcept
{
    std::fill_n (b.get(), b.size(), 0.0f);
}
} // namespace

void PartitionedConvolver::prepare (int numChannels, int maxKernelLength, int maxBlockSize)
{
    preparedLength = std::max (0, maxKernelLength);
    tick = PartitionedKernel::tickFor (maxBlockSize);
    channels.clear();
    channels.resize ((size_t) std::max (1, numChannels));
    for (int s = 0; s < numStages; ++s)
    {
        const int size = PartitionedKernel::partitionSize (tick, s);
        auto& stage = stages[(size_t) s];
        stage.size = size;
        stage.capacity = PartitionedKernel::partitionsFor (tick, s, preparedLength);
        const bool used = stage.capacity > 0;
        const int stride = PartitionedKernel::binStride (size);
        stage.scratch.allocate (used ? (size_t) (2 * size) : 0);
        stage.fft = used ? &FftwPlanner::real (2 * size) : nullptr;
        for (auto& channel : channels)
        {
            auto& sc = channel.stages[(size_t) s];
            sc.frame.allocate (used ? (size_t) (2 * size) : 0);
            sc.output.allocate (used ? (size_t) size : 0);
            sc.accumulator.allocate (used ? (size_t) stride : 0);
            sc.spectra.allocate ((size_t) (stage.capacity * stride));
        }
    }
    block.allocate ((size_t) tick);
    spare.allocate ((size_t) tick);
    kernel = nullptr;
    reset();
}

void PartitionedConvolver::reset() noexcept
{
    for (auto& channel : channels)
    {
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
    tickTransformed = false;
}

void PartitionedConvolver::restartAt (std::int64_t streamPosition) noexcept
{
    reset();
    const auto longest = (std::int64_t) PartitionedKernel::partitionSize (tick, numStages - 1);
    position = (int) (((streamPosition % longest) + longest) % longest);
}

bool PartitionedConvolver::hasCompleteHistory() const noexcept
{
    if (kernel == nullptr)
        return true;
    if (heard < kernel->getLength())
        return false;
    for (int s = 0; s < numStages; ++s)
    {
        // The first stage's head partition runs on the tick being heard, not on a past one.
        const int needed = partitionsInUse (s) - (s == 0 ? 1 : 0);
        if (stages[(size_t) s].valid < needed)
            return false;
    }
    return true;
}

int PartitionedConvolver::partitionsInUse (int stage) const noexcept
{
    return kernel == nullptr ? 0 : std::min (kernel->getNumPartitions (stage), stages[(size_t) stage].capacity);
}

float* PartitionedConvolver::spectrum (int stage, const Channel& channel, int age) const noexcept
{
    const auto& st = stages[(size_t) stage];
    const int index = (st.newest - age + st.capacity) % st.capacity;
    return channel.stages[(size_t) stage].spectra.get() + (size_t) (index * PartitionedKernel::binStride (st.size));
}

void PartitionedConvolver::sumPartitions (int stage, Channel& channel, int first, int end, int ageOffset) noexcept
{
    constexpr int batch = 8;
    std::array<const float*, batch> taps {}, heard {};
    const int valid = stages[(size_t) stage].valid;
    const int bins = stages[(size_t) stage].size;
    float* accumulator = channel.stages[(size_t) stage].accumulator.get();
    int count = 0;
    for (int p = first; p < end; ++p)
    {
        // Spectra older than the last reset stand for silence.
        const int age = p + ageOffset;
        if (age >= valid)
            break;
        taps[(size_t) count] = kernel->getSpectrum (stage, p);
        heard[(size_t) count] = spectrum (stage, channel, age);
        if (++count == batch)
        {
            multiplyAdd (accumulator, taps.data(), heard.data(), count, bins);
            count = 0;
        }
    }
    if (count > 0)
        multiplyAdd (accumulator, taps.data(), heard.data(), count, bins);
}

void PartitionedConvolver::inverseInto (int stage, Channel& channel, float* destination) noexcept
{
    const auto& st = stages[(size_t) stage];
    auto& sc = channel.stages[(size_t) stage];
    st.fft->inverse (sc.accumulator.get(), st.scratch.get(), sc.accumulator.get());
    // Overlap-save: the second half is the linear convolution of the newest block.
    std::memcpy (destination, sc.accumulator.get() + st.size, sizeof (float) * (size_t) st.size);
    clear (sc.accumulator);
}

void PartitionedConvolver::advance (int s) noexcept
{
    auto& stage = stages[(size_t) s];
    stage.newest = (stage.newest + 1) % stage.capacity;
    stage.valid = std::min (stage.valid + 1, stage.capacity);
}

void PartitionedConvolver::headOutput (Channel& channel) noexcept
{
    // What the first stage's partitions after the head give this tick, from the ticks before it.
    auto& sc = channel.stages[0];
    const int count = partitionsInUse (0);
    sumPartitions (0, channel, 1, count, -1);
    if (count > 1)
        inverseInto (0, channel, sc.output.get());
    else
        clear (sc.output);
}

void PartitionedConvolver::setKernel (const PartitionedKernel* newKernel) noexcept
{
    jassert (newKernel == nullptr || (newKernel->getTick() == tick && newKernel->getLength() <= preparedLength));
    kernel = newKernel;

    // A tick under way in pieces has its first stage's output already: make it the new kernel's.
    if ((position & (tick - 1)) != 0 && stages[0].capacity > 0)
    {
        for (auto& channel : channels)
        {
            clear (channel.stages[0].accumulator);
            headOutput (channel);
        }
    }

    for (int s = 1; s < numStages; ++s)
    {
        auto& stage = stages[(size_t) s];
        if (stage.capacity == 0)
            continue;
        const int count = partitionsInUse (s);
        stage.summed = std::min (stage.summed, std::max (0, count - 1));
        for (auto& channel : channels)
        {
            auto& sc = channel.stages[(size_t) s];
            clear (sc.accumulator);
            // This block's output, as the new kernel would have made it at the last boundary...
            sumPartitions (s, channel, 0, count, 0);
            if (count > 0)
                inverseInto (s, channel, sc.output.get());
            else
                clear (sc.output);
            // ...and the share of the next one summed so far.
            sumPartitions (s, channel, 1, stage.summed + 1, -1);
        }
    }
}

void PartitionedConvolver::process (float* const* data, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, (int) channels.size());
    const int longest = PartitionedKernel::partitionSize (tick, numStages - 1);
    int done = 0;
    while (done < numSamples)
    {
        const int into = position & (tick - 1);
        const int n = std::min (numSamples - done, tick - into);
        if (into == 0)
            beginTick (n == tick);
        auto head = tickTransformed ? Head::whole : Head::direct;
        if (head == Head::direct && into + n == tick && partitionsInUse (0) > 0)
        {
            // The rest of a tick that began in pieces: the tick is complete now, and one transform
            // of it gives the head's output for the samples still to come.
            advance (0);
            tickTransformed = true;
            head = Head::completing;
        }
        for (int c = 0; c < numChannels; ++c)
            processChunk (channels[(size_t) c], data[c] + done, n, head);
        // Channels the caller does not pass still keep time.
        for (int c = numChannels; c < (int) channels.size(); ++c)
        {
            clear (spare);
            processChunk (channels[(size_t) c], spare.get(), n, head);
        }
        position = (position + n) & (longest - 1);
        heard = (int) std::min ((long long) heard + n, (long long) INT_MAX);
        if ((position & (tick - 1)) == 0)
            onTick();
        done += n;
    }
}

void PartitionedConvolver::beginTick (bool whole) noexcept
{
    tickTransformed = whole && partitionsInUse (0) > 0;
    if (tickTransformed)
    {
        // The tick is here at once: its spectrum joins the ring before the output is made.
        advance (0);
        return;
    }
    if (stages[0].capacity > 0)
        for (auto& channel : channels)
            headOutput (channel);
}

void PartitionedConvolver::processChunk (Channel& channel, float* samples, int n, Head head) noexcept
{
    for (int s = 0; s < numStages; ++s)
    {
        const int size = stages[(size_t) s].size;
        if (stages[(size_t) s].capacity > 0)
            std::memcpy (channel.stages[(size_t) s].frame.get() + size + (position & (size - 1)), samples,
                         sizeof (float) * (size_t) n);
    }

    if (kernel == nullptr)
        return;
    if (stages[0].capacity == 0) // an empty kernel
    {
        std::fill_n (samples, n, 0.0f);
        return;
    }

    auto& first = channel.stages[0];
    const int into = position & (tick - 1);
    float* y = block.get() + into;
    if (head == Head::direct)
    {
        // The head on the samples themselves; the tick before this one is in the frame's first half.
        std::memcpy (y, first.output.get() + into, sizeof (float) * (size_t) n);
        convolveHead (kernel->getHead(), tick, first.frame.get() + tick + into, y, n);
    }
    else
    {
        stages[0].fft->forward (first.frame.get(), spectrum (0, channel, 0), stages[0].scratch.get());
        // A whole tick sums every partition here; the rest of a tick only the head, the others
        // having been summed when it began.
        sumPartitions (0, channel, 0, head == Head::whole ? partitionsInUse (0) : 1, 0);
        inverseInto (0, channel, block.get());
        if (head == Head::completing)
            for (int i = 0; i < n; ++i)
                y[i] += first.output.get()[into + i];
    }
    for (int s = 1; s < numStages; ++s)
    {
        if (stages[(size_t) s].capacity == 0)
            continue;
        const float* out = channel.stages[(size_t) s].output.get() + (position & (stages[(size_t) s].size - 1));
        for (int i = 0; i < n; ++i)
            y[i] += out[i];
    }
    std::memcpy (samples, y, sizeof (float) * (size_t) n);
}

void PartitionedConvolver::onTick() noexcept
{
    for (int s = 0; s < numStages; ++s)
    {
        auto& stage = stages[(size_t) s];
        if (stage.capacity == 0)
            continue;
        const int ticksPerBlock = stage.size / tick;
        const int into = position & (stage.size - 1);
        const int ticksDone = into == 0 ? ticksPerBlock : into / tick;

        // The next output's partitions 1.. use spectra this stage already has: spread them evenly
        // over the block's ticks. (The first stage sums them when its tick starts.)
        const int later = partitionsInUse (s) - 1;
        if (s > 0 && later > 0)
        {
            const int target = (later * ticksDone + ticksPerBlock - 1) / ticksPerBlock;
            for (auto& channel : channels)
                sumPartitions (s, channel, stage.summed + 1, target + 1, -1);
            stage.summed = std::max (stage.summed, target);
        }
        if (into == 0)
            endBlock (s);
    }
}

void PartitionedConvolver::endBlock (int s) noexcept
{
    auto& stage = stages[(size_t) s];
    const int count = partitionsInUse (s);
    // A stage the kernel does not reach costs only the copy that keeps its frame current; its
    // spectra start again from nothing when a kernel needs them.
    const bool transform = count > 0 && ! (s == 0 && tickTransformed);
    if (count == 0)
        stage.valid = 0;
    else if (transform)
        advance (s);
    for (auto& channel : channels)
    {
        auto& sc = channel.stages[(size_t) s];
        if (transform)
            stage.fft->forward (sc.frame.get(), spectrum (s, channel, 0), stage.scratch.get());
        std::memcpy (sc.frame.get(), sc.frame.get() + stage.size, sizeof (float) * (size_t) stage.size);
        if (s == 0)
            continue;
        if (count > 0)
        {
            sumPartitions (s, channel, 0, 1, 0);
            inverseInto (s, channel, sc.output.get());
        }
        else
        {
            clear (sc.output);
        }
    }
    stage.summed = 0;
    if (s == 0)
        tickTransformed = false;
}
} // namespace vesk
