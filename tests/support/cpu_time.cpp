/*
 * Reads the processor-time clocks of the thread and the process through clock_gettime and converts
 * them to milliseconds.
 */
#include "tests/support/cpu_time.h"

#include <ctime>

namespace {

std::chrono::nanoseconds cpuTime(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

} // namespace

std::chrono::milliseconds threadCpuTime()
{
    // The cast drops fractions: 1.9 ms of work reads as 1, where threadCpuMs gives 1.9.
    return std::chrono::duration_cast<std::chrono::milliseconds>(cpuTime(CLOCK_THREAD_CPUTIME_ID));
}

std::chrono::milliseconds processCpuTime()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(cpuTime(CLOCK_PROCESS_CPUTIME_ID));
}

double threadCpuMs()
{
    return std::chrono::duration<double, std::milli>(cpuTime(CLOCK_THREAD_CPUTIME_ID)).count();
}
