// The scene graph on its own: how objects are named (paths, "#n" among
// same-named siblings and roots), found (the game's find, a script's lookup,
// scene data's paths below a template root), kept apart after they die, and
// placed when they move between parents.
#include "adrelay/sim/math.h"
#include "adrelay/sim/scene_graph.h"
#include "adrelay/sim/slots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

using platform::ObjectHandle;

// A tree built by hand: add() makes one object under a parent slot.
class Graph : public ::testing::Test {
protected:
    std::uint32_t add(const std::string& name, std::uint32_t parent = 0, bool active = true) {
        ObjectSpec spec = object(name);
        spec.active = active;
        return graph.add_object(spec, parent);
    }
    std::string path_of(ObjectHandle h) const { return h.empty() ? "(none)" : graph.path(h.slot); }
    SceneGraph graph;
};

TEST_F(Graph, OnlyANameSharedWithALiveSiblingOrRootIsNumbered) {
    const std::uint32_t menu = add("menu");
    const std::uint32_t first = add("button", menu);
    const std::uint32_t second = add("button", menu);
    const std::uint32_t other_menu = add("other");
    const std::uint32_t lone = add("button", other_menu); // same name, not a sibling
    const std::uint32_t root_a = add("menu");

    EXPECT_EQ(graph.path(first), "menu#1/button#1");
    EXPECT_EQ(graph.path(second), "menu#1/button#2");
    EXPECT_EQ(graph.path(lone), "other/button"); // unique among its siblings
    EXPECT_EQ(graph.object(lone).number, 3u);    // but counted among every object of the name
    EXPECT_EQ(graph.path(root_a), "menu#2");

    // A sibling gone, the name is its own again; the number stays for a lookup.
    graph.retire(second);
    EXPECT_EQ(graph.path(first), "menu#1/button");
    graph.retire(root_a);
    EXPECT_EQ(graph.path(first), "menu/button");

    // A new name takes a new number of that name.
    graph.rename(first, "lone");
    EXPECT_EQ(graph.path(first), "menu/lone");
    graph.rename(lone, "lone");
    EXPECT_EQ(graph.label(lone), "lone");
    EXPECT_EQ(graph.object(lone).number, 2u);
}

TEST_F(Graph, LookupSeesHiddenObjectsAndFindOnlyActiveOnes) {
    const std::uint32_t panel = add("panel", 0, false);
    const std::uint32_t close = add("close", panel);
    add("close", panel);
    const std::uint32_t shown = add("close");
    // A name may hold a '#' itself: of the two that answer, the earlier.
    add("tag#1");
    add("tag");
    add("mark");
    add("mark#1");

    struct Case {
        const char* target;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"panel/close", "panel/close#1"},   // earliest made of two that answer
        {"panel/close#2", "panel/close#2"}, // told apart by number
        {"close#3", "close"},               // a plain name anywhere, by its number
        {"close#03", "close"},
        {"tag#1", "tag#1"},
        {"mark#1", "mark"},
        {"close", "panel/close#1"}, // a plain name: the earliest made, hidden or not
        {"panel/close#9", "(none)"},
        {"panel/close#x", "(none)"},
        {"nobody", "(none)"},
        {"panel/", "(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_of(graph.lookup(c.target)), c.want) << c.target;

    // The game's find sees only what is active in the hierarchy.
    EXPECT_EQ(graph.find_active("close"), graph.handle_of(shown));
    EXPECT_TRUE(graph.find_active("panel").empty());
    EXPECT_TRUE(graph.find_active("never given").empty());
    const std::uint32_t given = add("never given"); // a name new to the process
    EXPECT_EQ(graph.find_active("never given"), graph.handle_of(given));
    graph.retire(given);
    graph.object(panel).active_self = true;
    EXPECT_EQ(graph.find_active("close"), graph.handle_of(close));

    // A dying object is no longer there for either.
    graph.object(close).dying = true;
    EXPECT_EQ(path_of(graph.lookup("panel/close")), "panel/close#2");
}

// Objects of a name are walked earliest made first, whatever order they took
// the name in.
TEST_F(Graph, ARenamedObjectTakesItsPlaceAmongThoseOfItsNewName) {
    const std::uint32_t early = add("early");
    const std::uint32_t middle = add("b");
    const std::uint32_t late = add("b", 0, false);
    graph.rename(early, "b");
    EXPECT_EQ(graph.lookup("b"), graph.handle_of(early));
    EXPECT_EQ(graph.find_active("b"), graph.handle_of(early));
    graph.rename(early, "c");
    EXPECT_EQ(graph.lookup("b"), graph.handle_of(middle));
    graph.retire(middle);
    graph.retire(middle); // twice changes nothing
    EXPECT_EQ(graph.lookup("b"), graph.handle_of(late));
    EXPECT_TRUE(graph.find_active("b").empty()); // the one left is hidden
    graph.rename(early, "b");
    EXPECT_EQ(graph.path(early), "b#4");
    EXPECT_EQ(graph.lookup("b#2"), graph.handle_of(late));
    EXPECT_EQ(graph.find_active("b"), graph.handle_of(early));
}

// Records stay where they were made, each made once when added and
// destroyed once with the array, in the order they were made.
TEST(Slots, RecordsStayPutAndAreMadeAndDestroyedOnceInOrder) {
    std::vector<int> events;
    struct Record {
        std::vector<int>* events = nullptr;
        int id = -1;
        std::string text = "a text longer than a short string keeps";
        ~Record() {
            if (events != nullptr) events->push_back(-id);
        }
    };
    {
        Slots<Record, 2> slots;
        std::vector<const Record*> where;
        for (int i = 1; i <= 9; ++i) {
            Record& r = slots.emplace_back();
            EXPECT_EQ(r.id, -1); // made fresh, not left over
            r.events = &events;
            r.id = i;
            events.push_back(i);
            where.push_back(&r);
        }
        ASSERT_EQ(slots.size(), 9u);
        for (std::uint32_t i = 0; i < 9; ++i) {
            EXPECT_EQ(&slots[i], where[i]);
            EXPECT_EQ(slots[i].id, static_cast<int>(i) + 1);
        }
    }
    EXPECT_EQ(events, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -2, -3, -4, -5, -6, -7, -8, -9}));
}

// A path is written from the root down, however deep the object.
TEST_F(Graph, APathNamesEveryAncestorAtAnyDepth) {
    for (const int depth : {1, 2, 31, 32, 33, 70}) {
        const std::string top = "top" + std::to_string(depth);
        std::uint32_t at = 0;
        std::string want;
        for (int i = 0; i < depth; ++i) {
            const std::string name = i == 0 ? top : "n" + std::to_string(i);
            at = add(name, at);
            want += (i == 0 ? "" : "/") + name;
        }
        // A twin at the top shows the numbers are written too.
        if (depth == 33) {
            add(top);
            want = top + "#1" + want.substr(top.size());
        }
        EXPECT_EQ(graph.path(at), want) << depth;
    }
}

TEST_F(Graph, ScenePathsGoDownFromTheRootOrFindADescendantByName) {
    const std::uint32_t root = add("loader");
    const std::uint32_t slot = add("slot", root);
    const std::uint32_t icon = add("icon", slot);
    const std::uint32_t deep = add("badge", icon);
    add("icon"); // not below the root

    EXPECT_EQ(graph.find_below(root, ""), root);
    EXPECT_EQ(graph.find_below(root, "slot/icon"), icon);
    EXPECT_EQ(graph.find_below(root, "icon"), icon);       // one name: any depth
    EXPECT_EQ(graph.find_below(root, "badge"), deep);      // one name: any depth
    EXPECT_EQ(graph.find_below(root, "slot/badge"), deep); // the last name: any depth below the rest
    EXPECT_EQ(graph.find_below(root, "icon/badge"), 0u);   // the rest must be direct
    EXPECT_EQ(graph.find_below(slot, "loader"), 0u);
}

TEST_F(Graph, ADeadObjectsHandleStaysStaleAndItsSlotIsNeverReused) {
    const std::uint32_t a = add("a");
    const ObjectHandle h = graph.handle_of(a);
    ASSERT_NE(graph.live(h), nullptr);
    graph.retire(a);
    EXPECT_EQ(graph.live(h), nullptr);
    EXPECT_EQ(graph.live(graph.handle_of(a)), nullptr); // not alive under its new generation either
    const std::uint32_t b = add("a");
    EXPECT_NE(b, a);
    EXPECT_EQ(graph.live(h), nullptr);
    EXPECT_EQ(graph.live(ObjectHandle{}), nullptr);
    EXPECT_EQ(graph.live(ObjectHandle{9999, 1}), nullptr);
    EXPECT_EQ(graph.objects(), std::vector<ObjectHandle>{graph.handle_of(b)});
}

TEST_F(Graph, ReparentingKeepsTheWorldPlacementAndCyclesAreSeen) {
    const std::uint32_t base = add("base");
    const std::uint32_t arm = add("arm", base);
    const std::uint32_t hand = add("hand", arm);
    const ObjectHandle h = graph.handle_of(hand);
    // A quarter turn about z, and an offset, on each level.
    const float s = std::sqrt(0.5f);
    graph.set_world_rotation(graph.handle_of(base), {0, 0, s, s});
    graph.set_world_position(graph.handle_of(base), {10, 0, 0});
    graph.set_world_position(graph.handle_of(arm), {10, 5, 0});
    graph.set_world_position(h, {7, 5, 1});

    const platform::Vec3 before = graph.world_position(h);
    EXPECT_NEAR(before.x, 7, 1e-5);
    EXPECT_NEAR(before.y, 5, 1e-5);
    EXPECT_NEAR(before.z, 1, 1e-5);

    EXPECT_TRUE(graph.would_cycle(base, hand));
    EXPECT_TRUE(graph.would_cycle(arm, arm));
    EXPECT_FALSE(graph.would_cycle(hand, base));

    graph.reparent(h, 0);
    const platform::Vec3 after = graph.world_position(h);
    EXPECT_NEAR(after.x, 7, 1e-5);
    EXPECT_NEAR(after.y, 5, 1e-5);
    EXPECT_NEAR(after.z, 1, 1e-5);
    EXPECT_EQ(graph.object(arm).first_child, 0u);
    EXPECT_EQ(graph.object(hand).parent, 0u);

    // Moving the old parent no longer moves it; moving a new one does.
    graph.set_world_position(graph.handle_of(base), {0, 0, 0});
    EXPECT_NEAR(graph.world_position(h).x, 7, 1e-5);
    EXPECT_NEAR(graph.world_position(graph.handle_of(arm)).y, 5, 1e-5);
    graph.reparent(graph.handle_of(base), hand);
    graph.set_world_position(h, {8, 5, 1}); // one along x: the arm goes with it
    const platform::Vec3 arm_at = graph.world_position(graph.handle_of(arm));
    EXPECT_NEAR(arm_at.x, 1, 1e-5);
    EXPECT_NEAR(arm_at.y, 5, 1e-5);
}

} // namespace
} // namespace adrelay::sim
