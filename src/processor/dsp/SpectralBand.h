#pragma once

#include "processor/dsp/FftwBuffer.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace vesk
{
/** FFT engine: reworks a band in short-time spectra. Each channel is cut into Hann-windowed frames
    of N = 2^order samples (order 7..14) with a hop of N / 4. Inside the band, a positive amount
    drops the weakest (1 - amount)^3 of the bins (most of them just above 0, none at 1), a negative
    amount pulls each bin's phase advance toward its bin's centre frequency; the band gain is
    applied and the difference to the unprocessed spectrum is resynthesised. The result is exactly N samples late,
    which is the engine's latency.

    Everything is sized for order 14 in prepare(), so changing the order never allocates; release()
    gives the rings back while the band is not used. */
class SpectralBand
{
public:
    static constexpr int numChannels = 2;
    static constexpr int minOrder = 7;
    static constexpr int maxOrder = 14;
    static constexpr int defaultOrder = 11;

    SpectralBand();
    ~SpectralBand();
    SpectralBand (const SpectralBand&) = delete;
    SpectralBand& operator= (const SpectralBand&) = delete;

    /** Allocates for the largest order and sets order 11. staggerIndex spreads the frames in
        time: channel c of index s starts its hops at the base-2 radical inverse of 2s + c as a
        fraction of a hop, so frames of many bands and channels fall in different blocks. */
    void prepare (double sampleRate, int staggerIndex);

    /** Frees the channels' rings and phases, most of what prepare() allocates; prepare() again
        before processing. */
    void release();

    /** Clears rings and phases of both channels; the order in use is kept. */
    void reset() noexcept;

    /** Per-block set-up. gainLinear is the band's linear gain (clamped to 0..8), amount its time
        amount (clamped to -1..1), orderRequest the wanted order (7 when 6 or less, at most 14);
        a new order takes effect at the next channel-0 sample and clears the band. */
    void setTargets (float frequencyHz, float q, float amount, float gainLinear, int orderRequest) noexcept;

    /** One sample of one channel; channel 0 of a sample must come first. */
    float processSample (float x, int channel) noexcept
    {
        if (channel == 0 && order != requestedOrder)
            setFftOrder (requestedOrder);

        auto& ch = channels[(size_t) channel];
        const int n = 1 << order;
        ch.input[(size_t) ch.writePos] = x;
        const float y = ch.output[(size_t) ch.readPos];
        ch.output[(size_t) ch.readPos] = 0.0f;
        ch.writePos = (ch.writePos + 1) & (n - 1);
        ch.readPos = (ch.readPos + 1) & (2 * n - 1);

        if (++ch.hopCounter >= n / 4)
        {
            ch.hopCounter = 0;
            processFrame (channel, n, n / 4);
        }
        return std::clamp (y, -4.0f, 4.0f);
    }

    int getOrder() const noexcept { return order; }

    /** Frame latency in samples of the order in use. */
    int getLatencySamples() const noexcept { return 1 << order; }

private:
    struct Channel
    {
        std::vector<float> input, output, analysisPhase, synthesisPhase;
        int writePos = 0, readPos = 0, hopCounter = 0;
        float hopPhase = 0.0f;
        // How far into each array samples may have been written since it was last all zero, so
        // that an order change clears only what the new order reads and was ever dirtied.
        int usedInput = 0, usedOutput = 0, usedPhases = 0;
    };

    void setFftOrder (int newOrder) noexcept;
    void processFrame (int channel, int n, int hop) noexcept;

    double sampleRate = 48000.0;
    float frequency = 1000.0f, bandQ = 1.0f, amount = 0.0f, gain = 1.0f;
    int order = defaultOrder, requestedOrder = defaultOrder;

    // Each order's transforms, planned once for the program, executed without allocating.
    std::array<fftwf_plan, maxOrder - minOrder + 1> forwardPlans {}, inversePlans {};
    FftwBuffer frame; // N floats: the windowed frame, then the resynthesised one
    FftwBuffer spectrum; // N/2 + 1 interleaved complex bins
    std::vector<float> magnitudes; // ranking scratch
    std::array<Channel, numChannels> channels;
};
} // namespace vesk
