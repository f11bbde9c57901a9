#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vesk::test
{
/** One allocator call seen by the guard: its size (0 for a release) and its call stack, innermost
    frame first, as "function (module)". */
struct AllocatorCall
{
    std::size_t size = 0;
    std::vector<std::string> stack;

    bool stackContains (const std::string& text) const;
    std::string describe() const;
};

/** Counts the allocator calls the calling thread makes while it exists: operator new and delete in
    all their forms, malloc, calloc, realloc, free, memalign, posix_memalign, aligned_alloc, valloc
    and pvalloc, from our code or from any library (a loaded plug-in module included). The test
    executables interpose those functions (AllocationGuard.cpp); under AddressSanitizer, which owns
    the allocator, the sanitizer's allocation hooks are used instead. Other threads, such as a
    kernel loader, are not counted. Counters may nest. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    /** Allocator calls on this thread since construction. */
    int count() const noexcept;

    /** The first calls since construction (up to a few dozen) with their stacks. Symbolising
        allocates: call it once the watched code has run. */
    std::vector<AllocatorCall> calls() const;

    /** The count and the first call, for a failure message. */
    std::string describe() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    long long start;
    bool wasArmed;
};
} // namespace vesk::test
