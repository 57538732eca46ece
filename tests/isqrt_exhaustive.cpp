// isqrt against Newton's iteration from 1, which defines it, for every input
// it takes (0 to 4294967294). Minutes of work, so a target of its own
// (`cmake --build build --target isqrt-exhaustive`) rather than a test of
// the suite, which checks the steps and a sample.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "geometry/vector_length.h"

namespace {

// The definition: Newton's estimates from 1 until one moves by 0 or 1
// (the unsigned difference wraps while the estimates fall).
uint32_t newtonFromOne(uint32_t n)
{
    if (n == 0) {
        return 0;
    }
    uint32_t x = 1;
    for (;;) {
        const uint32_t next = (n / x + x) >> 1;
        if (next - x <= 1) {
            return next;
        }
        x = next;
    }
}

constexpr uint64_t lastInput = 4294967294u;

} // namespace

int main()
{
    const unsigned threads =
        std::thread::hardware_concurrency() > 0 ? std::thread::hardware_concurrency() : 2;
    std::atomic<uint64_t> mismatches{0};
    std::atomic<uint64_t> firstMismatch{UINT64_MAX};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (uint64_t n = t; n <= lastInput; n += threads) {
                const auto value = static_cast<uint32_t>(n);
                if (isqrt(value) != newtonFromOne(value)) {
                    ++mismatches;
                    uint64_t seen = firstMismatch.load();
                    while (n < seen && !firstMismatch.compare_exchange_weak(seen, n)) {
                    }
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (mismatches != 0) {
        const auto n = static_cast<uint32_t>(firstMismatch.load());
        std::printf(
            "isqrt differs from Newton's iteration from 1 for %llu inputs; the first is %u: %u, not %u\n",
            static_cast<unsigned long long>(mismatches.load()), n, isqrt(n), newtonFromOne(n));
        return 1;
    }
    std::printf("isqrt equals Newton's iteration from 1 for every input 0 to %llu\n",
                static_cast<unsigned long long>(lastInput));
    return 0;
}
