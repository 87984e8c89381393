// Shows that the real-time guard sees what it must see, so that a clean audio-thread run means something.
#include "RealtimeGuard.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Runs action on a fresh watched thread and returns what the guard counted there.
rtguard::Counts countOnWatchedThread(const std::function<void()>& action)
{
    // Cleared before the worker starts and read after it is joined, so the result covers this
    // action alone. The watch begins inside the worker, which keeps the cost of creating the
    // thread out of the counts.
    rtguard::reset();
    std::thread worker([&action] {
        rtguard::ScopedWatch watch;
        action();
    });
    worker.join();
    return rtguard::counts();
}

// The lock must be free on entry. Another thread has to make the attempt, since a thread that
// already owns a juce::CriticalSection may enter it again without waiting.
template <typename Lockable>
void holdWhileAnotherThreadTries(Lockable& lock, const std::function<void()>& attempt, rtguard::Counts& seen)
{
    lock.lock();
    rtguard::reset();
    std::atomic<bool> finished { false };
    std::thread worker([&attempt, &finished] {
        {
            // The inner scope ends the watch before finished is set, so the counting is over once
            // the flag is seen.
            rtguard::ScopedWatch watch;
            attempt();
        }
        finished = true;
    });
    // Let go only once the watched thread has found the lock taken, or has finished without waiting.
    while (rtguard::counts().lockWaits == 0 && ! finished)
        std::this_thread::yield();
    // Must come before the join: a worker still waiting for the lock would never end.
    lock.unlock();
    worker.join();
    seen = rtguard::counts();
}

// juce::CriticalSection under the names std::mutex uses.
struct SectionLock
{
    // Only a reference, so the section must outlive this wrapper.
    juce::CriticalSection& section;
    void lock() { section.enter(); }
    void unlock() { section.exit(); }
};

volatile int sink = 0;
void* volatile escaped = nullptr;   // keeps the compiler from leaving out an allocation whose result is unused
} // namespace

TEST(RealtimeGuard, CountsAllocationsAndBlockingLockCallsOnTheWatchedThreadOnly)
{
    struct Case
    {
        const char* what;
        std::function<void()> action;
        // Exact counts, so one call too many fails as well as one too few.
        long allocations, frees, lockCalls;
    };

    // Static, so the lambdas below can use them without a capture.
    static std::mutex freeMutex;
    static juce::CriticalSection freeSection;
    static juce::SpinLock spin;

    // Only blocking lock calls count: a successful try_lock and a juce::SpinLock both give 0. The
    // vector grows once from empty to 1000, hence one allocation, and one free when it is
    // destroyed.
    const Case cases[] = {
        { "plain arithmetic", [] { for (int i = 0; i < 100; ++i) sink = sink + i; }, 0, 0, 0 },
        { "operator new and delete", [] { auto* p = new int(3); escaped = p; delete p; }, 1, 1, 0 },
        { "malloc and free", [] { escaped = std::malloc(64); std::free(escaped); }, 1, 1, 0 },
        { "growing a vector", [] { std::vector<float> v; v.resize(1000); }, 1, 1, 0 },
        { "a juce::HeapBlock", [] { juce::HeapBlock<float> block(512); escaped = block.get(); }, 1, 1, 0 },
        { "std::mutex, free", [] { std::lock_guard<std::mutex> g(freeMutex); }, 0, 0, 1 },
        { "juce::CriticalSection, free", [] { const juce::ScopedLock sl(freeSection); }, 0, 0, 1 },
        { "try-lock of a free mutex", [] { if (freeMutex.try_lock()) freeMutex.unlock(); }, 0, 0, 0 },
        { "juce::SpinLock", [] { const juce::SpinLock::ScopedLockType sl(spin); }, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto counted = countOnWatchedThread(c.action);
        EXPECT_EQ(counted.allocations, c.allocations);
        EXPECT_EQ(counted.frees, c.frees);
        EXPECT_EQ(counted.lockCalls, c.lockCalls);
        // No other thread holds these locks, so even the counted calls find them free.
        EXPECT_EQ(counted.lockWaits, 0);
    }

    // The same work on an unwatched thread is not counted.
    rtguard::reset();
    std::thread([] { std::vector<int> v(100); std::lock_guard<std::mutex> g(freeMutex); }).join();
    EXPECT_EQ(rtguard::counts().allocations, 0);
    EXPECT_EQ(rtguard::counts().lockCalls, 0);
}

// A blocking call that finds the lock taken counts twice, once as a call and once as a wait.
TEST(RealtimeGuard, ALockHeldElsewhereIsAWaitButAFailedTryIsNot)
{
    rtguard::Counts seen;

    std::mutex mutex;
    holdWhileAnotherThreadTries(mutex, [&mutex] { std::lock_guard<std::mutex> g(mutex); }, seen);
    EXPECT_EQ(seen.lockCalls, 1);
    EXPECT_EQ(seen.lockWaits, 1);

    juce::CriticalSection section;
    SectionLock sectionLock { section };
    holdWhileAnotherThreadTries(sectionLock, [&section] { const juce::ScopedLock sl(section); }, seen);
    EXPECT_EQ(seen.lockCalls, 1);
    EXPECT_EQ(seen.lockWaits, 1);
    // Read before the next attempt, which resets the guard.
    EXPECT_NE(rtguard::report().find("lock wait"), std::string::npos) << rtguard::report();

    // The try fails at once and counts no wait, so here it is the finished flag that ends the
    // helper's loop.
    holdWhileAnotherThreadTries(mutex, [&mutex] { EXPECT_FALSE(mutex.try_lock()); }, seen);
    EXPECT_EQ(seen.lockCalls, 0);
    EXPECT_EQ(seen.lockWaits, 0);
}

TEST(RealtimeGuard, ReportNamesTheFunctionThatAllocated)
{
    countOnWatchedThread([] { juce::HeapBlock<char> block(100); escaped = block.get(); });
    const auto report = rtguard::report();
    EXPECT_NE(report.find("allocation"), std::string::npos) << report;
    // The allocating lambda sits in the test body, whose class GoogleTest names after the suite
    // and the test. Renaming the test means changing this string too.
    EXPECT_NE(report.find("ReportNamesTheFunctionThatAllocated"), std::string::npos) << report;
}
