#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace adrelay::bench {

// Heap allocations made so far on this thread (the binary replaces the
// global allocator to count them; per thread, so threaded runs do not share
// a contended counter).
std::uint64_t allocations();

// Reports the allocations made between its construction and report() as
// the counter "allocs", per iteration.
class AllocationCounter {
public:
    AllocationCounter() : start_(allocations()) {}
    void report(benchmark::State& state, const char* name = "allocs") const {
        state.counters[name] =
            benchmark::Counter(static_cast<double>(allocations() - start_), benchmark::Counter::kAvgIterations);
    }

private:
    std::uint64_t start_;
};

} // namespace adrelay::bench
