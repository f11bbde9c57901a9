#pragma once

#include "processor/dsp/FftwBuffer.h"

#include <array>
#include <vector>

namespace vesk
{
/** An FIR kernel cut into the partitions PartitionedConvolver runs, for blocks of a given tick
    (a power of two the host's block size allows, see tickFor()). Three stages of uniform
    partitions, each partition held as the spectrum of itself padded to twice its size: the first
    stage's partitions are one tick long and start at tap 0, so that a whole tick of input can be
    convolved with the kernel's head in the frequency domain without added latency; the stages
    after it grow eightfold, and each starts at the tap equal to its partition size, so its block
    of latency is hidden behind the taps before it. The last stage runs to the end of the kernel.
    The first tick of taps is also kept as it is, for ticks that arrive in pieces: those are
    convolved with the head directly.

    Built off the audio thread (allocates and runs FFTs); the audio thread only reads it. */
class PartitionedKernel
{
public:
    static constexpr int numStages = 3;
    static constexpr int stageGrowth = 8;
    static constexpr int shortestTick = 64;
    static constexpr int longestTick = 4096;

    /** The tick for host blocks of at most maxBlockSize samples: the largest power of two within
        it, at least shortestTick (shorter blocks pay for the direct head instead). */
    static int tickFor (int maxBlockSize) noexcept;

    PartitionedKernel (const float* taps, int length, double sampleRate, int tick);

    int getLength() const noexcept { return length; }
    double getSampleRate() const noexcept { return rate; }
    int getTick() const noexcept { return tick; }
    const std::vector<float>& getTaps() const noexcept { return taps; }

    /** The first tick of taps, zero beyond the kernel's end. */
    const float* getHead() const noexcept { return taps.data(); }

    int getNumPartitions (int stage) const noexcept { return partitions[(size_t) stage]; }

    /** Spectrum of one partition, binStride (size) floats in RealFft's packed split layout,
        already scaled for the unscaled inverse FFT. */
    const float* getSpectrum (int stage, int partition) const noexcept;

    static int partitionSize (int tick, int stage) noexcept { return tick << (3 * stage); }

    /** The tap a stage's first partition starts at. */
    static int firstTap (int tick, int stage) noexcept { return stage == 0 ? 0 : partitionSize (tick, stage); }

    /** Partitions a stage needs for a kernel of the given length. */
    static int partitionsFor (int tick, int stage, int kernelLength) noexcept;
    static int binStride (int size) noexcept { return FftwBuffer::alignedStride (2 * size); }

    /** The kernel for another sample rate or tick: same response in hertz, same gain. */
    PartitionedKernel rebuiltFor (double newRate, int newTick) const;

private:
    std::vector<float> taps; // at least a tick, zero-padded
    int length;
    double rate;
    int tick;
    std::array<int, numStages> partitions {};
    std::array<FftwBuffer, numStages> spectra;
};
} // namespace vesk
