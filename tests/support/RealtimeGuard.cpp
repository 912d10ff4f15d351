#include "support/RealtimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool guardActive = false;
thread_local std::size_t threadAllocations = 0;
thread_local std::size_t threadLocks = 0;
thread_local bool failAllocations = false;

void* countedAlloc (std::size_t size)
{
    if (guardActive)
        ++threadAllocations;
    if (failAllocations)
        throw std::bad_alloc();
    if (size == 0)
        size = 1;
    if (void* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::align_val_t align)
{
    if (guardActive)
        ++threadAllocations;
    if (failAllocations)
        throw std::bad_alloc();
    const auto a = static_cast<std::size_t> (align);
    const auto rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    static Fn real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (guardActive)
        ++threadLocks;
    return real (m);
}

namespace vxm::test
{
RealtimeGuard::RealtimeGuard()
    : allocationsAtStart (threadAllocations), locksAtStart (threadLocks), wasActive (guardActive)
{
    guardActive = true;
}

RealtimeGuard::~RealtimeGuard() { guardActive = wasActive; }

std::size_t RealtimeGuard::allocations() const noexcept { return threadAllocations - allocationsAtStart; }
std::size_t RealtimeGuard::locks() const noexcept { return threadLocks - locksAtStart; }

FailingAllocations::FailingAllocations() : wasFailing (failAllocations) { failAllocations = true; }
FailingAllocations::~FailingAllocations() { failAllocations = wasFailing; }
} // namespace vxm::test
