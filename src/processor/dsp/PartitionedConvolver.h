#pragma once

#include "processor/dsp/FftwBuffer.h"
#include "processor/dsp/PartitionedKernel.h"
#include "processor/dsp/RealFft.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vesk
{
/** Zero-latency convolution of up to a few channels with one PartitionedKernel, at any block
    size, on FFTW plans that never allocate.

    The work follows the host's block size: prepare() picks a tick from the largest block the host
    will send (PartitionedKernel::tickFor), and kernels are partitioned for that tick. A whole tick
    of input that arrives at once is convolved with the kernel's first partitions in one forward and
    one inverse FFT, head included, so larger blocks cost less per sample; a tick that arrives in
    pieces (blocks shorter than prepared, odd ones, or blocks split off the tick's grid) runs the
    head directly on the samples of its first pieces, and the piece that completes it takes the
    head's output from one transform of the whole tick, with the same result. The later stages keep
    the spectra of their past input blocks and, at the end of each block, sum the kernel's
    partitions against them into the output of the next block. The partitions a stage's next output
    needs from spectra it already has are summed a slice at a time during the block before, so a
    block boundary costs about one partition per stage rather than all of them.

    The input history does not depend on the kernel: a new kernel set with setKernel() is exact
    from its first sample for whatever input the stages it reaches have heard. */
class PartitionedConvolver
{
public:
    /** Allocates for kernels up to maxKernelLength taps, partitioned for blocks of up to
        maxBlockSize samples, and forgets all input. A stage no such kernel reaches holds nothing. */
    void prepare (int numChannels, int maxKernelLength, int maxBlockSize);

    /** The longest kernel the last prepare() made room for. */
    int getMaxKernelLength() const noexcept { return preparedLength; }

    /** The tick kernels must be partitioned for. */
    int getTick() const noexcept { return tick; }

    /** Forgets all input heard (as if it had been silence). No allocation. */
    void reset() noexcept;

    /** Uses another kernel from the next sample on (nullptr passes the input through). The kernel
        must outlive its use; its length must not exceed the prepared one and its tick must be
        this convolver's. No allocation; costs about one block's worth of every stage's work. */
    void setKernel (const PartitionedKernel* newKernel) noexcept;
    const PartitionedKernel* getKernel() const noexcept { return kernel; }

    /** Convolves the channels in place, blocks of any size. No allocation. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The output is exactly the convolution of the input with the kernel: a kernel length has
        been heard since the last reset() or markGap(), and every stage the kernel reaches has the
        spectra it needs (a stage no kernel reached computes none). */
    bool hasCompleteHistory() const noexcept;

    /** The input stops being continuous here (samples were skipped): the output is exact again
        once a kernel length has been heard. */
    void markGap() noexcept { heard = 0; }

    /** Nothing heard since the last reset() or markGap(). */
    bool hasHeardNothing() const noexcept { return heard == 0; }

    /** reset(), with the partitions' blocks laid so that the next sample is `streamPosition` of a
        stream whose blocks start at its multiples. Two convolvers restarted on the same stream
        round alike from there on, whenever each of them started. No allocation. */
    void restartAt (std::int64_t streamPosition) noexcept;

private:
    static constexpr int numStages = PartitionedKernel::numStages;

    struct StageChannel
    {
        FftwBuffer frame; // the last two input blocks
        FftwBuffer output; // this block's output
        FftwBuffer accumulator; // next block's spectrum
        FftwBuffer spectra; // ring of past input blocks' spectra
    };

    struct Channel
    {
        std::array<StageChannel, numStages> stages;
    };

    struct Stage
    {
        int size = 0; // partition size
        int capacity = 0; // spectra the ring holds; 0: the stage holds nothing
        int newest = 0; // ring index of the latest spectrum
        int valid = 0; // spectra computed since the last reset
        int summed = 0; // partitions of the next output summed so far
        FftwBuffer scratch;
        const RealFft* fft = nullptr;
    };

    /** How a chunk's head is made: directly on its samples, or from one transform of its tick,
        which is here whole or completed by the chunk. */
    enum class Head
    {
        direct,
        whole,
        completing
    };

    void beginTick (bool whole) noexcept;
    void processChunk (Channel& channel, float* samples, int n, Head head) noexcept;
    void headOutput (Channel& channel) noexcept;
    void onTick() noexcept;
    void endBlock (int stage) noexcept;
    void advance (int stage) noexcept;
    /** Adds partitions first..end - 1 of the kernel, each against the spectrum of age p + ageOffset. */
    void sumPartitions (int stage, Channel& channel, int first, int end, int ageOffset) noexcept;
    void inverseInto (int stage, Channel& channel, float* destination) noexcept;
    float* spectrum (int stage, const Channel& channel, int age) const noexcept;
    int partitionsInUse (int stage) const noexcept;

    std::vector<Channel> channels;
    std::array<Stage, numStages> stages;
    FftwBuffer block; // one tick of output being assembled
    FftwBuffer spare; // one tick of silence for channels the caller does not pass
    const PartitionedKernel* kernel = nullptr;
    int tick = PartitionedKernel::shortestTick;
    int position = 0; // samples into the longest partition's block
    bool tickTransformed = false; // the first stage's spectrum of this tick is taken already
    int preparedLength = 0;
    int heard = 0;
};
} // namespace vesk
