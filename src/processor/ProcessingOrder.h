#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vesk
{
/** The serial processing order, a permutation of the 20 band slots.

    Published as one unit through a sequence counter, so the audio thread never sees half an old
    and half a new order (which would run one band twice and skip another for a block). One writer
    (the message thread). The reader tries a bounded number of times and otherwise keeps the order
    it had, which is always a whole one. */
class ProcessingOrder
{
public:
    static constexpr int size = 20;
    using Order = std::array<int, size>;

    ProcessingOrder()
    {
        for (int i = 0; i < size; ++i)
            slots[(size_t) i].store (i, std::memory_order_relaxed);
    }

    void publish (const Order& order) noexcept
    {
        sequence.fetch_add (1, std::memory_order_acq_rel); // odd: writing
        // Release stores: a reader that sees any new slot also sees the odd count before it.
        for (int i = 0; i < size; ++i)
            slots[(size_t) i].store (order[(size_t) i], std::memory_order_release);
        sequence.fetch_add (1, std::memory_order_release); // even: complete
    }

    /** Copies the published order into `out` when a whole one could be read; leaves `out` as it
        was otherwise. */
    bool read (Order& out) const noexcept
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;
            Order copy;
            // Acquire loads keep the second read of the count after every slot's, with no fence
            // (which ThreadSanitizer cannot follow).
            for (int i = 0; i < size; ++i)
                copy[(size_t) i] = slots[(size_t) i].load (std::memory_order_acquire);
            if (sequence.load (std::memory_order_relaxed) == before)
            {
                out = copy;
                return true;
            }
        }
        return false;
    }

    Order read() const noexcept
    {
        Order order;
        for (int i = 0; i < size; ++i)
            order[(size_t) i] = i;
        read (order);
        return order;
    }

private:
    std::array<std::atomic<int>, size> slots;
    std::atomic<std::uint32_t> sequence { 0 };
};
} // namespace vesk
