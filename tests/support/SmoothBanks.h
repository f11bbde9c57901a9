#pragma once

// The processor's band loop around the smooth engine's banks, for testing them on their own.

#include "processor/dsp/MovedBellBank.h"
#include "processor/dsp/SharedBandInput.h"
#include "processor/dsp/SmoothBellBank.h"
#include "processor/dsp/WideLanes.h"
#include "support/BandEngineHarness.h"
#include "support/ReferenceSmoothEngine.h"

#include <memory>
#include <vector>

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

/** Limits the banks' vectors to lanes floats (below 8: the banks are off) while it lives. */
struct BankLanes
{
    explicit BankLanes (int lanes) { wide::limitLanesForTesting (lanes); }
    ~BankLanes() { wide::limitLanesForTesting (16); }
    BankLanes (const BankLanes&) = delete;
    BankLanes& operator= (const BankLanes&) = delete;
};

/** check (lanes) at each vector width the banks have, 8 and 16 lanes (where the processor has
    them), with the banks limited to it. */
template <typename Check>
void atEachWidth (Check&& check)
{
    for (const int lanes : { 8, 16 })
    {
        const BankLanes limit (lanes);
        check (lanes);
    }
}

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
            if (! (resting.join (band->engine, band->lineC)
                   || (movedBank && moved.join (band->engine, band->lineB, band->lineC))))
                band->engine.process (in, o, channels, n, band->lineB, band->lineC);
        }
        joined.resting += resting.size();
        joined.moved += moved.size();
        resting.process (in, o, channels, n);
        moved.process (in, o, channels, n);
    }
    return out;
}

/** Bells run through the banks beside the same bells on the reference engine (today's engine as
    it was), for a null of one against the other: set both alike, play segment after segment, and
    compare out[0] (banks) with out[1] (reference). The banks are kept over the segments. */
struct BankNull
{
    using ReferenceBand = SmoothBandOf<reference::SmoothEngine>;

    BankNull (int bells, size_t channels) : out { Channels (channels), Channels (channels) }
    {
        for (int b = 0; b < bells; ++b)
        {
            bands.push_back (std::make_unique<SmoothBand>());
            references.push_back (std::make_unique<ReferenceBand>());
        }
    }

    /** SmoothBand::set on bell b and its reference. */
    template <typename... Settings>
    void set (int b, Settings... settings)
    {
        bands[(size_t) b]->set (settings...);
        references[(size_t) b]->set (settings...);
    }

    /** The first `playing` bells (all: -1) play part through the banks and through the reference. */
    void play (const Channels& part, int latencySamples, int blockSize, int movedBankEvery = 1, int playing = -1)
    {
        std::vector<SmoothBand*> banded;
        std::vector<ReferenceBand*> referenced;
        for (size_t b = 0; b < (playing < 0 ? bands.size() : (size_t) playing); ++b)
        {
            banded.push_back (bands[b].get());
            referenced.push_back (references[b].get());
        }
        append (out[0], renderWithBanks (banded, part, latencySamples, blockSize, banks, joined, movedBankEvery));
        append (out[1], renderSmoothParallel<ReferenceBand> (referenced, part, latencySamples, blockSize));
    }

    std::vector<std::unique_ptr<SmoothBand>> bands;
    std::vector<std::unique_ptr<ReferenceBand>> references;
    Banks banks;
    BankCounts joined;
    Channels out[2];
};
} // namespace vesk::test
