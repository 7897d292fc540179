// The simulated world as a whole: the reference game's more-game objects,
// what the trace shows of callbacks and no-op effects, and how a script
// names objects.
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/world.h"

#include "adrelay/platform/callback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

using platform::ObjectHandle;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const platform::Symbol kPing{"ping"};
const platform::Symbol kHear{"hear"};

// Holds an SDK callback that sends itself a message; `hear` delivers it from
// inside a message, as an SDK that answers a show at once does.
class Listener : public platform::BehaviourOf<Listener> {
public:
    static platform::ClassInfo describe() {
        return platform::ClassBuilder<Listener>("Listener")
            .method<&Listener::ping>(kPing)
            .method<&Listener::hear>(kHear)
            .build();
    }
    void on_create() override {
        loaded = platform::Callback<>::bind(*this, [](Listener& self) { self.send(self.self(), kPing); });
    }
    void ping() { engine().log("pinged"); }
    void hear() { loaded("testnet loaded"); }
    platform::Callback<> loaded;
};

const platform::ClassRegistry& test_classes() {
    static const platform::ClassRegistry registry = [] {
        platform::ClassRegistry r;
        r.add<Listener>();
        return r;
    }();
    return registry;
}

// A bare world, its trace at the --messages level.
class Traced : public ::testing::Test {
protected:
    Traced() : world(test_classes(), {}) { world.trace().set_messages(true); }
    std::size_t mark() const { return world.trace().records().size(); }
    // The records from `from` on as text, without their times.
    std::vector<std::string> shown(std::size_t from) const {
        std::vector<std::string> out;
        const auto& records = world.trace().records();
        for (std::size_t i = from; i < records.size(); ++i) {
            const std::string text = format_text(records[i]);
            out.push_back(text.substr(text.find(' ') + 1));
        }
        return out;
    }
    World world;
};

TEST_F(Traced, ACallbacksEffectsNestUnderItsDelivery) {
    const ObjectHandle l = world.spawn(object("L", {behaviour("Listener")}));
    const platform::Callback<> loaded = world.find_behaviour<Listener>(l)->loaded;

    std::size_t from = mark();
    world.record("callback", "testnet", "loaded"); // what a fake writes before it delivers
    loaded("testnet loaded");
    world.log("after");
    EXPECT_THAT(shown(from), ElementsAre("callback testnet loaded", "callback-run L/Listener testnet loaded",
                                         "  message L ping", "    log pinged", "log after"));

    from = mark();
    world.send(l, kHear);
    EXPECT_THAT(shown(from), ElementsAre("message L hear", "  callback-run L/Listener testnet loaded",
                                         "    message L ping", "      log pinged"));

    // Only --messages shows deliveries and nesting.
    world.trace().set_messages(false);
    from = mark();
    loaded("testnet loaded");
    EXPECT_THAT(shown(from), ElementsAre("log pinged"));

    world.trace().set_messages(true);
    world.destroy(l);
    from = mark();
    loaded("testnet loaded");
    world.log("after");
    EXPECT_THAT(shown(from), ElementsAre("drop callback testnet loaded for destroyed L/Listener", "log after"));
}

// Switches that change nothing and finds that come back empty are shown with
// --messages: they are where a wrong target shows.
TEST_F(Traced, NoOpSwitchesAndEmptyFindsAreShown) {
    const ObjectHandle p = world.spawn(object("P", {}, {object("C")}));
    const ObjectHandle c = world.lookup("C");
    world.spawn(object("Q"));
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        {"activate an active object", [&] { world.set_active(p, true); }, {"activate P unchanged"}},
        {"deactivate", [&] { world.set_active(p, false); }, {"deactivate P"}},
        {"deactivate an inactive object", [&] { world.set_active(p, false); }, {"deactivate P unchanged"}},
        {"activate a child that is on under a parent that is off",
         [&] { world.set_active(c, true); },
         {"activate P/C unchanged"}},
        {"find a hidden object", [&] { EXPECT_FALSE(world.find("C")); }, {"find \"C\" nothing"}},
        {"find a name nobody has", [&] { EXPECT_FALSE(world.find("no one")); }, {"find \"no one\" nothing"}},
        {"find a shown object", [&] { EXPECT_TRUE(world.find("Q")); }, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::size_t from = mark();
        k.act();
        EXPECT_EQ(shown(from), k.shown);
    }

    world.trace().set_messages(false);
    const std::size_t from = mark();
    world.set_active(p, false);
    EXPECT_FALSE(world.find("no one"));
    EXPECT_THAT(shown(from), IsEmpty());
}

std::unique_ptr<World> default_world(RunOptions options = {}) {
    return make_world(parse_scenario(default_scenario_text(), "default", all_classes()), all_classes(), options);
}

// The live children of `parent` of that name, earliest made first.
std::vector<ObjectHandle> children(World& w, ObjectHandle parent, std::string_view name) {
    std::vector<ObjectHandle> out;
    for (ObjectHandle h : w.objects())
        if (w.name(h) == name && w.parent(h) == parent) out.push_back(h);
    return out;
}

ObjectHandle close_button(World& w, ObjectHandle game) {
    const auto buttons = children(w, game, "close");
    return buttons.empty() ? ObjectHandle{} : buttons.front();
}

// Two waterfall runs of the default session each place a more-game object
// under start2 (at 34 s and 64 s); the player closes each. Closing the second
// must hide the second, though the first, closed before, still lives.
TEST(MoreGame, ClosingEachOfTwoPlacedObjectsHidesThatOne) {
    auto world = default_world();
    World& w = *world;
    const ObjectHandle start2 = w.lookup("start2");
    w.run_until(World::to_us(40));
    auto games = children(w, start2, "more game");
    ASSERT_EQ(games.size(), 1u);
    w.set_active(close_button(w, games[0]), false);
    EXPECT_FALSE(w.active_self(games[0]));

    w.run_until(World::to_us(70));
    games = children(w, start2, "more game");
    ASSERT_EQ(games.size(), 2u);
    ASSERT_TRUE(w.active_in_hierarchy(games[1]));
    w.set_active(close_button(w, games[1]), false);
    EXPECT_FALSE(w.active_self(games[1]));
    EXPECT_FALSE(w.active_self(games[0]));
}

} // namespace
} // namespace adrelay::sim
