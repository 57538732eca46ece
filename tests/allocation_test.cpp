// The driver allocates nothing once it runs: every global operator new and,
// outside AddressSanitizer, every malloc of the process is counted over
// 1,000 passes of runDemo on the emulated adapter.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/run_demo.h"
#include "host/console.h"
#include "host/emulated_vga.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer brings its own malloc, so the replacements further down are left out; this
// macro is how GCC announces it, __has_feature how Clang does.
#define DODECA_MALLOC_HOOK 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DODECA_MALLOC_HOOK 0
#endif
#endif
#ifndef DODECA_MALLOC_HOOK
#define DODECA_MALLOC_HOOK 1
#endif

namespace {

// Constant-initialised, so allocations made before main already count. The totals are never reset:
// tests take a snapshot before and after and subtract.
std::atomic<uint64_t> newCalls{0};
std::atomic<uint64_t> mallocCalls{0};

// Serves the unaligned operator new forms. With the hook on, its malloc call is counted as well,
// so one new raises both totals.
void* allocate(std::size_t size)
{
    newCalls.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for a failure below.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        std::abort(); // the tests are built without a use for bad_alloc
    }
    return p;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment)
{
    newCalls.fetch_add(1, std::memory_order_relaxed);
    const std::size_t align = static_cast<std::size_t>(alignment);
    // Rounds the size up to a multiple of the alignment, as aligned_alloc expects: 20 bytes at
    // alignment 16 become 32.
    void* p = std::aligned_alloc(align, (size + align - 1) / align * align);
    if (p == nullptr) {
        std::abort();
    }
    return p;
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
// Never returns null, nothrow or not: allocate aborts on failure.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a)
{
    return allocateAligned(size, a);
}
// Memory from both malloc and aligned_alloc goes back through free, so every delete form can share
// this body.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}

#if DODECA_MALLOC_HOOK
// glibc's own entry points, under the names it exports them by; the C
// library's allocations (stdio buffers and the like) come through here too.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size)
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    // Calls glibc's entry point by its own name; calling malloc here would recurse.
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    // Counts each call, even one that shrinks or leaves the block in place.
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    mallocCalls.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}

void free(void* p)
{
    __libc_free(p);
}
}
#endif

namespace {

constexpr uint32_t passes = 1000;

struct Counts {
    uint64_t news;
    uint64_t mallocs;
};

Counts countsNow()
{
    return {newCalls.load(), mallocCalls.load()};
}

// Reached by the hook through its context pointer. The first snapshot serves only the failure
// message; the last decides the tests.
struct Watch {
    uint32_t passesSeen = 0;
    Counts atFirstKeyTest{};
    Counts atLastKeyTest{};
};

// The key waits after pass 1000. Nothing in here allocates.
bool keyAfterLastPass(void* context)
{
    Watch& w = *static_cast<Watch*>(context);
    ++w.passesSeen;
    if (w.passesSeen == 1) {
        w.atFirstKeyTest = countsNow();
    }
    // False for calls 1 to 999, true from call 1000 on.
    if (w.passesSeen < passes) {
        return false;
    }
    // Taken before the key is reported, so work runDemo does on its way out stays out of the
    // count.
    w.atLastKeyTest = countsNow();
    return true;
}

struct RunCounts {
    Watch watch;
    Counts beforeRun;
};

RunCounts runThousandPasses()
{
    static Watch watch; // not on the heap, and not moved while the hook holds it
    // The static outlives a run, so the earlier run's pass count must be cleared.
    watch = Watch{};
    resetEmulatedVga();
    setKeyWaitingHook(keyAfterLastPass, &watch);
    // Read after the reset and the hook's registration, so that nothing they allocate is charged
    // to the run.
    const Counts before = countsNow();
    runDemo();
    setKeyWaitingHook(nullptr, nullptr);
    return {watch, before};
}

} // namespace

TEST(Allocation, TheCountersSeeAllocations)
{
    // Without this the zeros below would prove nothing.
    const Counts before = countsNow();
    int* one = new int(7);
    void* block = std::malloc(16);
    const Counts after = countsNow();
    delete one;
    std::free(block);
    EXPECT_EQ(after.news - before.news, 1u);
#if DODECA_MALLOC_HOOK
    // A lower bound, since another allocation in the process may fall between the snapshots.
    EXPECT_GE(after.mallocs - before.mallocs, 2u) << "new's malloc and the direct one";
#endif
}

TEST(Allocation, NoOperatorNewFromSetUpToTheThousandthPass)
{
    const RunCounts run = runThousandPasses();
    // If the run ended early, the last snapshot would still be zero and the difference below
    // meaningless.
    ASSERT_EQ(run.watch.passesSeen, passes);
    EXPECT_EQ(run.watch.atLastKeyTest.news - run.beforeRun.news, 0u);
}

TEST(Allocation, NoMallocFromSetUpToTheThousandthPass)
{
#if !DODECA_MALLOC_HOOK
    GTEST_SKIP() << "AddressSanitizer owns malloc in this build; the operator new count still runs";
#else
    const RunCounts run = runThousandPasses();
    ASSERT_EQ(run.watch.passesSeen, passes);
    EXPECT_EQ(run.watch.atLastKeyTest.mallocs - run.beforeRun.mallocs, 0u)
        << "set-up and the first pass: " << run.watch.atFirstKeyTest.mallocs - run.beforeRun.mallocs;
#endif
}
