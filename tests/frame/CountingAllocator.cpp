// The program's operator new and delete: malloc and free, with every allocation counted.
#include "frame/CountingAllocator.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_frees{0};

// Null is not counted, so FreeCount() counts only blocks actually given back, while std::free on
// null does nothing.
void Free(void* p) noexcept {
    if (p != nullptr) g_frees.fetch_add(1, std::memory_order_relaxed);
    std::free(p);
}

// The count is taken before the block is sought, so a request that ends in std::bad_alloc
// (including one caught by a nothrow form) still counts as an allocation.
void* Allocate(std::size_t size, std::size_t alignment) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request is made one byte so that malloc or posix_memalign hands back a real,
    // distinct block instead of possibly null, which would otherwise be taken for failure below.
    if (size == 0) size = 1;
    void* p = nullptr;
    // If alignof(std::max_align_t) is 16, an align_val_t of 8 or 16 goes to malloc and one of 64
    // goes to posix_memalign. Blocks from posix_memalign may be passed to std::free, so one Free
    // serves every delete form.
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size);
    } else if (posix_memalign(&p, alignment, size) != 0) {
        p = nullptr;
    }
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

std::uint64_t AllocationCount() {
    return g_allocations.load(std::memory_order_relaxed);
}

std::uint64_t FreeCount() {
    return g_frees.load(std::memory_order_relaxed);
}

// Every replaceable form, so that no library's own form (a sanitizer's) pairs with ours.
void* operator new(std::size_t size) {
    // The unaligned forms pass alignof(std::max_align_t), which always takes the malloc branch.
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size) {
    return Allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return Allocate(size, static_cast<std::size_t>(alignment));
}
// Any failure surfaces as std::bad_alloc from Allocate and becomes null here, after the attempt
// has already been counted.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, alignof(std::max_align_t));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    // Forwards to the scalar nothrow form, so the request is counted once, not twice.
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size, static_cast<std::size_t>(alignment));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& tag) noexcept {
    return operator new(size, alignment, tag);
}

void operator delete(void* p) noexcept {
    Free(p);
}
void operator delete[](void* p) noexcept {
    Free(p);
}
// The size is ignored: std::free needs none, and every sized or aligned form ends in the same
// Free.
void operator delete(void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    Free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    Free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    Free(p);
}
