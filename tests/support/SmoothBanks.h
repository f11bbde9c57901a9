#pragma once

// The processor's band loop around the smooth engine's banks, for testing them on their own.

#include "processor/dsp/MovedBellBank.h"
#include "processor/dsp/SharedBandInput.h"
#include "processor/dsp/SmoothBellBank.h"
#include "support/BandEngineHarness.h"

namespace vesk::test
{
/** How many bells each bank ran, summed over the blocks. */
struct BankCounts
{
    long resting = 0, moved = 0;
};

/** The banks and the shared input their bells' lines borrow from, kept from block to block as
    the processor keeps them. */
struct Banks
{
    explicit Banks (double rate = engineRate) { shared.allocate (SmoothEngine::tapLineLength (rate, 0)); }

    SharedBandInput shared;
    SmoothBellBank resting;
    MovedBellBank moved;
};

/** renderSmoothParallel as the processor's band loop runs it: a bell at rest is left to the bank
    for bells at rest, a bell moved in time that holds still to the bank for those, the others
    process themselves, then the banks run. The bank for moved bells is offered them only in every
    movedBankEvery-th block: in the others they run themselves, taking over from the bank. */
inline Channels renderWithBanks (const std::vector<SmoothBand*>& bands, const Channels& input, int latencySamples, int blockSize,
                                 Banks& banks, BankCounts& joined, int movedBankEvery = 1)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = (int) input.size();
    const size_t length = input[0].size();
    Channels out = latencyAlignedDry (input, latencySamples);

    auto& resting = banks.resting;
    auto& moved = banks.moved;
    for (size_t start = 0, block = 0; start < length; start += (size_t) blockSize, ++block)
    {
        resting.begin (&banks.shared);
        const bool movedBank = block % (size_t) movedBankEvery == 0;
        const int n = (int) std::min ((size_t) blockSize, length - start);
        const float* in[2] { input[0].data() + start, input[(size_t) channels - 1].data() + start };
        float* o[2] { out[0].data() + start, out[(size_t) channels - 1].data() + start };
        for (auto* band : bands)
        {
            band->lineB.setTargetDelay ((float) (band->delayMs / 1000.0 * band->rate));
            band->lineC.setTargetDelay ((float) (band->alignMs / 1000.0 * band->rate));
            band->engine.beginBlock (band->targets, band->entering, 1.0f, band->lineB, band->lineC);
            band->entering = false;
            if (! (resting.join (band->engine, band->lineC) || (movedBank && moved.join (band->engine, band->lineC))))
                band->engine.process (in, o, channels, n, band->lineB, band->lineC);
        }
        joined.resting += resting.size();
        joined.moved += moved.size();
        resting.process (in, o, channels, n);
        moved.process (in, o, channels, n);
    }
    return out;
}
} // namespace vesk::test
