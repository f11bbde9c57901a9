#pragma once

namespace vesk::test
{
/** Counts the allocations the calling thread makes while it exists. The test binary replaces the
    global allocation functions (AllocationGuard.cpp) so that every operator new is seen; other
    threads, such as JUCE's kernel loader, are not counted. Counters may nest. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    /** Allocations on this thread since construction. */
    int count() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    long long start;
    bool wasArmed;
};
} // namespace vesk::test
