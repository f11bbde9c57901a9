#pragma once

#include <cstdint>
#include <memory>

namespace vesk
{
class FracDelayLine;
class SmoothEngine;

/** Bells on the smooth engine moved in time (or feeding back) that hold still, run together.

    Such a bell reads its four taps, filters them and their dry twins, shapes the sums and writes
    its feedback, and each sub-band's recursion waits on its previous sample: run one bell after
    another, the work is bound by that wait and by one bell's scalar bookkeeping. The bank runs
    four bells' two channels side by side in 256-bit vectors, a bell and channel per lane, so that
    many independent recursions and shapers share each step; where the processor has 512-bit
    vectors, eight bells' two channels share one. It runs where the processor has 256-bit vectors
    and fused multiply-adds; elsewhere no bell joins it and each processes itself. Each member
    adds what its own process() would add, to within float rounding, and its state afterwards is
    what that would leave: a bell may leave the bank in any block and carry on by itself.

    Each block: join the members after their beginBlock(), then process() once. A bank kept from
    block to block starts a block whose members are those of the last one, in the same order, with
    nothing else having touched their sections or feedback since, from the coefficients and states
    its groups already hold. Its working memory (some tens of kilobytes) is allocated with the
    bank, not on the audio thread's stack. Allocates: construct it off the audio thread. */
class MovedBellBank
{
public:
    static constexpr int capacity = 24;

    MovedBellBank();
    ~MovedBellBank();

    /** A block with fewer members runs each one's own process() instead: a bell alone in a group
        of four or eight costs more than its engine's own stretches. */
    static constexpr int fewestMembers = 2;

    /** Takes the bell, after its beginBlock(), when it is moved in time or feeds back and nothing
        of it glides for the whole block. false: the engine processes the block itself, as it
        would without a bank. lineB and lineC are the band's lines, as process() would take them. */
    bool join (SmoothEngine& engine, FracDelayLine& lineB, FracDelayLine& lineC) noexcept;

    /** Every member reads input (the same for all) and adds its difference to output, as each
        engine's process() would; then the bank is empty again. */
    void process (const float* const* input, float* const* output, int channels, int numSamples) noexcept;

    int size() const noexcept { return count; }

private:
    struct Workspace;
    template <typename Lanes>
    void run (const float* const* input, float* const* output, int channels, int numSamples) noexcept;

    std::unique_ptr<Workspace> work;
    SmoothEngine* engines[capacity] {};
    FracDelayLine* lines[capacity] {};
    FracDelayLine* linesB[capacity] {};
    int count = 0;

    // The members of the last block and their engines' counts of state changes after it: while
    // those stand, the groups hold what the members' own sections and feedback hold.
    SmoothEngine* lastMembers[capacity] {};
    std::uint32_t lastChanges[capacity] {};
    int lastCount = 0, lastChannels = 0, lastLanes = 0;
};
} // namespace vesk
