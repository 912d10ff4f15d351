#pragma once

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

// Puts the calling thread where an audio device puts its callback thread:
// SCHED_FIFO, so that other programs' work does not count as the graph's
// cost. Returns false, with the reason, when the system does not allow it.
namespace vxm::bench
{
inline bool makeThisThreadRealtime (int priority, std::string& why)
{
    sched_param p {};
    p.sched_priority = priority;
    const int r = pthread_setschedparam (pthread_self(), SCHED_FIFO, &p);
    if (r == 0)
        return true;
    why = std::strerror (r);
    return false;
}

// Real-time priority for the calling thread for a scope, the thread's own
// scheduling given back after.
class ScopedRealtime
{
public:
    explicit ScopedRealtime (int priority)
    {
        pthread_getschedparam (pthread_self(), &oldPolicy, &oldParam);
        granted = makeThisThreadRealtime (priority, why);
    }
    ~ScopedRealtime()
    {
        if (granted)
            pthread_setschedparam (pthread_self(), oldPolicy, &oldParam);
    }
    bool isRealtime() const noexcept { return granted; }
    const std::string& refusedBecause() const noexcept { return why; }

private:
    int oldPolicy = SCHED_OTHER;
    sched_param oldParam {};
    bool granted = false;
    std::string why;
};

// Keeps the calling thread on one core (the others stay free for the
// program's writer and worker threads). Threads inherit the affinity of the
// thread that starts them, so a scene whose writers and workers this thread
// starts is built while it keeps off that core (away()): sharing the core,
// they would be lent it for milliseconds at a time even over a real-time
// thread, whenever they have waited too long.
class CorePin
{
public:
    explicit CorePin (int coreToUse) : cpu (coreToUse)
    {
        CPU_ZERO (&others);
        if (sched_getaffinity (0, sizeof (others), &others) != 0)
            CPU_ZERO (&others);
        CPU_CLR (static_cast<std::size_t> (cpu), &others);
    }

    bool pin (std::string& why) const
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET (static_cast<std::size_t> (cpu), &set);
        return apply (set, why);
    }

    // Every core this thread could use, but the one it renders on.
    bool away (std::string& why) const
    {
        if (CPU_COUNT (&others) == 0)
        {
            why = "no other core";
            return false;
        }
        return apply (others, why);
    }

private:
    static bool apply (const cpu_set_t& set, std::string& why)
    {
        const int r = pthread_setaffinity_np (pthread_self(), sizeof (set), &set);
        if (r == 0)
            return true;
        why = std::strerror (r);
        return false;
    }

    int cpu;
    cpu_set_t others;
};
// Maps the stack the audio code will use before any block is timed: its
// deepest calls reach pages this thread has never touched, and each would
// be mapped inside the first blocks (as an audio program's callback thread
// has its stack mapped by its first callbacks, long before a performance).
[[gnu::noinline]] inline void touchStack()
{
    constexpr std::size_t bytes = 256 * 1024, page = 4096;
    char pages[bytes];
    for (std::size_t i = 0; i < bytes; i += page)
        pages[i] = 0;
    asm volatile ("" : : "r"(pages) : "memory"); // the stores must happen
}
} // namespace vxm::bench
