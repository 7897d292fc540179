#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/handle.h"
#include "adrelay/platform/registry.h"
#include "adrelay/platform/symbol.h"
#include "adrelay/platform/types.h"
#include "adrelay/sim/game.h"
#include "adrelay/sim/slots.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace adrelay::sim {

// What a scene state machine received.
struct MachineInput {
    std::string kind; // "event" or "var"
    std::string name;
    int value = 0;
};

// Where an object is in the world.
struct Placement {
    platform::Vec3 position{};
    platform::Quat rotation{};
};

// The routes of the last two names sent to an object: the behaviours that
// have a method of the name, in order. Route r is stops [r * n, r * n + size)
// of `stops`, n being the number of behaviours; made at build, so it never
// moves while a send walks it. A third name redraws the older route. Kept in
// the object's record, so that a send touches one record.
struct RouteCache {
    struct Stop {
        platform::MethodFn fn;
        platform::Behaviour* instance;
        std::uint32_t index; // its behaviour's in the object's behaviours
    };
    struct Route {
        std::uint32_t name = 0; // Symbol id; 0 (no name) until drawn
        std::uint32_t size = 0;
        Stop* first = nullptr; // in `stops`
    };
    Route routes[2];
    std::uint8_t older = 0; // the route a new name redraws
    std::span<Stop> stops;  // room for two routes, the graph's
};

// An object's behaviours: made one after another as the object is built,
// before anything else is made, so they are a run of slots and need no list.
struct BehaviourRun {
    struct Iterator {
        std::uint32_t slot;
        std::uint32_t operator*() const { return slot; }
        Iterator& operator++() {
            ++slot;
            return *this;
        }
        friend bool operator==(Iterator, Iterator) = default;
    };
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    [[nodiscard]] std::uint32_t size() const { return count; }
    [[nodiscard]] bool empty() const { return count == 0; }
    std::uint32_t operator[](std::uint32_t i) const { return first + i; }
    [[nodiscard]] Iterator begin() const { return {first}; }
    [[nodiscard]] Iterator end() const { return {first + count}; }
};

struct ObjectRec {
    std::uint32_t generation = 1;
    bool alive = false;
    bool dying = false;
    bool active_self = true;
    bool keep_alive = false;
    bool state_machine = false;
    std::uint32_t number = 0; // this is the n-th object to take its name
    // Interned: names are compared as numbers, and a name's text costs an
    // object nothing.
    platform::Symbol name;
    // The tree as links between records, so that making, moving and
    // destroying an object allocates nothing. Children are in the order they
    // joined.
    std::uint32_t parent = 0;
    std::uint32_t first_child = 0;
    std::uint32_t last_child = 0;
    std::uint32_t next_sibling = 0;
    std::uint32_t prev_sibling = 0;
    // The live objects of the same name, in slot order: what a look-up by
    // name walks instead of every object ever made.
    std::uint32_t next_named = 0;
    std::uint32_t prev_named = 0;
    // Fixed once the object is built: walks hold on to it across layer code.
    BehaviourRun behaviours;
    RouteCache routes;
    // No behaviours and no children: a walk of the tree's hooks has nothing
    // to run here.
    [[nodiscard]] bool bare() const { return behaviours.empty() && first_child == 0; }
    platform::Vec3 local_position{};
    platform::Quat local_rotation{};
    // The world placement as of `placed_epoch`: valid while that is the
    // graph's, which moves whenever any object moves, turns or changes parent.
    mutable std::uint64_t placed_epoch = 0;
    mutable Placement placed{};
    // The last world position and rotation set, with the epoch then: the
    // same set again with nothing moved since changes nothing (an
    // every-frame hook holding its object in place).
    std::uint64_t held_position_epoch = 0;
    platform::Vec3 held_position{};
    std::uint64_t held_rotation_epoch = 0;
    platform::Quat held_rotation{};
    std::vector<MachineInput> machine;
};

struct BehaviourRec {
    std::uint32_t generation = 1;
    bool alive = false;
    bool created = false;
    bool started = false;
    bool start_queued = false;
    bool enabled = true;       // the behaviour's own switch
    bool live_enabled = false; // enable hook ran, disable hook not yet
    // Alive, started and live_enabled: the every-frame and GUI hooks run.
    // One flag, because frames test it for every hook.
    bool hooks_on = false;
    std::uint32_t object = 0;
    const platform::ClassInfo* info = nullptr; // kept after the instance is gone, for the trace
    std::unique_ptr<platform::Behaviour> instance;
};

// The objects and behaviours of one world: their records, names, places in
// the tree and in space. It runs no layer code and writes no trace; what a
// change means for hooks is the world's to decide.
// Bit for bit, so that keeping a value never differs from writing it again
// (-0 and 0, NaNs).
template <class T> bool same_bits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

class SceneGraph {
public:
    SceneGraph();

    // Slots are never reused, so a stale handle can never alias a new object.
    [[nodiscard]] ObjectRec* live(platform::ObjectHandle h) {
        if (h.slot == 0 || h.slot >= objects_.size()) return nullptr;
        ObjectRec& o = objects_[h.slot];
        return o.alive && o.generation == h.generation ? &o : nullptr;
    }
    [[nodiscard]] const ObjectRec* live(platform::ObjectHandle h) const {
        return const_cast<SceneGraph*>(this)->live(h);
    }
    [[nodiscard]] BehaviourRec* live(platform::BehaviourRef r) {
        if (r.slot == 0 || r.slot >= behaviours_.size()) return nullptr;
        BehaviourRec& b = behaviours_[r.slot];
        return b.alive && b.generation == r.generation ? &b : nullptr;
    }
    [[nodiscard]] const BehaviourRec* live(platform::BehaviourRef r) const {
        return const_cast<SceneGraph*>(this)->live(r);
    }
    ObjectRec& object(std::uint32_t slot) { return objects_[slot]; }
    [[nodiscard]] const ObjectRec& object(std::uint32_t slot) const { return objects_[slot]; }
    BehaviourRec& behaviour(std::uint32_t slot) { return behaviours_[slot]; }
    [[nodiscard]] const BehaviourRec& behaviour(std::uint32_t slot) const { return behaviours_[slot]; }
    // One past the last slot; slot 0 is never used.
    [[nodiscard]] std::uint32_t object_slots() const { return objects_.size(); }
    [[nodiscard]] std::uint32_t behaviour_slots() const { return behaviours_.size(); }
    [[nodiscard]] platform::ObjectHandle handle_of(std::uint32_t slot) const {
        return {slot, objects_[slot].generation};
    }
    [[nodiscard]] platform::BehaviourRef ref_of(std::uint32_t slot) const {
        return {slot, behaviours_[slot].generation};
    }
    [[nodiscard]] bool in_hierarchy(std::uint32_t slot) const {
        for (std::uint32_t s = slot; s != 0; s = objects_[s].parent)
            if (!objects_[s].active_self) return false;
        return true;
    }
    // f(slot, record) for every object, earliest made first, those made
    // meanwhile included.
    template <class F> void walk_objects(F&& f) { objects_.walk_from(1, f); }
    // Live objects not being destroyed, earliest made first.
    [[nodiscard]] std::vector<platform::ObjectHandle> objects() const;

    // A new object of `spec`'s own settings (no behaviours, no children yet),
    // under `parent` (0: a root).
    std::uint32_t add_object(const ObjectSpec& spec, std::uint32_t parent);
    // A new behaviour record of `info` on `object`; its instance is made. An
    // object's behaviours are added one after another, before any other.
    std::uint32_t add_behaviour(std::uint32_t object, const platform::ClassInfo& info, bool enabled);
    void rename(std::uint32_t slot, std::string_view name);
    // The object is gone: its handles go stale and its name is free.
    void retire(std::uint32_t slot);
    // Takes a destroyed object out of its parent's children.
    void detach(std::uint32_t slot);
    // Whether `parent` is `child` or below it.
    [[nodiscard]] bool would_cycle(std::uint32_t child, std::uint32_t parent) const;
    // Moves `child` under `parent` (0: a root), keeping its world placement.
    void reparent(platform::ObjectHandle child, std::uint32_t parent);

    // The game's find: the first active object of that name, earliest made.
    [[nodiscard]] platform::ObjectHandle find_active(std::string_view name) const;
    // A path as the trace prints it, from a root down, or a plain name
    // anywhere, shown or hidden; "#n" tells same-named objects apart. Where
    // several objects answer, the earliest made.
    [[nodiscard]] platform::ObjectHandle lookup(std::string_view target) const;
    // A descendant of `root` by a path of names ("a/b"), or of that name
    // anywhere below when the path is one name; the root itself matches the
    // empty path. 0 when none.
    [[nodiscard]] std::uint32_t find_below(std::uint32_t root, std::string_view path) const;
    [[nodiscard]] std::uint32_t find_below(std::uint32_t root, const ObjectPath& path) const;
    // "parent/child" names: what the trace calls an object. A name worn by a
    // live sibling too (or by another root) is followed by "#<number>".
    [[nodiscard]] std::string path(std::uint32_t slot) const;
    [[nodiscard]] std::string label(std::uint32_t slot) const;
    void append_label(std::uint32_t slot, std::string& out) const;

    [[nodiscard]] platform::Vec3 world_position(platform::ObjectHandle object) const {
        return live(object) == nullptr ? platform::Vec3{} : placement(object.slot).position;
    }
    [[nodiscard]] platform::Quat world_rotation(platform::ObjectHandle object) const {
        return live(object) == nullptr ? platform::Quat{} : placement(object.slot).rotation;
    }
    // An every-frame hook holding its object in place sets the same
    // placement each frame: that is told here, without a call.
    void set_world_position(platform::ObjectHandle object, platform::Vec3 position) {
        if (ObjectRec* o = live(object);
            o != nullptr && !(o->held_position_epoch == placement_epoch_ && same_bits(position, o->held_position)))
            move_to(*o, object.slot, position);
    }
    void set_world_rotation(platform::ObjectHandle object, platform::Quat rotation) {
        if (ObjectRec* o = live(object);
            o != nullptr && !(o->held_rotation_epoch == placement_epoch_ && same_bits(rotation, o->held_rotation)))
            turn_to(*o, object.slot, rotation);
    }
    // Something moved that every cached placement depends on.
    void moved() { ++placement_epoch_; }

    // Moves whenever an object dies, changes parent or is switched on or
    // off: while it holds, whether an object is alive and active in the
    // hierarchy is what it was.
    [[nodiscard]] std::uint64_t tree_epoch() const { return tree_epoch_; }
    void set_active_self(std::uint32_t slot, bool active) {
        objects_[slot].active_self = active;
        ++tree_epoch_;
    }

private:
    struct NameUse {
        std::uint32_t taken = 0; // objects that have had the name, ever
        std::uint32_t live = 0;  // objects that have it now
        // The first and the last of those, linked through their records.
        std::uint32_t first = 0;
        std::uint32_t last = 0;
    };
    NameUse& use_of(platform::Symbol name) {
        if (names_.size() <= name.id()) [[unlikely]]
            grow_names(name);
        return names_[name.id()];
    }
    // A name made after the graph.
    [[gnu::noinline]] void grow_names(platform::Symbol name);
    // The first live object of the name; 0 when there is none.
    [[nodiscard]] std::uint32_t first_named(platform::Symbol name) const {
        return name.empty() || name.id() >= names_.size() ? 0 : names_[name.id()].first;
    }
    // The symbol of a name an object may wear; empty when no object ever
    // could (it was never interned).
    [[nodiscard]] static platform::Symbol symbol_of(std::string_view name);
    // Into the making of each object, which always takes a name.
    [[gnu::always_inline]] inline void take_name(std::uint32_t slot);
    void release_name(std::uint32_t slot);
    [[nodiscard]] bool shares_name(std::uint32_t slot) const;
    // Whether the object is what one part of a path means: its name, or its
    // name with its number.
    [[nodiscard]] bool answers_to(std::uint32_t slot, std::string_view part) const;
    // The earliest made match of `path` below `at` (0: among the roots).
    [[nodiscard]] std::uint32_t descend(std::uint32_t at, std::string_view path) const;
    [[nodiscard]] Placement placement(std::uint32_t slot) const;
    [[nodiscard]] Placement parent_placement(std::uint32_t slot) const;
    void move_to(ObjectRec& o, std::uint32_t slot, platform::Vec3 position);
    void turn_to(ObjectRec& o, std::uint32_t slot, platform::Quat rotation);

    // Room for `n` route stops that never moves.
    std::span<RouteCache::Stop> take_stops(std::size_t n);
    void link_child(std::uint32_t parent, std::uint32_t child);
    void unlink_child(std::uint32_t child);

    // The records never move (Slots), so lists elsewhere point at them.
    Slots<ObjectRec> objects_;       // slot 0 unused
    Slots<BehaviourRec> behaviours_; // slot 0 unused
    std::vector<NameUse> names_;     // by the name's Symbol id
    std::uint64_t placement_epoch_ = 1;
    std::uint64_t tree_epoch_ = 0;
    // Every object's route stops, in blocks taken whole: one allocation for
    // many objects' worth.
    std::vector<std::unique_ptr<RouteCache::Stop[]>> stop_blocks_;
    RouteCache::Stop* stops_free_ = nullptr;
    std::size_t stops_left_ = 0;
};

// The children of an object as they were when this was taken: what a walk
// that runs layer code, which may move or destroy them, goes by.
class ChildSnapshot {
public:
    ChildSnapshot(const SceneGraph& graph, std::uint32_t slot) {
        std::uint32_t n = 0;
        for (std::uint32_t c = graph.object(slot).first_child; c != 0; c = graph.object(c).next_sibling) {
            if (n == std::size(inline_)) [[unlikely]] {
                spill(graph, slot);
                return;
            }
            inline_[n++] = c;
        }
        size_ = n;
    }
    ChildSnapshot(const ChildSnapshot&) = delete;
    ChildSnapshot& operator=(const ChildSnapshot&) = delete;
    [[nodiscard]] const std::uint32_t* begin() const { return data_; }
    [[nodiscard]] const std::uint32_t* end() const { return data_ + size_; }

private:
    void spill(const SceneGraph& graph, std::uint32_t slot) {
        for (std::uint32_t c = graph.object(slot).first_child; c != 0; c = graph.object(c).next_sibling)
            spilled_.push_back(c);
        data_ = spilled_.data();
        size_ = static_cast<std::uint32_t>(spilled_.size());
    }
    // Most objects have a handful of children: those need no allocation.
    std::uint32_t inline_[16];
    std::vector<std::uint32_t> spilled_;
    const std::uint32_t* data_ = inline_;
    std::uint32_t size_ = 0;
};

} // namespace adrelay::sim
