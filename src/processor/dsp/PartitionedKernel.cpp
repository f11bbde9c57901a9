/*
 * Cuts an FIR kernel into the frequency-domain partitions the convolver runs, and resamples
 * kernels for another rate or tick. The constructor zero-pads the taps to at least one tick, then
 * fills every stage with scaled spectra of partitions padded to twice their size; partitionsFor
 * fixes which taps each stage covers. rebuiltFor makes its taps first and then builds a new kernel
 * through that same constructor.
 */
#include "processor/dsp/PartitionedKernel.h"

#include "processor/dsp/FftwPlanner.h"
#include "processor/dsp/RealFft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace vesk
{
static_assert (PartitionedKernel::stageGrowth == 1 << 3, "partitionSize() shifts by three bits a stage");

// Clamps to 64..4096, then rounds down to a power of two: 1000 gives 512, 30 gives 64, 5000 gives
// 4096.
int PartitionedKernel::tickFor (int maxBlockSize) noexcept
{
    return (int) std::bit_floor ((unsigned) std::clamp (maxBlockSize, shortestTick, longestTick));
}

// taps gets at least a tick of room so getHead() always reads one whole tick, with zeros past the
// kernel; a negative length counts as empty.
PartitionedKernel::PartitionedKernel (const float* source, int numTaps, double sampleRate, int tickSize)
    : taps ((size_t) std::max (numTaps, tickSize), 0.0f), length (std::max (numTaps, 0)), rate (sampleRate), tick (tickSize)
{
    std::copy_n (source, length, taps.begin());

    for (int s = 0; s < numStages; ++s)
    {
        const int size = partitionSize (tick, s);
        const int stride = binStride (size);
        const int count = partitionsFor (tick, s, length);
        partitions[(size_t) s] = count;
        // A stage with no partitions gets no spectra buffer.
        if (count == 0)
            continue;

        spectra[(size_t) s].allocate ((size_t) (count * stride));
        FftwBuffer padded ((size_t) (2 * size)), scratch ((size_t) (2 * size));
        const auto& fft = FftwPlanner::real (2 * size);
        // The convolver's inverse transform is unscaled; the scale goes here, once.
        const float scale = 1.0f / (float) (2 * size);
        for (int p = 0; p < count; ++p)
        {
            const int first = firstTap (tick, s) + size * p;
            const int n = std::clamp (length - first, 0, size);
            // The upper half stays zero, so the circular product of two 2 * size transforms holds
            // the linear convolution of a block with this partition.
            std::fill_n (padded.get(), 2 * size, 0.0f);
            for (int i = 0; i < n; ++i)
                padded.get()[i] = taps[(size_t) (first + i)] * scale;
            fft.forward (padded.get(), spectra[(size_t) s].get() + (size_t) (p * stride), scratch.get());
        }
    }
}

const float* PartitionedKernel::getSpectrum (int stage, int partition) const noexcept
{
    return spectra[(size_t) stage].get() + (size_t) (partition * binStride (partitionSize (tick, stage)));
}

int PartitionedKernel::partitionsFor (int tick, int stage, int kernelLength) noexcept
{
    const int size = partitionSize (tick, stage);
    const int first = firstTap (tick, stage);
    // A stage ends where the next one starts. With tick 64 and 1000 taps: stage 0 covers 0..511 in
    // 8 partitions, stage 1 covers 512..999 in 1, and stage 2 (first tap 4096) gets none.
    const int end = stage + 1 < numStages ? std::min (kernelLength, partitionSize (tick, stage + 1)) : kernelLength;
    return end > first ? (end - first + size - 1) / size : 0;
}

PartitionedKernel PartitionedKernel::rebuiltFor (double newRate, int newTick) const
{
    // The response is unchanged in hertz, so only the partitions need to be rebuilt.
    if (newRate == rate || length == 0)
        return PartitionedKernel (taps.data(), length, newRate, newTick);

    // Tap n of the new kernel is the old kernel at time n / newRate, band-limited to the lower of
    // the two rates' Nyquist frequencies by a Lanczos window (symmetric, so no added delay); the
    // taps scale with the ratio so that the kernel keeps its gain.
    constexpr int lobes = 8;
    const double speed = rate / newRate;
    // When going down in rate, the window widens by the ratio, which lowers its cutoff to the new
    // Nyquist frequency.
    const double width = std::max (1.0, speed);
    const auto lanczos = [] (double x)
    {
        // At x = 0 the formula is 0 / 0; its limit is 1.
        if (std::abs (x) < 1.0e-9)
            return 1.0;
        if (std::abs (x) >= lobes)
            return 0.0;
        const double px = std::numbers::pi * x;
        return lobes * std::sin (px) * std::sin (px / lobes) / (px * px);
    };
    // From 48 kHz to 96 kHz, speed is 0.5 and 1000 taps become 2000, each scaled by 0.5.
    const int newLength = std::max (1, (int) std::lround (length / speed));
    std::vector<float> out ((size_t) newLength);
    for (int n = 0; n < newLength; ++n)
    {
        const double t = n * speed;
        const int first = std::max (0, (int) std::ceil (t - lobes * width));
        const int last = std::min (length - 1, (int) std::floor (t + lobes * width));
        double sum = 0.0;
        for (int k = first; k <= last; ++k)
            sum += taps[(size_t) k] * lanczos ((t - k) / width);
        out[(size_t) n] = (float) (sum * speed / width);
    }
    return PartitionedKernel (out.data(), newLength, newRate, newTick);
}
} // namespace vesk
