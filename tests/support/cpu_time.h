#pragma once

#include <chrono>

// Processor time, which does not pass while the machine gives the processor to other work: for
// bounds on how long code takes, which wall time on a loaded machine would break.

// Of the calling thread, for work it does itself.
std::chrono::milliseconds threadCpuTime();
// Of the whole process, for work handed to other threads of it.
std::chrono::milliseconds processCpuTime();
// Of the calling thread in fractions of a millisecond, for figures of work that takes only a few.
double threadCpuMs();
