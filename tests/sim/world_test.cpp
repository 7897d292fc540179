// The simulated world as a whole: the reference game's more-game objects,
// what the trace shows of callbacks and no-op effects, and how a script
// names objects.
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

using platform::ObjectHandle;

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
