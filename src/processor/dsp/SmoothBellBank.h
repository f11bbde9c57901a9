#pragma once

#include <cstdint>

namespace vesk
{
class FracDelayLine;
class SmoothEngine;
struct SharedBandInput;

/** Bells at rest on the smooth engine that read the same input (parallel routing), run together.

    A bell at rest computes only its four dry sub-bands, and each sub-band's recursion waits on its
    previous sample: run one bell after another, the work is bound by that wait. The bank runs the
    sub-bands of eight bells side by side in one 256-bit vector (sixteen in 512 bits where the
    processor has those), so many independent recursions share each step. It runs where the
    processor has 256-bit vectors and fused multiply-adds; elsewhere no bell joins it and each
    processes itself. Each member adds what its own process()
    would add, to within float rounding, and its state afterwards is what that would leave: a bell
    may leave the bank in any block and carry on by itself.

    Their lines keep the history a later move reads without writing it: the bank writes the
    block's input once into the shared ring, and the members' lines borrow it from there
    (DelayStorage::borrow). A bell that leaves copies back what it reads before it reads it.

    Each block: begin(), join the members after their beginBlock(), then process() once. A bank
    kept from block to block starts a block whose members are those of the last one, in the same
    order, from the coefficients and states it already holds. */
class SmoothBellBank
{
public:
    static constexpr int capacity = 24;

    /** Starts a block. shared: the ring the members' lines borrow from; it must be allocated at
        least as long as the longest of those lines and outlive every bell that borrowed from it.
        No ring: no bell joins. */
    void begin (SharedBandInput* shared) noexcept;

    /** Takes the bell, after its beginBlock(), when it is at rest for the whole block with nothing
        gliding and line C's delay equal to the other members'. false: the engine processes the
        block itself, as it would without a bank. */
    bool join (SmoothEngine& engine, FracDelayLine& lineC) noexcept;

    /** Every member reads input (the same for all) and adds its difference to output, as each
        engine's process() would; then the bank is empty again. */
    void process (const float* const* input, float* const* output, int channels, int numSamples) noexcept;

    int size() const noexcept { return count; }

    static constexpr int groupStorageBytes = 5120;

private:
    SharedBandInput* history = nullptr;
    int lanes = 0; // the width of the kernel chosen for this block; 0: none, no bell joins
    SmoothEngine* engines[capacity] {};
    FracDelayLine* lines[capacity] {};
    int count = 0;

    // The members of the last block, whose coefficients and filter states the groups still hold
    // (each member's own are the same: they were written back). A member at rest whose state
    // anything else touched could not have joined again, so the same members, in the same order,
    // mean the same groups.
    SmoothEngine* lastMembers[capacity] {};
    int lastCount = 0, lastChannels = 0, lastLanes = 0;
    alignas (64) unsigned char groups[groupStorageBytes];
};
} // namespace vesk
