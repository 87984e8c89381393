// Replaces the C allocator entry points and the blocking pthread and semaphore calls in the test binary, so that
// work done on a watched thread is counted. Every replacement forwards to the C library's own function; only a
// thread inside a ScopedWatch is counted, every other thread pays one thread-local read.
#include "RealtimeGuard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <semaphore.h>

// Counts heap and blocking calls made by watched threads and remembers where the first few came
// from. A ScopedWatch marks its thread; each replaced C function then passes through note(),
// directly or by way of lockCounted(), which bumps an atomic counter and has remember() store a
// call stack, before the real function does the work. The allocator forwards to the __libc_ names
// declared here, while the lock functions look up theirs with dlsym on first use. Counters and
// stacks are shared by all threads, so call reset() before a watch, and counts() and report() once
// it has ended.
extern "C"
{
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace
{
enum class Offence
{
    allocation,
    release,
    lockCall,
    lockWait
};

// A plain flag, not a depth: the end of an inner ScopedWatch also ends the counting for an outer
// one on the same thread.
thread_local bool watched = false;
thread_local bool insideGuard = false;   // the guard's own work (taking a call stack) is never counted

std::atomic<long> allocations { 0 }, frees { 0 }, lockCalls { 0 }, lockWaits { 0 };

// The first offences keep their call stacks; the report names them.
constexpr int maxRecorded = 6;
constexpr int maxFrames = 28;
// Fixed-size storage, so recording an offence needs no heap memory of its own.
struct Recorded
{
    Offence kind;
    int depth;
    void* frames[maxFrames];
};
Recorded recorded[maxRecorded];
// Keeps rising past maxRecorded, so readers must clamp it before using it as a number of filled
// slots.
std::atomic<int> recordedClaims { 0 };

void remember(Offence kind)
{
    // The atomic increment gives each thread its own slot. The seventh offence gets slot 6 and
    // stores no stack, though note() has already counted it.
    const int slot = recordedClaims.fetch_add(1);
    if (slot >= maxRecorded)
        return;
    recorded[slot].kind = kind;
    recorded[slot].depth = backtrace(recorded[slot].frames, maxFrames);
}

// True when the call should be counted; counts it and keeps its call stack.
bool note(Offence kind)
{
    // The flag test comes first, and insideGuard stops allocations or locks made while taking the
    // stack from coming back in here.
    if (! watched || insideGuard)
        return false;

    insideGuard = true;
    switch (kind)
    {
        case Offence::allocation: allocations.fetch_add(1); break;
        case Offence::release: frees.fetch_add(1); break;
        case Offence::lockCall: lockCalls.fetch_add(1); break;
        case Offence::lockWait: lockWaits.fetch_add(1); break;
    }
    remember(kind);
    insideGuard = false;
    return true;
}

// RTLD_NEXT searches the libraries after this binary. A plain lookup could find the replacement
// itself, which would then call itself without end.
template <typename Function>
Function realFunction(const char* name)
{
    // dlsym allocates through the C library's own allocator entry points, which are not counted here.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using MutexFn = int (*)(pthread_mutex_t*);
using RwFn = int (*)(pthread_rwlock_t*);
using SemFn = int (*)(sem_t*);
using CondWaitFn = int (*)(pthread_cond_t*, pthread_mutex_t*);
using CondTimedWaitFn = int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*);

// Lock first by trying: a lock that was free is a lock call, a lock that was taken is also a wait.
template <typename Lock, typename Fn>
int lockCounted(Lock* lock, Fn& tryFn, Fn& lockFn, const char* tryName, const char* lockName, int busy)
{
    // Both references lead to statics in the calling replacement, so each lookup is kept for later
    // calls. It is done on unwatched threads too, since they also need lockFn.
    if (lockFn == nullptr)
        lockFn = realFunction<Fn>(lockName);
    if (tryFn == nullptr)
        tryFn = realFunction<Fn>(tryName);

    if (watched && ! insideGuard)
    {
        note(Offence::lockCall);
        const int result = tryFn(lock);
        // Anything but busy is final, whether the lock was obtained or the call failed. A free
        // mutex therefore adds one lock call; a taken one adds a lock call and a lock wait, then
        // blocks in lockFn.
        if (result != busy)
            return result;
        note(Offence::lockWait);
    }
    return lockFn(lock);
}

// Turns a code address into function and source line by running addr2line, falling back to the
// file and symbol name. It allocates and starts a process, so it belongs outside a watch.
std::string symbolise(void* address)
{
    Dl_info info {};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return "?";

    char command[1024];
    // The load base is subtracted to get an offset within the file. The further 1 steps back from
    // the return address into the call itself, whose line is the one wanted: return address 0x5205
    // with base 0x5000 gives 0x204.
    std::snprintf(command, sizeof(command), "addr2line -f -i -C -p -e '%s' 0x%lx 2>/dev/null", info.dli_fname,
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(address)
                                             - reinterpret_cast<std::uintptr_t>(info.dli_fbase) - 1));
    std::string text;
    if (FILE* pipe = popen(command, "r"))
    {
        char line[1024];
        while (std::fgets(line, sizeof(line), pipe) != nullptr)
            text += line;
        pclose(pipe);
    }
    while (! text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // Covers both a failed popen, which leaves the text empty, and an address that addr2line
    // cannot name.
    if (text.empty() || text.rfind("??", 0) == 0)
        text = std::string(info.dli_fname) + (info.dli_sname != nullptr ? std::string(" ") + info.dli_sname : "");
    return text;
}
} // namespace

//==============================================================================
extern "C"
{
void* malloc(size_t size)
{
    note(Offence::allocation);
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    note(Offence::allocation);
    return __libc_calloc(count, size);
}

// Counts as one allocation whatever the arguments, with no separate release for the old block.
void* realloc(void* pointer, size_t size)
{
    note(Offence::allocation);
    return __libc_realloc(pointer, size);
}

void free(void* pointer)
{
    // Freeing null does nothing, so it is not counted.
    if (pointer != nullptr)
        note(Offence::release);
    __libc_free(pointer);
}

void* memalign(size_t alignment, size_t size)
{
    note(Offence::allocation);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    note(Offence::allocation);
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size)
{
    // With 8-byte pointers, 4 is too small and 24 fails because 24 & 23 is 16, while 16 passes. A
    // rejected request is not counted.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    note(Offence::allocation);
    void* pointer = __libc_memalign(alignment, size);
    // Errors come back as the return value, and *result is left untouched.
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    static MutexFn tryFn = nullptr, lockFn = nullptr;
    return lockCounted(mutex, tryFn, lockFn, "pthread_mutex_trylock", "pthread_mutex_lock", EBUSY);
}

// Readers can share the lock, so a watched reader normally counts as waiting only when a writer is
// in the way.
int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    static RwFn tryFn = nullptr, lockFn = nullptr;
    return lockCounted(lock, tryFn, lockFn, "pthread_rwlock_tryrdlock", "pthread_rwlock_rdlock", EBUSY);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    static RwFn tryFn = nullptr, lockFn = nullptr;
    return lockCounted(lock, tryFn, lockFn, "pthread_rwlock_trywrlock", "pthread_rwlock_wrlock", EBUSY);
}

// Written out instead of using lockCounted(), because sem_trywait reports failure as -1 with the
// reason in errno, not as a returned EBUSY.
int sem_wait(sem_t* semaphore)
{
    static SemFn tryFn = nullptr, waitFn = nullptr;
    if (waitFn == nullptr)
        waitFn = realFunction<SemFn>("sem_wait");
    if (tryFn == nullptr)
        tryFn = realFunction<SemFn>("sem_trywait");

    if (watched && ! insideGuard)
    {
        note(Offence::lockCall);
        // Success has already taken the semaphore's count, so calling sem_wait as well would take
        // a second one.
        if (tryFn(semaphore) == 0)
            return 0;
        note(Offence::lockWait);
    }
    return waitFn(semaphore);
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    static CondWaitFn waitFn = nullptr;
    if (waitFn == nullptr)
        waitFn = realFunction<CondWaitFn>("pthread_cond_wait");
    // There is no try form for a condition, so each watched call counts as a lock call and a wait,
    // even if it is woken at once.
    if (note(Offence::lockCall))
        note(Offence::lockWait);
    return waitFn(condition, mutex);
}

int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
{
    static CondTimedWaitFn waitFn = nullptr;
    if (waitFn == nullptr)
        waitFn = realFunction<CondTimedWaitFn>("pthread_cond_timedwait");
    // Counted as a wait even when the deadline has already passed.
    if (note(Offence::lockCall))
        note(Offence::lockWait);
    return waitFn(condition, mutex, until);
}
}

//==============================================================================
rtguard::ScopedWatch::ScopedWatch()
{
    // The first call stack loads the unwinder, which allocates: do it before the thread is watched.
    void* warmUp[4];
    backtrace(warmUp, 4);
    watched = true;
}

rtguard::ScopedWatch::~ScopedWatch()
{
    // The flag is thread-local, so the watch must end on the thread that began it.
    watched = false;
}

rtguard::Counts rtguard::counts()
{
    // Four separate loads, so the numbers only belong together once the watched threads are done.
    return { allocations.load(), frees.load(), lockCalls.load(), lockWaits.load() };
}

void rtguard::reset()
{
    allocations = 0;
    frees = 0;
    lockCalls = 0;
    lockWaits = 0;
    // Makes the slots available again. Old stacks stay in memory, but report() reads no further
    // than the new claims.
    recordedClaims = 0;
}

std::string rtguard::report()
{
    // Nine offences still give six entries. A slot is claimed before it is filled, so watched work
    // must be over by now.
    const int count = std::min(recordedClaims.load(), maxRecorded);
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        const auto& r = recorded[i];
        text += r.kind == Offence::allocation ? "allocation"
              : r.kind == Offence::release    ? "free"
              : r.kind == Offence::lockCall   ? "lock call"
                                              : "lock wait";
        text += " on the watched thread:\n";
        // Frame 0 lies in the guard's own recording code, so the listing starts at 1.
        for (int f = 1; f < r.depth; ++f)
            text += "    " + symbolise(r.frames[f]) + "\n";
    }
    return text;
}
