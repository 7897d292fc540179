// The hot paths allocate nothing: a named message, a delayed call once the
// queue has grown, and a traced record once the trace has. Counted with a replaced global allocator, so this
// test has a binary of its own.
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/event.h"
#include "adrelay/sim/world.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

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

} // namespace
} // namespace adrelay::sim
