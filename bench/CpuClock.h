#pragma once

#include <ctime>

namespace vesk::bench
{
/** CPU time of the calling thread, which a busy machine's preemptions do not inflate. */
inline double threadCpuSeconds() noexcept
{
    timespec ts {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double) ts.tv_sec + 1.0e-9 * (double) ts.tv_nsec;
}
} // namespace vesk::bench
