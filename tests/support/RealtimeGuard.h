#pragma once

#include <cstddef>

// Counts heap allocations and mutex locks made on the calling thread while a
// guard is alive. The test binary replaces the global operator new and
// interposes pthread_mutex_lock to count them.
namespace vxm::test
{
class RealtimeGuard
{
public:
    RealtimeGuard();
    ~RealtimeGuard();

    std::size_t allocations() const noexcept;
    std::size_t locks() const noexcept;

    RealtimeGuard (const RealtimeGuard&) = delete;
    RealtimeGuard& operator= (const RealtimeGuard&) = delete;

private:
    std::size_t allocationsAtStart, locksAtStart;
    bool wasActive;
};
} // namespace vxm::test
