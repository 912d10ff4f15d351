/*
 * Replaces operator new and delete and interposes the malloc family, free and pthread_mutex_lock,
 * so that the wrappers bump thread-local counters while the calling thread's guardActive is set,
 * then pass the call on. A RealtimeGuard sets that flag and reports how far the counters have
 * moved since it was built. FailingAllocations sets a second flag, which makes the operator new
 * paths throw but leaves malloc working. This state is per thread, so a guard must be created,
 * read and destroyed on the thread it watches.
 */
#include "support/RealtimeGuard.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool guardActive = false;
// The totals only grow: a guard subtracts its starting values, so nothing resets them.
thread_local std::size_t threadAllocations = 0;
thread_local std::size_t threadLocks = 0;
thread_local std::size_t threadFrees = 0;
thread_local bool failAllocations = false;
} // namespace

// The thread and address sanitizers bring their own allocator and lock
// interceptors, which these would bypass: a sanitizer build counts nothing.
#if ! defined (__SANITIZE_THREAD__) && ! defined (__SANITIZE_ADDRESS__)

// glibc's own allocator entry points, so that the counting wrappers below
// can reach it without recursing into themselves.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
void* countedAlloc (std::size_t size)
{
    // Counted before the failure check, so an attempt that FailingAllocations refuses still
    // counts.
    if (guardActive)
        ++threadAllocations;
    if (failAllocations)
        throw std::bad_alloc();
    // malloc may return null for size 0, which would read as out of memory below.
    if (size == 0)
        size = 1;
    if (void* p = __libc_malloc (size))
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
    // Rounds up to a multiple of the alignment: 20 bytes at 16 gives (20 + 15) / 16 * 16 = 32.
    // Size 0 stays 0, so one whole alignment unit is requested instead.
    const auto rounded = (size + a - 1) / a * a;
    if (void* p = __libc_memalign (a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow form reports failure as null, so the bad_alloc must not escape.
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
// std::free reaches the free wrapper below, so a delete is counted there, once.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// JUCE's containers and buffers allocate with malloc, not operator new.
extern "C" void* malloc (std::size_t size)
{
    if (guardActive)
        ++threadAllocations;
    return __libc_malloc (size);
}

extern "C" void free (void* p)
{
    if (guardActive && p != nullptr)
        ++threadFrees;
    __libc_free (p);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    if (guardActive)
        ++threadAllocations;
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    using Fn = void* (*) (void*, std::size_t);
    // RTLD_NEXT finds the definition after this one in the lookup order, so the wrapper does not
    // call itself.
    static Fn real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "realloc"));
    if (guardActive)
        ++threadAllocations;
    return real (p, size);
}

extern "C" void* aligned_alloc (std::size_t align, std::size_t size)
{
    if (guardActive)
        ++threadAllocations;
    return __libc_memalign (align, size);
}

extern "C" int posix_memalign (void** out, std::size_t align, std::size_t size)
{
    if (guardActive)
        ++threadAllocations;
    void* p = __libc_memalign (align, size);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    static Fn real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    // Counted before locking, so an uncontended lock counts as much as one that waits.
    if (guardActive)
        ++threadLocks;
    return real (m);
}

#endif

namespace vxm::test
{
RealtimeGuard::RealtimeGuard()
    : allocationsAtStart (threadAllocations), locksAtStart (threadLocks), freesAtStart (threadFrees), wasActive (guardActive)
{
    guardActive = true;
}

// Restores the earlier state instead of clearing it, so an outer guard goes on counting after an
// inner one ends.
RealtimeGuard::~RealtimeGuard() { guardActive = wasActive; }

std::size_t RealtimeGuard::allocations() const noexcept { return threadAllocations - allocationsAtStart; }
std::size_t RealtimeGuard::locks() const noexcept { return threadLocks - locksAtStart; }
std::size_t RealtimeGuard::frees() const noexcept { return threadFrees - freesAtStart; }

FailingAllocations::FailingAllocations() : wasFailing (failAllocations) { failAllocations = true; }
FailingAllocations::~FailingAllocations() { failAllocations = wasFailing; }
} // namespace vxm::test
