#pragma once

#include <cstddef>

// Counts heap allocations and mutex locks made on the calling thread while a
// guard is alive. The test binary replaces the global operator new and
// interposes the malloc family and pthread_mutex_lock to count them.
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
// Makes operator new throw std::bad_alloc on the calling thread while alive,
// to show how code copes with memory that cannot be had.
class FailingAllocations
{
public:
    FailingAllocations();
    ~FailingAllocations();

    FailingAllocations (const FailingAllocations&) = delete;
    FailingAllocations& operator= (const FailingAllocations&) = delete;

private:
    bool wasFailing;
};
} // namespace vxm::test
