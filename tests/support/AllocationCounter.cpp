#include "AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};
// Allocations left before the one that fails; negative: none fails.
std::atomic<long> failAfter{-1};

void* Allocate(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (failAfter.load(std::memory_order_relaxed) >= 0 && failAfter.fetch_sub(1, std::memory_order_relaxed) == 0)
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

long AllocationCount() { return allocations.load(std::memory_order_relaxed); }

void FailAllocationAfter(long n) { failAfter.store(n, std::memory_order_relaxed); }

// Not inlined: GCC would otherwise see malloc() paired with operator delete
// (or operator new with free()) and warn of a mismatch that is not there.
[[gnu::noinline]] void* operator new(std::size_t size) { return Allocate(size); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return Allocate(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
