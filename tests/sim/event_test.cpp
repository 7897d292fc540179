// Subscriptions as connections: each knows its event, releases once, and a
// release during a delivery keeps that delivery.
#include "adrelay/platform/event.h"
#include "adrelay/sim/world.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

// A behaviour that writes down what reaches it, so a test can compare the order and number of
// deliveries with one vector.
class Listener : public platform::BehaviourOf<Listener> {
public:
    static platform::ClassInfo describe() { return platform::ClassBuilder<Listener>("Listener").build(); }
    std::vector<std::string> heard;
};

// `classes` stands before `world` because members are built in that order and the world is
// constructed from the registry. Listener is added in the constructor's body, before a test spawns
// one.
class Events : public ::testing::Test {
protected:
    Events() { classes.add<Listener>(); }
    // The looked-up behaviour is dereferenced unchecked, so Listener must already be registered
    // under the name given here.
    Listener& make(const char* name) {
        return *world.find_behaviour<Listener>(world.spawn(object(name, {behaviour("Listener")})));
    }
    // `what` is captured by value, so the callback keeps its own text after the caller's string is
    // gone.
    static platform::Callback<> hear(Listener& l, std::string what) {
        return platform::Callback<>::bind(l, [what](Listener& self) { self.heard.push_back(what); });
    }
    platform::ClassRegistry classes;
    World world{classes, GameSpec{}};
};

TEST_F(Events, AConnectionReleasesOnlyItsOwnSubscriberAndOnlyOnce) {
    Listener& l = make("l");
    platform::Event<> opened, closed;
    platform::Connection o = opened.subscribe(hear(l, "opened"));
    platform::Connection c = closed.subscribe(hear(l, "closed"));
    // The returned connection is thrown away and the subscription stays: a plain Connection does
    // not release when it is destroyed, hence the size of 1 at the end.
    opened.subscribe(hear(l, "opened again"));
    o.release();
    o.release(); // a second release must not take another subscriber with it
    EXPECT_FALSE(o.connected());
    EXPECT_TRUE(c.connected());
    opened.emit("opened");
    closed.emit("closed");
    EXPECT_EQ(l.heard, (std::vector<std::string>{"opened again", "closed"}));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(Events, ScopedConnectionsReleaseWhenResetDestroyedOrReplaced) {
    Listener& l = make("l");
    platform::Event<> e;
    {
        platform::ScopedConnection scoped = e.subscribe(hear(l, "scoped"));
        platform::ScopedConnection moved = std::move(scoped);
        // The move hands the subscription over without releasing it: the source is unconnected
        // while the event still has its one subscriber.
        EXPECT_FALSE(scoped.connected());
        EXPECT_EQ(e.size(), 1u);
    }
    EXPECT_EQ(e.size(), 0u);
    platform::ScopedConnections held;
    held += e.subscribe(hear(l, "a"));
    held += e.subscribe(hear(l, "b"));
    platform::ScopedConnection replaced = e.subscribe(hear(l, "c"));
    replaced = e.subscribe(hear(l, "d"));
    // Left are a and b in `held` and d in `replaced`; assigning d released c.
    EXPECT_EQ(e.size(), 3u);
    held.reset();
    e.emit("e");
    EXPECT_EQ(l.heard, (std::vector<std::string>{"d"}));
}

TEST_F(Events, ChangesDuringADeliveryTakeEffectFromTheNextOne) {
    Listener& l = make("l");
    platform::Event<> e;
    // Declared before the first subscriber because its lambda holds `second` by reference, and
    // `second` gets its value only after that lambda is subscribed.
    platform::Connection second;
    std::vector<platform::Connection> added;
    // The first subscriber releases the second and adds a third mid-delivery.
    e.subscribe(platform::Callback<>::bind(l, [&](Listener& self) {
        self.heard.push_back("first");
        second.release();
        // The first subscriber runs in both deliveries; without this guard it would subscribe
        // another third each time.
        if (added.empty()) added.push_back(e.subscribe(hear(l, "third")));
    }));
    second = e.subscribe(hear(l, "second"));
    EXPECT_TRUE(e.emit("e"));
    EXPECT_EQ(l.heard, (std::vector<std::string>{"first", "second"}));
    l.heard.clear();
    e.emit("e");
    EXPECT_EQ(l.heard, (std::vector<std::string>{"first", "third"}));
}

TEST_F(Events, AnEmitToNobodySaysSoAndADestroyedSubscriberIsDropped) {
    platform::Event<> e;
    EXPECT_FALSE(e.emit("nobody"));
    Listener& l = make("gone");
    e.subscribe(hear(l, "never"));
    world.destroy(world.find("gone"));
    // Read after the destroy, so that only the drop caused by the emit is counted.
    const auto before = world.dropped();
    e.emit("late");
    EXPECT_EQ(world.dropped(), before + 1);
}

TEST_F(Events, AProcessWideSubscriberOutlivesTheBehaviourThatMadeItAndNestsItsEffects) {
    world.trace().set_messages(true);
    platform::Event<int> e;
    std::vector<int> heard;
    {
        Listener& l = make("gone");
        // The lambda holds the engine and not `l`: the listener is destroyed before the emit, and
        // a captured reference to it would dangle.
        e.subscribe(
            platform::Callback<int>::process_wide(l.engine(), "Listener", [&heard, &engine = l.engine()](int v) {
                heard.push_back(v);
                engine.log("heard " + std::to_string(v));
            }));
        world.destroy(world.find("gone"));
    }
    const auto before = world.dropped();
    EXPECT_TRUE(e.emit("late", 7));
    EXPECT_EQ(heard, std::vector<int>{7});
    EXPECT_EQ(world.dropped(), before);
    const auto& records = world.trace().records();
    ASSERT_GE(records.size(), 2u);
    // The log written inside the callback is the last record, so the run that encloses it is the
    // one before.
    const auto& run = records[records.size() - 2];
    EXPECT_EQ(std::string(run.kind) + " " + std::string(run.subject) + " " + std::string(run.details),
              "callback-run (process)/Listener late");
    EXPECT_EQ(records.back().details, "heard 7");
    EXPECT_EQ(records.back().depth, run.depth + 1);
}

// Small captures are held in place and large or counted ones on the heap:
// copies, assignments and moves of either must each run their own captures,
// and free each heap capture once.
TEST_F(Events, CallbackCopiesAndMovesKeepTheirOwnCaptures) {
    Listener& l = make("l");
    const auto counted = std::make_shared<int>(0);
    // The captured shared pointer makes use_count tell how many heap captures are alive. This
    // outer lambda holds `counted` by reference and adds nothing to the count.
    const auto heap = [&](const char* what) {
        return platform::Callback<>::bind(l, [what, counted](Listener& self) { self.heard.push_back(what); });
    };
    const auto in_place = [&](const char* what) {
        return platform::Callback<>::bind(l, [what](Listener& self) { self.heard.push_back(what); });
    };
    {
        platform::Callback<> a = heap("a");
        platform::Callback<> b = a;
        platform::Callback<> c = in_place("c");
        // The test's own pointer, a and b make 3.
        EXPECT_EQ(counted.use_count(), 3);
        c = b; // an in-place callback takes a heap one
        b = in_place("b");
        // c now holds a copy of the heap capture and b has let go of its own, so the count is
        // still 3: the test's pointer, a and c.
        EXPECT_EQ(counted.use_count(), 3);
        platform::Callback<> moved = std::move(a);
        EXPECT_TRUE(a.empty()); // its heap capture went with the move
        EXPECT_FALSE(a("nothing"));
        platform::Callback<> d = in_place("d");
        platform::Callback<> e = std::move(d);
        // The operands run left to right, which gives the order of `heard`. d still runs after its
        // move, because an in-place capture stays behind in the source, while a was left empty.
        EXPECT_TRUE(moved("x") && b("x") && c("x") && d("x") && e("x"));
        EXPECT_EQ(l.heard, (std::vector<std::string>{"a", "b", "a", "d", "d"}));
    }
    // A capture that was not freed would keep the count above 1.
    EXPECT_EQ(counted.use_count(), 1);
}

} // namespace
} // namespace adrelay::sim
