// Watches one thread for work an audio thread must never do: heap allocation and blocking lock calls.
#pragma once

#include <string>

namespace rtguard
{
// What the watched threads did while they were watched.
struct Counts
{
    long allocations = 0;   // malloc, calloc, realloc, aligned allocations and operator new
    long frees = 0;         // free and operator delete of a real pointer
    long lockCalls = 0;     // blocking lock calls: mutex lock, rwlock read/write lock, semaphore and condition waits
    long lockWaits = 0;     // those of the lock calls that found the lock taken and had to wait
};

// Marks the calling thread as watched for its lifetime (an audio thread wraps its render loop in one).
class ScopedWatch
{
public:
    ScopedWatch();
    ~ScopedWatch();
    ScopedWatch(const ScopedWatch&) = delete;
    ScopedWatch& operator=(const ScopedWatch&) = delete;
};

// Totals since the last reset, summed over every watched thread.
Counts counts();
void reset();

// A readable list of where the first few offences happened (symbolised call stacks), empty when none.
std::string report();
} // namespace rtguard
