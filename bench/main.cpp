// The benchmark binary: Google Benchmark's own output, or with --table one
// table of each benchmark's cost as a ratio of the floor (a virtual call)
// measured in the same run, which is what stays comparable across machines.
#include "alloc_count.h"
#include "cores.h"

#include "adrelay/sim/arena.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {
// Each thread adds to its own total, so the increment needs no atomic. The constant zero means
// operator new can run before any dynamic initialisation and still find the counter ready.
thread_local std::uint64_t thread_allocations = 0;
}

// As the command's (tools/adrelay/allocation.cpp), counting what reaches
// the heap: a session's arena serves the rest.
void* operator new(std::size_t size) {
    // A zero-byte request must still yield a usable, non-null pointer, so it is raised to one
    // byte. malloc(0) may return null, which would look like exhausted memory below. Null from the
    // arena sends the request on to the heap.
    if (void* p = adrelay::sim::session_allocate(size == 0 ? 1 : size, alignof(std::max_align_t))) return p;
    // Arena hits have already returned, so they are not counted. A request that malloc then
    // refuses is.
    ++thread_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    // This form of operator new may not return null: callers use the pointer unchecked and expect
    // the exception.
    throw std::bad_alloc();
}
#include "adrelay/sim/allocation_forms.h"

namespace adrelay::bench {

// The total is not reset between benchmarks, so a caller needs the difference of two readings
// taken on the same thread, as AllocationCounter does.
std::uint64_t allocations() { return thread_allocations; }

namespace {

// Finalize compares this with each run's function name, so it must match the registered floor
// benchmark. If that one is filtered out, the ratio column shows "-".
constexpr const char* kFloor = "VirtualCall";

// Collects runs as they finish and prints nothing but errors until Finalize, because a ratio may
// need a benchmark that runs later than the row it belongs to.
class TableReporter : public benchmark::BenchmarkReporter {
public:
    // Returning true lets the benchmarks go ahead; false would make the library stop before the
    // first one.
    bool ReportContext(const Context& context) override {
        const std::time_t now = std::time(nullptr);
        char date[32];
        std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
        std::printf("adrelay bench, %s, %u cores to run on (the machine has %d)\n\n", date, usable_cores(),
                    context.cpu_info.num_cpus);
        return true;
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // A failed run, such as a session whose trace differed, has no usable time. Kept out
            // of rows_, it also drops out of the comparisons, since find then returns null for it.
            if (run.error_occurred) {
                std::printf("%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
                continue;
            }
            rows_.push_back(run);
        }
    }

    void Finalize() override {
        // Zero stands for "no floor measured" and guards the division below. If several rows carry
        // the floor's name, the last one counts.
        double floor_ns = 0;
        for (const Run& r : rows_)
            if (r.run_name.function_name == kFloor) floor_ns = ns(r);
        std::printf("%-44s %12s %10s %8s\n", "benchmark", "ns", "x floor", "allocs");
        for (const Run& r : rows_) {
            const auto allocs = r.counters.find("allocs");
            char ratio[32] = "-";
            // With a floor of 2 ns, a row of 7 ns prints as 3.5.
            if (floor_ns > 0) std::snprintf(ratio, sizeof ratio, "%.1f", ns(r) / floor_ns);
            char alloc_text[32] = "-";
            // The counter was made with kAvgIterations, so its value has already been divided by
            // the iteration count when it gets here.
            if (allocs != r.counters.end()) std::snprintf(alloc_text, sizeof alloc_text, "%.1f", allocs->second.value);
            std::printf("%-44s %12.1f %10s %8s\n", r.benchmark_name().c_str(), ns(r), ratio, alloc_text);
        }
        std::printf("\n%-58s %10s %12s\n", "target", "measured", "");
        for (const Comparison& c : kComparisons) {
            const Run* of = find(c.benchmark);
            const Run* base = find(c.baseline);
            // Under a benchmark filter one side may not have run; the line is then left out rather
            // than shown as a missed target.
            if (of == nullptr || base == nullptr) continue;
            // Both forms put the wanted quantity on top. For "faster", a baseline of 500 ns
            // against 100 ns gives 5; otherwise 8 ns against a baseline of 2 ns gives 4.
            const double ratio = c.faster ? ns(*base) / ns(*of) : ns(*of) / ns(*base);
            target(c.what, ratio, c.faster, c.target);
        }
        if (const Run* session = find("Session/300")) {
            target("one 300-second session, microseconds", ns(*session) / 1000, false, 100);
            // After the thread's first session, which fills what the process
            // makes once: the rest come from the thread's arena.
            if (session->counters.count("allocs") != 0)
                target("heap allocations per session after the first", session->counters.at("allocs").value, false,
                       100);
        }
        // Amortised: a buffer grown now and then is spread over the rest.
        for (const Allocations& a : kAllocations)
            if (const Run* r = find(a.benchmark); r != nullptr && r->counters.count("allocs") != 0)
                target(a.what, r->counters.at("allocs").value, false, 0.001);

        std::printf("\nsessions per second (300 simulated seconds each, trace in memory):\n");
        // Relies on the one-thread run being registered before the many-thread one, so that its
        // rate is known when the other row arrives. On a single core both rows have one thread and
        // no scaling target is printed.
        double one = 0;
        for (const Run& r : rows_) {
            if (r.run_name.function_name != "SessionsPerSecond") continue;
            const auto rate = r.counters.find("items_per_second");
            if (rate == r.counters.end()) continue;
            if (r.threads == 1) one = rate->second.value;
            std::printf("  %3d thread%s %12.0f\n", static_cast<int>(r.threads), r.threads == 1 ? " " : "s",
                        rate->second.value);
            // 13 of 15 cores' worth: what scaling with the hardware means on
            // two cores as on many. And a million sessions in 8 s on 15.
            if (one > 0 && r.threads != 1) {
                // The goal grows with the threads: 15 threads must reach 13 times the single rate,
                // 2 threads about 1.73 times.
                target("sessions on every core, x one thread", rate->second.value / one, true, 13.0 / 15 * r.threads);
                // The absolute rate, 1,000,000 / 8 = 125,000, is asked for from 15 threads up.
                if (r.threads >= 15) target("sessions per second on every core", rate->second.value, true, 125'000);
            }
        }
    }

private:
    // Meeting the goal exactly counts as met. The verdict is just printed; it does not change the
    // exit code.
    static void target(const char* what, double measured, bool at_least, double goal) {
        const bool met = at_least ? measured >= goal : measured <= goal;
        std::printf("%-58s %10.3g   %s %-7.4g %s\n", what, measured, at_least ? ">=" : "<=", goal,
                    met ? "met" : "NOT MET");
    }
    struct Allocations {
        const char* what;
        const char* benchmark;
    };
    // The names are matched whole, so a benchmark with an argument needs it here too, as in
    // "DelayedCall/100000".
    static constexpr Allocations kAllocations[] = {
        {"heap allocations per named message", "MessageById"},
        {"heap allocations per delayed call, 100,000 pending", "DelayedCall/100000"},
        {"heap allocations per idle frame", "IdleFrame"},
        {"heap allocations per SDK callback emitted", "SdkCallbackEmitted"},
        {"heap allocations per traced record, kept", "TracedRecord"},
        {"heap allocations per traced record, as text", "TracedRecordTextSink"},
        {"heap allocations per traced record, as JSON", "TracedRecordJsonSink"},
        {"heap allocations per recorded callback", "RecordedCallback"},
    };
    struct Comparison {
        const char* what;
        const char* benchmark;
        const char* baseline;
        double target;
        bool faster; // the target is how many times faster than the baseline
    };
    static constexpr Comparison kComparisons[] = {
        {"named message by id, x a virtual call", "MessageById", "VirtualCall", 4, false},
        {"named message by name, x a virtual call", "MessageByName", "VirtualCall", 12, false},
        {"message to five receivers, x five virtual calls", "MessageToFiveById", "FiveVirtualCalls", 2, false},
        {"every-frame hooks, x a loop of virtual calls", "FrameHooks/1000", "VirtualCallLoop/1000", 2, false},
        {"timing wheel, times faster than a binary heap, 100,000 due", "QueueTimingWheel/100000",
         "QueueBinaryHeap/100000", 5, true},
        {"delayed call through the world, x the queue alone, 100,000", "DelayedCall/100000", "QueueTimingWheel/100000",
         1.5, false},
        {"traced record as JSON, x as text", "TracedRecordJsonSink", "TracedRecordTextSink", 1.25, false},
    };
    // The pointer is into rows_, so it holds while no run is added; Finalize is called after the
    // last one.
    const Run* find(const char* name) const {
        for (const Run& r : rows_)
            if (r.benchmark_name() == name) return &r;
        return nullptr;
    }
    // Per iteration, in nanoseconds of the clock the benchmark is timed by.
    static double ns(const Run& r) {
        // time_type is empty for a benchmark timed by CPU time and set for one that asked for real
        // time. The adjusted times are per iteration in the run's own unit: 80 in microseconds
        // becomes 80 * 1e9 / 1e6 = 80,000 ns.
        const double per = r.run_name.time_type.empty() ? r.GetAdjustedCPUTime() : r.GetAdjustedRealTime();
        return per * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
    std::vector<Run> rows_;
};

} // namespace
} // namespace adrelay::bench

// Takes --table out of the arguments before the library sees them, since
// ReportUnrecognizedArguments would otherwise refuse it. The program name stays first, where
// Initialize expects it.
int main(int argc, char** argv) {
    bool table = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--table") == 0)
            table = true;
        else
            args.push_back(argv[i]);
    }
    // Initialize removes the flags it knows and lowers n to match, so whatever is left beyond the
    // program name is an unknown argument, and the process exits with 2.
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 2;
    if (table) {
        adrelay::bench::TableReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
