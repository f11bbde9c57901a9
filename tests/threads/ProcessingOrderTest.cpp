// The processing order goes from the control tick to the audio thread in one hand-over that a
// reader may catch half way; what the audio thread reads must always be one whole order.
#include "processor/ProcessingOrder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vesk
{
TEST (ControlTimer, ProcessingOrderIsNeverReadTorn)
{
    ProcessingOrder order;
    std::atomic<bool> stop { false };
    std::thread writer (
        [&]
        {
        ProcessingOrder::Order a {}, b {};
        for (int i = 0; i < 20; ++i)
        {
            a[(size_t) i] = i;
            b[(size_t) i] = 19 - i;
        }
        for (int n = 0; ! stop.load(); ++n)
            order.publish ((n & 1) ? a : b);
    });
    // The reader starts from a whole order and keeps the last whole one when a read collides.
    ProcessingOrder::Order seen {};
    for (int k = 0; k < 20; ++k)
        seen[(size_t) k] = k;
    int torn = 0;
    for (int i = 0; i < 200000; ++i)
    {
        order.read (seen);
        const bool ascending = seen[0] == 0;
        for (int k = 0; k < 20; ++k)
            torn += seen[(size_t) k] != (ascending ? k : 19 - k);
    }
    stop.store (true);
    writer.join();
    EXPECT_EQ (torn, 0) << "half an old and half a new order";
}
} // namespace vesk
