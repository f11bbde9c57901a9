#pragma once

#include "processor/dsp/FftwBuffer.h"
#include "processor/dsp/PartitionedKernel.h"

#include <array>
#include <vector>

namespace vesk
{
/** Zero-latency convolution of up to a few channels with one PartitionedKernel, at any block
    size, on FFTW plans that never allocate.

    The kernel's head runs directly on the incoming samples; each stage keeps the spectra of its
    past input blocks and, at the end of each block, sums the kernel's partitions against them
    into the output of the next block. The partitions a stage's next output needs from spectra it
    already has are summed a slice at a time during the block before, so a block boundary costs
    about one partition per stage rather than all of them.

    The input history does not depend on the kernel: a new kernel set with setKernel() is exact
    from its first sample for whatever input the stages it reaches have heard. */
class PartitionedConvolver
{
public:
    /** Allocates for kernels up to maxKernelLength taps and forgets all input. */
    void prepare (int numChannels, int maxKernelLength);

    /** The longest kernel the last prepare() made room for. */
    int getMaxKernelLength() const noexcept { return preparedLength; }

    /** Forgets all input heard (as if it had been silence). No allocation. */
    void reset() noexcept;

    /** Uses another kernel from the next sample on (nullptr passes the input through). The kernel
        must outlive its use; its length must not exceed the prepared one. No allocation; costs
        about one block's worth of every stage's work. */
    void setKernel (const PartitionedKernel* newKernel) noexcept;
    const PartitionedKernel* getKernel() const noexcept { return kernel; }

    /** Convolves the channels in place. No allocation. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The output is exactly the convolution of the input with the kernel: a kernel length has
        been heard since the last reset() or markGap(), and every stage the kernel reaches has the
        spectra it needs (a stage no kernel reached computes none). */
    bool hasCompleteHistory() const noexcept;

    /** The input stops being continuous here (samples were skipped): the output is exact again
        once a kernel length has been heard. */
    void markGap() noexcept { heard = 0; }

private:
    static constexpr int numStages = PartitionedKernel::numStages;
    static constexpr int tick = PartitionedKernel::partitionSizes[0];
    static constexpr int longestPartition = PartitionedKernel::partitionSizes[numStages - 1];

    struct StageChannel
    {
        FftwBuffer frame;       // the last two input blocks
        FftwBuffer output;      // this block's output
        FftwBuffer accumulator; // next block's spectrum
        FftwBuffer spectra;     // ring of past input blocks' spectra
    };

    struct Channel
    {
        FftwBuffer head; // headLength - 1 past samples, then the current chunk
        std::array<StageChannel, numStages> stages;
    };

    struct Stage
    {
        int capacity = 0; // spectra the ring holds
        int newest = 0;   // ring index of the latest spectrum
        int valid = 0;    // spectra computed since the last reset
        int summed = 0;   // partitions of the next output summed so far
        FftwBuffer scratch;
        fftwf_plan forward = nullptr, inverse = nullptr;
    };

    void processChunk (Channel& channel, float* samples, int n) noexcept;
    void onTick (int numChannels) noexcept;
    void endBlock (int stage, int numChannels) noexcept;
    void sumPartition (int stage, Channel& channel, int partition, int age) noexcept;
    void inverseInto (int stage, Channel& channel) noexcept;
    const float* spectrum (int stage, const Channel& channel, int age) const noexcept;
    int partitionsInUse (int stage) const noexcept;

    std::vector<Channel> channels;
    std::array<Stage, numStages> stages;
    const PartitionedKernel* kernel = nullptr;
    int position = 0; // samples into the longest partition's block
    int preparedLength = 0;
    int heard = 0;
};
} // namespace vesk
