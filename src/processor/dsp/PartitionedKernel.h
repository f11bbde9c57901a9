#pragma once

#include "processor/dsp/FftwBuffer.h"

#include <array>
#include <vector>

namespace vesk
{
/** An FIR kernel cut into the partitions PartitionedConvolver runs: its first headLength taps as
    they are (convolved directly, so the convolver adds no latency), then three stages of uniform
    partitions of 64, 512 and 4096 taps, each partition held as the spectrum of itself padded to
    twice its size. Stage s starts at the tap equal to its partition size, so each stage's block of
    latency is hidden behind the taps before it; the last stage runs to the end of the kernel.

    Built off the audio thread (allocates and runs FFTs); the audio thread only reads it. */
class PartitionedKernel
{
public:
    static constexpr int headLength = 64;
    static constexpr int numStages = 3;
    static constexpr std::array<int, numStages> partitionSizes { 64, 512, 4096 };

    PartitionedKernel (const float* taps, int length, double sampleRate);

    int getLength() const noexcept { return length; }
    double getSampleRate() const noexcept { return rate; }
    const std::vector<float>& getTaps() const noexcept { return taps; }

    /** The first headLength taps, zero beyond the kernel's end. */
    const float* getHead() const noexcept { return taps.data(); }

    int getNumPartitions (int stage) const noexcept { return partitions[(size_t) stage]; }

    /** Spectrum of one partition: partition size + 1 interleaved complex bins, zero beyond up to
        binStride (stage) floats, already scaled for the unscaled inverse FFT. */
    const float* getSpectrum (int stage, int partition) const noexcept;

    /** Partitions stage s needs for a kernel of the given length. */
    static int partitionsFor (int stage, int kernelLength) noexcept;
    static int binStride (int stage) noexcept { return FftwBuffer::alignedStride (2 * (partitionSizes[(size_t) stage] + 1)); }

    /** The kernel for another sample rate: same response in hertz, same gain. */
    PartitionedKernel resampledTo (double newRate) const;

private:
    std::vector<float> taps; // at least headLength, zero-padded
    int length;
    double rate;
    std::array<int, numStages> partitions {};
    std::array<FftwBuffer, numStages> spectra;
};
} // namespace vesk
