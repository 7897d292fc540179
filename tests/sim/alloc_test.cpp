// The hot paths allocate nothing: a named message, and a delayed call once
// the queue has grown. Counted with a replaced global allocator, so this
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

} // namespace
} // namespace adrelay::sim
