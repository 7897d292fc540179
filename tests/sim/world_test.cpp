// The simulated world as a whole: what the trace shows of callbacks and
// no-op effects, how objects are named in it and by a script, and the
// reference game's more-game objects.
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/world.h"

#include "adrelay/platform/callback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

TEST_F(Traced, LookupTakesPathsOrNamesAndSeesHiddenObjects) {
    // Two roots "A", each with a "B"; only the second B has an "X"; the
    // first A also has a hidden "C", and "H" is a hidden root.
    const ObjectHandle a1 = world.spawn(object("A", {}, {object("B", {}, {object("C")})}));
    const ObjectHandle a2 = world.spawn(object("A", {}, {object("B", {}, {object("X")})}));
    ObjectSpec hidden = object("H");
    hidden.active = false;
    world.spawn(hidden);
    world.set_active(world.lookup("A/B/C"), false);
    auto under = [&](ObjectHandle h) { return world.parent(world.parent(h)); };

    EXPECT_EQ(world.name(world.lookup("H")), "H");
    EXPECT_FALSE(world.active_self(world.lookup("H")));
    EXPECT_EQ(world.name(world.lookup("A/B/C")), "C");
    EXPECT_EQ(under(world.lookup("A/B/C")), a1);
    EXPECT_EQ(under(world.lookup("C")), a1);
    EXPECT_EQ(world.parent(world.lookup("A/B")), a1);
    EXPECT_EQ(world.parent(world.lookup("A#2/B")), a2);
    EXPECT_EQ(world.lookup("A#1"), a1);
    EXPECT_EQ(world.lookup("A#2"), a2);
    // The first A has no B/X: the path is tried on the next A.
    EXPECT_EQ(under(world.lookup("A/B/X")), a2);
    for (const char* nothing : {"nobody", "A#3", "A#", "A#x", "B/C", "A/C", "A/B/C/D", "A#1/B/X", "/A", ""})
        EXPECT_FALSE(world.lookup(nothing)) << nothing;
}

// A name shared with a live sibling (or, for a root, another root) is shown
// with its number: the n-th object to take that name. The number stays with
// the object; it is shown only while the name is shared.
TEST_F(Traced, ObjectsOfTheSamePathAreToldApartByNumber) {
    const ObjectHandle a1 = world.spawn(object("A", {}, {object("B")}));
    std::size_t from = mark();
    world.set_active(world.lookup("A/B"), false);
    const ObjectHandle a2 = world.spawn(object("A", {}, {object("B")}));
    world.set_active(a1, false);
    world.set_active(a2, false);
    EXPECT_THAT(shown(from), ElementsAre("deactivate A/B", "create A", "deactivate A#1", "deactivate A#2"));

    // Children of the same parent; a renamed object takes the next number.
    const ObjectHandle c = world.spawn(object("C"));
    world.set_parent(c, a2);
    world.set_name(c, "B");
    from = mark();
    world.set_active(c, false);
    world.destroy(a1);
    world.set_active(a2, true);
    EXPECT_THAT(shown(from), ElementsAre("deactivate A#2/B#3", "destroy A#1", "activate A"));
}

// The default session, with extra script actions, run to `until` seconds.
std::unique_ptr<World> run_default(std::vector<ScriptAction> extra, double until) {
    Scenario s = parse_scenario(default_scenario_text(), "default", all_classes());
    for (ScriptAction& a : extra)
        s.script.push_back(std::move(a));
    RunOptions options;
    options.messages = true;
    options.until = until;
    return run_scenario(s, all_classes(), options);
}

ScriptAction act(double at, std::string action, std::string target) {
    ScriptAction a;
    a.at_us = World::to_us(at);
    a.action = std::move(action);
    a.target = std::move(target);
    return a;
}

// The live children of `parent` of that name, earliest made first.
std::vector<ObjectHandle> children(World& w, ObjectHandle parent, std::string_view name) {
    std::vector<ObjectHandle> out;
    for (ObjectHandle h : w.objects())
        if (w.name(h) == name && w.parent(h) == parent) out.push_back(h);
    return out;
}

std::vector<std::string> at_time(const World& w, double seconds, std::string_view kind) {
    std::vector<std::string> out;
    for (const TraceRecord& r : w.trace().records())
        if (r.time_us == World::to_us(seconds) && r.kind == kind)
            out.push_back(std::string(r.subject) + (r.details.empty() ? "" : " ") + std::string(r.details));
    return out;
}

// Two waterfall runs of the default session each place a more-game object
// under the game's start2 (at 49.319 s and 72.824 s); the player closes each,
// by the path the trace prints. Closing the second must hide the second, though the first,
// closed before, still lives under the same path; the trace tells them apart.
TEST(MoreGame, ClosingEachOfTwoPlacedObjectsHidesThatOne) {
    const auto world = run_default(
        {act(55, "deactivate", "start2/more game/close"), act(75, "deactivate", "start2/more game#2/close")}, 77);
    World& w = *world;
    const auto games = children(w, w.lookup("start2"), "more game");
    ASSERT_EQ(games.size(), 2u);
    EXPECT_FALSE(w.active_self(games[0]));
    EXPECT_FALSE(w.active_self(games[1]));
    EXPECT_THAT(at_time(w, 55, "deactivate"), ElementsAre("start2/more game/close", "start2/more game"));
    EXPECT_THAT(at_time(w, 75, "deactivate"), ElementsAre("start2/more game#2/close", "start2/more game#2"));
}

// The script names its objects as lookup() does: switching a hidden object
// back on by name works, and a path reaches a child.
TEST(Script, ActsOnHiddenObjectsByNameAndOnChildrenByPath) {
    const auto world =
        run_default({act(1, "deactivate", "Load"), act(2, "activate", "Load"), act(3, "destroy", "loadReward2/X")}, 4);
    EXPECT_THAT(at_time(*world, 2, "activate"), ElementsAre("Load"));
    EXPECT_TRUE(world->active_self(world->lookup("Load")));
    EXPECT_THAT(at_time(*world, 3, "destroy"), ElementsAre("loadReward2/X"));
    EXPECT_FALSE(world->lookup("loadReward2/X"));
    EXPECT_EQ(world->dropped(), 0u);
}

// The registry's index points into its own names: a copy or a move keeps
// finding every class after the registry it came from is gone.
TEST(ClassRegistry, ACopyOrAMoveFindsEveryClassAfterItsSourceIsGone) {
    for (const bool move : {false, true}) {
        std::optional<platform::ClassRegistry> source(all_classes());
        platform::ClassRegistry kept;
        kept = move ? std::move(*source) : *source;
        source.reset();
        ASSERT_FALSE(kept.all().empty());
        for (const auto& [name, info] : kept.all()) {
            const std::string other(name); // not the registry's own text
            EXPECT_EQ(kept.find(other), info) << name << (move ? " (moved)" : " (copied)");
        }
        EXPECT_EQ(kept.find("NoSuchClass"), nullptr);
    }
}

// Two classes of one name with different fields, as two registries of a
// process may hold them.
template <int N> class Tagged : public platform::BehaviourOf<Tagged<N>> {
public:
    static platform::ClassInfo describe() {
        auto b = platform::ClassBuilder<Tagged<N>>("Tagged");
        if constexpr (N == 1) b.template field<&Tagged::one>("one");
        if constexpr (N == 2) b.template field<&Tagged::two>("two");
        return b.build();
    }
    std::int32_t one = 0;
    std::int32_t two = 0;
};

// Classes and fields looked up ahead of time serve only the registry, as it
// was, that they were looked up in: any other world looks them up itself.
TEST(GameSpec, WhatIsResolvedAheadServesOnlyItsOwnRegistry) {
    platform::ClassRegistry first;
    first.add<Tagged<1>>();
    platform::ClassRegistry second;
    second.add<Tagged<2>>();
    GameSpec game;
    game.templates.push_back(object("tagged", {behaviour("Tagged", {{"one", 5}, {"two", 7}})}));
    game.resolve(first);

    const auto made = [&game](const platform::ClassRegistry& classes) {
        World w(classes, game, {}, {});
        const ObjectHandle h = w.spawn("tagged");
        std::vector<platform::Behaviour*> all = w.behaviours_of(h);
        std::string logged;
        for (const auto& r : w.trace().records())
            if (r.kind == "log") logged += std::string(r.details) + ";";
        return std::make_pair(all.size(), logged);
    };
    {
        World w(first, game, {}, {});
        const ObjectHandle h = w.spawn("tagged");
        const auto* t = w.find_behaviour<Tagged<1>>(h);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->one, 5);
    }
    {
        World w(second, game, {}, {});
        const ObjectHandle h = w.spawn("tagged");
        const auto* t = w.find_behaviour<Tagged<2>>(h);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->two, 7);
    }
    EXPECT_EQ(made(second).second, "object \"tagged\": class Tagged has no field \"one\";");
    // Changed after the look-up, the registry is another one.
    first.add<Tagged<2>>();
    EXPECT_EQ(made(first).second, "object \"tagged\": class Tagged has no field \"one\";");
    platform::ClassRegistry none;
    EXPECT_EQ(made(none).first, 0u);
}

// A field added to a spec after its look-up is set all the same.
TEST(GameSpec, AFieldAddedAfterTheLookUpIsSet) {
    platform::ClassRegistry classes;
    classes.add<Tagged<1>>();
    GameSpec game;
    game.templates.push_back(object("tagged", {behaviour("Tagged")}));
    game.resolve(classes);
    game.templates[0].behaviours[0].fields.emplace_back("one", 9);
    World w(classes, game, {}, {});
    const auto* t = w.find_behaviour<Tagged<1>>(w.spawn("tagged"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->one, 9);
}

class Wired : public platform::BehaviourOf<Wired> {
public:
    static platform::ClassInfo describe() {
        return platform::ClassBuilder<Wired>("Wired")
            .field<&Wired::by_path>("by_path")
            .field<&Wired::by_name>("by_name")
            .field<&Wired::direct>("direct")
            .field<&Wired::made>("made")
            .build();
    }
    ObjectHandle by_path, by_name, direct;
    platform::TemplateHandle made;
};

// Object paths and templates looked up ahead of time find what a look-up
// when the object is made finds, templates moved since or not.
TEST(GameSpec, ReferencesLookedUpAheadFindWhatALateLookUpFinds) {
    platform::ClassRegistry classes;
    classes.add<Wired>();
    GameSpec game;
    game.templates.push_back(object("first"));
    game.templates.push_back(object("wired",
                                    {behaviour("Wired", {{"by_path", ObjectRef{"a/b"}},
                                                         {"by_name", ObjectRef{"b"}},
                                                         {"direct", ObjectRef{"b/"}},
                                                         {"made", TemplateRef{"first"}}})},
                                    {object("a", {}, {object("b")})}));
    for (const bool ahead : {false, true}) {
        GameSpec g = game;
        if (ahead) g.resolve(classes);
        g.templates.insert(g.templates.begin(), object("zero"));
        World w(classes, g, {}, {});
        const auto* t = w.find_behaviour<Wired>(w.spawn("wired"));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->by_path, w.lookup("wired/a/b")) << ahead;
        EXPECT_EQ(t->by_name, t->by_path) << ahead; // one name: at any depth
        EXPECT_TRUE(t->direct.empty()) << ahead;    // followed by '/': a child or nothing
        EXPECT_EQ(t->made, w.template_handle("first")) << ahead;
        EXPECT_EQ(t->made.id, 2u) << ahead;
    }
}

// Logs its hooks as "<object>.<hook>"; the first creation hook of an object
// named "a" runs `act` first.
class Hooked : public platform::BehaviourOf<Hooked> {
public:
    static platform::ClassInfo describe() { return platform::ClassBuilder<Hooked>("Hooked").build(); }
    void on_create() override {
        if (engine().name(self()) == "a" && act) std::exchange(act, nullptr)(engine());
        note("create");
    }
    void on_enable() override { note("enable"); }
    void on_disable() override { note("disable"); }
    void on_destroy() override { note("destroy"); }
    void note(const char* hook) { log.push_back(std::string(engine().name(self())) + "." + hook); }
    static inline std::vector<std::string> log;
    static inline std::function<void(platform::Engine&)> act;
};

// A hook run while a tree is being activated may destroy, deactivate or
// move any of it: what is activated after it is what the tree is then.
TEST(Activation, WhatAHookChangesMidwayDecidesWhatIsActivatedAfterIt) {
    platform::ClassRegistry classes;
    classes.add<Hooked>();
    const auto hooked = [](std::string name, std::vector<ObjectSpec> children = {}) {
        return object(std::move(name), {behaviour("Hooked"), behaviour("Hooked")}, std::move(children));
    };
    GameSpec game;
    game.templates.push_back(hooked("p", {hooked("a", {hooked("a1")}), hooked("b")}));
    struct Case {
        const char* what;
        std::function<void(platform::Engine&)> act;
        std::vector<std::string> want;
    };
    const auto find = [](platform::Engine& e, std::string_view name) { return static_cast<World&>(e).lookup(name); };
    const std::vector<Case> cases = {
        {"nothing",
         [](platform::Engine&) {},
         {"p.create", "p.enable", "p.create", "p.enable", "a.create", "a.enable", "a.create", "a.enable", "a1.create",
          "a1.enable", "a1.create", "a1.enable", "b.create", "b.enable", "b.create", "b.enable"}},
        {"deactivate the root",
         [&](platform::Engine& e) { e.set_active(find(e, "p"), false); },
         // "b" is made, though its tree is inactive now; then its walk stops.
         {"p.create", "p.enable", "p.create", "p.enable", "p.disable", "p.disable", "a.create", "b.create"}},
        {"deactivate itself",
         [&](platform::Engine& e) { e.set_active(find(e, "a"), false); },
         {"p.create", "p.enable", "p.create", "p.enable", "a.create", "b.create", "b.enable", "b.create", "b.enable"}},
        {"destroy the root",
         [&](platform::Engine& e) { e.destroy(find(e, "p")); },
         // A hook running counts as made: the destroy hook runs before it ends.
         {"p.create", "p.enable", "p.create", "p.enable", "p.disable", "p.destroy", "p.disable", "p.destroy",
          "a.destroy", ".create"}},
        {"destroy a sibling",
         [&](platform::Engine& e) { e.destroy(find(e, "b")); },
         {"p.create", "p.enable", "p.create", "p.enable", "a.create", "a.enable", "a.create", "a.enable", "a1.create",
          "a1.enable", "a1.create", "a1.enable"}},
        {"move a sibling out",
         [&](platform::Engine& e) { e.set_parent(find(e, "b"), {}); },
         {"p.create", "p.enable", "p.create", "p.enable", "a.create", "a.enable", "a.create", "a.enable", "a1.create",
          "a1.enable", "a1.create", "a1.enable", "b.create", "b.enable", "b.create", "b.enable"}},
        {"deactivate a sibling",
         [&](platform::Engine& e) { e.set_active(find(e, "b"), false); },
         {"p.create", "p.enable", "p.create", "p.enable", "a.create", "a.enable", "a.create", "a.enable", "a1.create",
          "a1.enable", "a1.create", "a1.enable"}},
    };
    for (const Case& c : cases) {
        Hooked::log.clear();
        Hooked::act = c.act;
        World w(classes, game, {}, {});
        w.spawn("p");
        EXPECT_EQ(Hooked::log, c.want) << c.what;
    }
    Hooked::act = nullptr;
}

} // namespace
} // namespace adrelay::sim
