// Where an export's control ticks fall, for the ways hosts start and run an export.
#include "processor/OfflineTickGrid.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vesk
{
namespace
{
constexpr int period = 100;

/** One host block: where the host says it is (nothing: transport stopped) and its length. */
struct HostBlock
{
    std::optional<std::int64_t> position;
    int length;
};

/** A tick: the audio sample it fell on (counted from the first block) and its grid index. */
struct Tick
{
    std::int64_t audio;
    std::optional<std::int64_t> grid;
    bool operator== (const Tick&) const = default;
};

std::vector<Tick> ticksFor (const std::vector<HostBlock>& blocks)
{
    OfflineTickGrid grid;
    grid.startWithTick();
    std::vector<Tick> ticks;
    std::int64_t audio = 0;
    for (const auto& b : blocks)
    {
        grid.beginBlock ({ b.position.has_value(), b.position.value_or (0) }, b.length, period);
        for (int offset = 0; offset < b.length;)
        {
            if (grid.isTickAt (offset))
                ticks.push_back ({ audio + offset, grid.ticked (offset) });
            const int n = std::min (b.length - offset, grid.samplesToNextTick (offset));
            EXPECT_GT (n, 0);
            grid.advance (n);
            offset += n;
        }
        audio += b.length;
    }
    return ticks;
}

/** Blocks of `size` playing from `start` over `length` samples of timeline. */
std::vector<HostBlock> playing (std::int64_t start, int length, int size)
{
    std::vector<HostBlock> blocks;
    for (int done = 0; done < length; done += size)
        blocks.push_back ({ start + done, std::min (size, length - done) });
    return blocks;
}

std::vector<HostBlock> operator+ (std::vector<HostBlock> a, const std::vector<HostBlock>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

/** The timeline samples of the ticks from `fromAudio` on, given the timeline sample there. */
std::vector<std::int64_t> timelineOf (const std::vector<Tick>& ticks, std::int64_t fromAudio, std::int64_t timelineThere)
{
    std::vector<std::int64_t> out;
    for (const auto& t : ticks)
        if (t.audio >= fromAudio)
            out.push_back (t.audio - fromAudio + timelineThere);
    return out;
}
} // namespace

// Whatever the host's block size, pre-roll or start position, once the timeline plays on the
// ticks fall on the same timeline samples: the whole multiples of the period.
TEST (OfflineTickGrid, TicksKeepToTheTimelineHoweverTheExportStarts)
{
    const std::vector<std::int64_t> expected { 0, 100, 200, 300, 400, 500, 600, 700 };
    struct Case
    {
        const char* what;
        std::vector<HostBlock> blocks;
        std::int64_t audioAtZero; // the audio sample at which timeline 0 plays
    };
    const Case cases[] = {
        { "blocks of 64 from 0", playing (0, 800, 64), 0 },
        { "blocks of 100 from 0", playing (0, 800, 100), 0 },
        { "one block of 800", playing (0, 800, 800), 0 },
        { "blocks of 37 after a pre-roll from -250", playing (-250, 1050, 37), 250 },
        { "blocks of 64 after a pre-roll repeating 0", std::vector<HostBlock> (5, { 0, 64 }) + playing (0, 800, 64), 320 },
        { "blocks of 64 after the transport stood", std::vector<HostBlock> (3, { std::nullopt, 64 }) + playing (0, 800, 64),
          192 },
    };
    for (const auto& c : cases)
    {
        const auto ticks = ticksFor (c.blocks);
        EXPECT_EQ (timelineOf (ticks, c.audioAtZero, 0), expected) << c.what;
        for (const auto& t : ticks)
            if (t.audio >= c.audioAtZero)
                EXPECT_EQ (t.grid, (t.audio - c.audioAtZero) / period) << c.what;
    }
}

// The first block, and a block that does not continue the timeline where the last one ended (a
// jump, a position repeated), starts with a tick of its own; on a stopped transport ticks fall
// every period of audio, counted from the last tick.
TEST (OfflineTickGrid, StartsOfStretchesAndStoppedTransportsTickByAudio)
{
    struct Case
    {
        const char* what;
        std::vector<HostBlock> blocks;
        std::vector<Tick> expected;
    };
    const Case cases[] = {
        { "a start off the grid", playing (30, 200, 64), { { 0, std::nullopt }, { 70, 1 }, { 170, 2 } } },
        { "a repeated position",
          std::vector<HostBlock> (3, { 310, 64 }),
          { { 0, std::nullopt }, { 64, std::nullopt }, { 128, std::nullopt } } },
        { "a jump back",
          playing (0, 128, 64) + playing (1050, 128, 64),
          { { 0, 0 }, { 100, 1 }, { 128, std::nullopt }, { 178, 11 } } },
        { "a stopped transport",
          std::vector<HostBlock> (4, { std::nullopt, 64 }),
          { { 0, std::nullopt }, { 100, std::nullopt }, { 200, std::nullopt } } },
        { "stopping after a grid tick",
          playing (0, 128, 64) + std::vector<HostBlock> (3, { std::nullopt, 64 }),
          { { 0, 0 }, { 100, 1 }, { 200, std::nullopt }, { 300, std::nullopt } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ticksFor (c.blocks), c.expected) << c.what;
}
} // namespace vesk
