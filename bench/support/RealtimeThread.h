#pragma once

#include <pthread.h>
#include <sched.h>

#include <cerrno>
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
// program's writer and worker threads). Returns false when it cannot.
inline bool pinThisThread (int cpu, std::string& why)
{
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (static_cast<std::size_t> (cpu), &set);
    const int r = pthread_setaffinity_np (pthread_self(), sizeof (set), &set);
    if (r == 0)
        return true;
    why = std::strerror (r);
    return false;
}
} // namespace vxm::bench
