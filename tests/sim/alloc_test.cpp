// The hot paths allocate nothing: a named message, a delayed call once the
// queue has grown, and a traced record once the trace has; and a session
// after a thread's first takes its memory from the thread's arena. Counted
// with a replaced global allocator, so this test has a binary of its own.
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/event.h"
#include "adrelay/platform/memory.h"
#include "adrelay/sim/arena.h"
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/sessions.h"
#include "adrelay/sim/world.h"
#include "text_of.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}

// As the command's: a session's arena first, then the heap, which is what
// is counted.
void* operator new(std::size_t size) {
    if (void* p = adrelay::sim::session_allocate(size == 0 ? 1 : size, alignof(std::max_align_t))) return p;
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
#include "adrelay/sim/allocation_forms.h"

namespace adrelay::sim {
namespace {

const platform::Symbol kPing{"ping"};
const platform::Symbol kTick{"tick"};

class Counter : public platform::BehaviourOf<Counter> {
public:
    static platform::ClassInfo describe() {
        return platform::ClassBuilder<Counter>("Counter")
            .method<&Counter::ping>(kPing)
            .method<&Counter::tick>(kTick)
            .build();
    }
    void ping() { ++pings; }
    void tick() { ++ticks; }
    void heard(int n) { pings += n; }
    int pings = 0;
    int ticks = 0;
};

TEST(HotPaths, NamedMessagesAndDelayedCallsAllocateNothing) {
    platform::ClassRegistry classes;
    classes.add<Counter>();
    World world(classes, {});
    const platform::ObjectHandle target = world.spawn(object("target", {behaviour("Counter"), behaviour("Counter")}));
    auto* counter = world.find_behaviour<Counter>(target);
    for (int i = 0; i < 64; ++i)
        counter->invoke(kTick, 0.001f * static_cast<float>(i)); // grow the queue once
    world.run_for(1);

    const long before = allocations.load();
    for (int i = 0; i < 1000; ++i)
        world.send(target, kPing);
    for (int i = 0; i < 32; ++i)
        counter->invoke(kTick, 0.5f);
    world.run_for(0.6);
    const long during = allocations.load() - before;

    EXPECT_EQ(counter->pings, 1000);
    EXPECT_EQ(counter->ticks, 64 + 32);
    EXPECT_EQ(during, 0);
}

TEST(HotPaths, AnSdkEventEmitAllocatesNothing) {
    platform::ClassRegistry classes;
    classes.add<Counter>();
    World world(classes, {});
    const platform::ObjectHandle target = world.spawn(object("target", {behaviour("Counter")}));
    auto* counter = world.find_behaviour<Counter>(target);
    platform::Event<int> event;
    platform::ScopedConnections held;
    for (int i = 0; i < 3; ++i)
        held += event.subscribe(platform::bind<&Counter::heard>(*counter));

    const long before = allocations.load();
    for (int i = 0; i < 1000; ++i)
        event.emit("test event", 1);
    const long during = allocations.load() - before;

    EXPECT_EQ(counter->pings, 3000);
    EXPECT_EQ(during, 0);
}

// Texts past the small-string size, kept: the room they fill is reused after
// a clear(), so a second round allocates nothing at all.
TEST(HotPaths, AKeptRecordAllocatesNothingOnceTheTraceHasGrown) {
    const platform::ClassRegistry classes;
    World world(classes, {});
    const std::string subject = "a subject of many characters";
    const std::string details = "details longer than a small string";
    const auto round = [&] {
        world.trace().clear();
        for (int i = 0; i < 5000; ++i)
            world.record("state", subject, details);
    };
    round();
    const long before = allocations.load();
    round();
    const long during = allocations.load() - before;

    ASSERT_EQ(world.trace().records().size(), 5000u);
    EXPECT_EQ(world.trace().records().front().details, details);
    EXPECT_EQ(during, 0);
}

// What the command does with a long run: nothing kept, each record written
// as text into one buffer.
TEST(HotPaths, AStreamedTextRecordAllocatesNothing) {
    const platform::ClassRegistry classes;
    World world(classes, {});
    world.trace().set_keep(false);
    std::string line;
    std::size_t written = 0;
    world.trace().set_sink([&](const TraceRecord& r) {
        line.clear();
        append_text(r, line);
        written += line.size();
    });
    const std::string subject = "a subject of many characters";
    const std::string details = "details longer than a small string";
    world.record("state", subject, details); // the buffer grows to the line

    const long before = allocations.load();
    for (int i = 0; i < 5000; ++i)
        world.record("state", subject, details);
    const long during = allocations.load() - before;

    EXPECT_EQ(line, "0.000 state " + subject + " " + details);
    EXPECT_EQ(written, 5001 * line.size());
    EXPECT_EQ(during, 0);
}

// Sessions in a rewound arena give the traces sessions on the heap give, and
// after the thread's first one hardly touch the heap at all.
TEST(SessionArena, LaterSessionsRunInTheArenaWithTheSameTraces) {
    const auto prepared = prepare(parse_scenario(default_scenario_text(), "<default>", all_classes()));
    std::vector<std::string> on_heap;
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        RunOptions options;
        options.seed = seed;
        on_heap.push_back(text_of(*run_scenario(prepared, all_classes(), options)));
    }
    SessionArena arena;
    ASSERT_TRUE(arena.usable());
    for (int round = 0; round < 2; ++round) {
        for (std::uint64_t seed = 1; seed <= 3; ++seed) {
            std::string trace;
            long heap = 0;
            {
                const SessionScope scope(arena);
                RunOptions options;
                options.seed = seed;
                const long before = allocations.load();
                const auto world = run_scenario(prepared, all_classes(), options);
                heap = allocations.load() - before;
                const platform::ProcessWideMemory kept;
                trace = text_of(*world);
            }
            EXPECT_GT(arena.used(), 0u);
            arena.rewind();
            EXPECT_EQ(trace, on_heap[seed - 1]) << "seed " << seed;
            EXPECT_LE(heap, 100) << "seed " << seed;
        }
    }
}

// The figures of many sessions on many threads, each thread in its arena,
// are those of one thread.
TEST(SessionArena, SessionsOnThreadsInArenasGiveTheFiguresOfOneThread) {
    const Scenario s = parse_scenario(default_scenario_text(), "<default>", all_classes());
    SessionsRun one;
    one.n = 200;
    SessionsRun four = one;
    four.threads = 4;
    SessionsReport a, b;
    a.figures = run_sessions(s, all_classes(), one);
    b.figures = run_sessions(s, all_classes(), four);
    EXPECT_EQ(to_text(a), to_text(b));
}

} // namespace
} // namespace adrelay::sim
