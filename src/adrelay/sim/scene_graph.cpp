#include "adrelay/sim/scene_graph.h"

#include "adrelay/sim/math.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>

namespace adrelay::sim {

using platform::ObjectHandle;

SceneGraph::SceneGraph() {
    // Names are counted by their process-wide id: an entry for every name
    // known now, made at once, so that a world's first objects do not grow
    // the table again and again.
    names_.resize(platform::symbol_count() + 1);
    objects_.emplace_back();
    behaviours_.emplace_back();
}

std::vector<ObjectHandle> SceneGraph::objects() const {
    std::vector<ObjectHandle> out;
    for (std::uint32_t s = 1; s < objects_.size(); ++s)
        if (objects_[s].alive && !objects_[s].dying) out.push_back(handle_of(s));
    return out;
}

// --- building ------------------------------------------------------------------

std::uint32_t SceneGraph::add_object(const ObjectSpec& spec, std::uint32_t parent) {
    ObjectRec& o = objects_.emplace_back();
    const std::uint32_t slot = objects_.size() - 1;
    o.alive = true;
    o.name = spec.symbol.empty() ? platform::Symbol(spec.name) : spec.symbol;
    assert(o.name.text() == spec.name);
    o.active_self = spec.active;
    o.state_machine = spec.state_machine;
    o.local_position = spec.position;
    o.local_rotation = spec.rotation;
    o.routes.stops = take_stops(2 * spec.behaviours.size());
    take_name(slot);
    if (parent != 0) link_child(parent, slot);
    return slot;
}

std::uint32_t SceneGraph::add_behaviour(std::uint32_t object, const platform::ClassInfo& info, bool enabled) {
    BehaviourRec& b = behaviours_.emplace_back();
    const std::uint32_t slot = behaviours_.size() - 1;
    b.alive = true;
    b.enabled = enabled;
    b.object = object;
    b.info = &info;
    b.instance = info.make();
    ObjectRec& o = objects_[object];
    if (o.behaviours.count == 0) o.behaviours.first = slot;
    assert(o.behaviours.first + o.behaviours.count == slot);
    ++o.behaviours.count;
    // More behaviours than its spec told of: room for their routes.
    if (o.routes.stops.size() < 2 * o.behaviours.count) o.routes.stops = take_stops(2 * o.behaviours.count);
    return slot;
}

std::span<RouteCache::Stop> SceneGraph::take_stops(std::size_t n) {
    if (n == 0) return {};
    if (n > stops_left_) {
        // Left as they are: a route is drawn before it is walked.
        const std::size_t block = std::max<std::size_t>(n, 256);
        stop_blocks_.push_back(std::unique_ptr<RouteCache::Stop[]>(new RouteCache::Stop[block]));
        stops_free_ = stop_blocks_.back().get();
        stops_left_ = block;
    }
    const std::span<RouteCache::Stop> out(stops_free_, n);
    stops_free_ += n;
    stops_left_ -= n;
    return out;
}

void SceneGraph::link_child(std::uint32_t parent, std::uint32_t child) {
    ObjectRec& p = objects_[parent];
    ObjectRec& c = objects_[child];
    c.parent = parent;
    c.next_sibling = 0;
    c.prev_sibling = p.last_child;
    if (p.last_child != 0)
        objects_[p.last_child].next_sibling = child;
    else
        p.first_child = child;
    p.last_child = child;
}

void SceneGraph::unlink_child(std::uint32_t child) {
    ObjectRec& c = objects_[child];
    if (c.parent == 0) return;
    ObjectRec& p = objects_[c.parent];
    (c.prev_sibling != 0 ? objects_[c.prev_sibling].next_sibling : p.first_child) = c.next_sibling;
    (c.next_sibling != 0 ? objects_[c.next_sibling].prev_sibling : p.last_child) = c.prev_sibling;
    c.parent = c.next_sibling = c.prev_sibling = 0;
}

void SceneGraph::rename(std::uint32_t slot, std::string_view name) {
    release_name(slot);
    objects_[slot].name = platform::Symbol(name);
    take_name(slot);
}

void SceneGraph::retire(std::uint32_t slot) {
    release_name(slot);
    objects_[slot].alive = false;
    ++objects_[slot].generation;
    ++tree_epoch_;
}

void SceneGraph::detach(std::uint32_t slot) {
    unlink_child(slot);
    ++placement_epoch_;
    ++tree_epoch_;
}

bool SceneGraph::would_cycle(std::uint32_t child, std::uint32_t parent) const {
    for (std::uint32_t s = parent; s != 0; s = objects_[s].parent)
        if (s == child) return true;
    return false;
}

void SceneGraph::reparent(ObjectHandle child, std::uint32_t parent) {
    const platform::Vec3 pos = world_position(child);
    const platform::Quat rot = world_rotation(child);
    unlink_child(child.slot);
    ++placement_epoch_;
    ++tree_epoch_;
    if (parent != 0) link_child(parent, child.slot);
    set_world_position(child, pos);
    set_world_rotation(child, rot);
}

// --- names ---------------------------------------------------------------------

void SceneGraph::grow_names(platform::Symbol name) { names_.resize(name.id() + 1); }

platform::Symbol SceneGraph::symbol_of(std::string_view name) {
    // The game finds objects by a few names, again and again, in every
    // session of a thread: those met lately, by their length and ends, with
    // the interned text to compare. A name's symbol never changes, so an
    // entry stays true for the life of the process.
    struct KnownName {
        std::string_view text;
        platform::Symbol symbol;
    };
    thread_local KnownName known_names[64];
    if (name.empty()) return platform::Symbol::find(name);
    KnownName& known = known_names[(name.size() * 7 + static_cast<unsigned char>(name.front()) * 3 +
                                    static_cast<unsigned char>(name.back())) %
                                   std::size(known_names)];
    if (known.text == name) return known.symbol;
    const platform::Symbol symbol = platform::Symbol::find(name);
    // Only a name that is interned: one that is not may be by the next look-up.
    if (!symbol.empty()) known = {symbol.text(), symbol};
    return symbol;
}

void SceneGraph::take_name(std::uint32_t slot) {
    ObjectRec& o = objects_[slot];
    NameUse& use = use_of(o.name);
    o.number = ++use.taken;
    ++use.live;
    // A new object comes last; only a renamed one may go between.
    std::uint32_t after = use.last;
    while (after > slot)
        after = objects_[after].prev_named;
    const std::uint32_t before = after != 0 ? objects_[after].next_named : use.first;
    o.prev_named = after;
    o.next_named = before;
    (after != 0 ? objects_[after].next_named : use.first) = slot;
    (before != 0 ? objects_[before].prev_named : use.last) = slot;
}

void SceneGraph::release_name(std::uint32_t slot) {
    ObjectRec& o = objects_[slot];
    NameUse& use = use_of(o.name);
    // Not in the list (released already): nothing to do.
    if (o.prev_named == 0 && use.first != slot) return;
    (o.prev_named != 0 ? objects_[o.prev_named].next_named : use.first) = o.next_named;
    (o.next_named != 0 ? objects_[o.next_named].prev_named : use.last) = o.prev_named;
    o.prev_named = o.next_named = 0;
    --use.live;
}

bool SceneGraph::shares_name(std::uint32_t slot) const {
    const ObjectRec& o = objects_[slot];
    // Most names are worn by one live object: no need to look at siblings.
    if (o.name.id() >= names_.size() || names_[o.name.id()].live <= (o.alive ? 1u : 0u)) return false;
    auto same = [&](std::uint32_t s) { return s != slot && objects_[s].alive && objects_[s].name == o.name; };
    if (o.parent != 0) {
        for (std::uint32_t c = objects_[o.parent].first_child; c != 0; c = objects_[c].next_sibling)
            if (same(c)) return true;
        return false;
    }
    for (std::uint32_t s = 1; s < objects_.size(); ++s)
        if (objects_[s].parent == 0 && same(s)) return true;
    return false;
}

void SceneGraph::append_label(std::uint32_t slot, std::string& out) const {
    const ObjectRec& o = objects_[slot];
    out += o.name.text();
    if (shares_name(slot)) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, o.number).ptr;
        out += '#';
        out.append(digits, end);
    }
}

std::string SceneGraph::label(std::uint32_t slot) const {
    std::string out;
    append_label(slot, out);
    return out;
}

std::string SceneGraph::path(std::uint32_t slot) const {
    // From the root down, into one string.
    std::uint32_t chain[32];
    std::size_t n = 0;
    for (std::uint32_t s = slot; s != 0 && n < std::size(chain); s = objects_[s].parent)
        chain[n++] = s;
    std::string out;
    if (n == std::size(chain) && objects_[chain[n - 1]].parent != 0) {
        // Deeper than any scene here: the root's end first, the long way.
        out = path(objects_[chain[n - 1]].parent);
        out += '/';
    }
    while (n > 0) {
        append_label(chain[--n], out);
        if (n > 0) out += '/';
    }
    return out;
}

// --- finding -------------------------------------------------------------------

bool SceneGraph::answers_to(std::uint32_t slot, std::string_view part) const {
    const ObjectRec& o = objects_[slot];
    if (o.name.text() == part) return true;
    const auto hash = part.rfind('#');
    if (hash == std::string_view::npos || part.substr(0, hash) != o.name.text()) return false;
    const std::string_view digits = part.substr(hash + 1);
    return !digits.empty() && digits.size() < 10 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoul(std::string(digits)) == o.number;
}

std::uint32_t SceneGraph::descend(std::uint32_t at, std::string_view path) const {
    const auto cut = path.find('/');
    const std::string_view part = path.substr(0, cut);
    const std::string_view rest = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    std::vector<std::uint32_t> candidates;
    if (at == 0) {
        for (std::uint32_t s = 1; s < objects_.size(); ++s)
            if (objects_[s].parent == 0) candidates.push_back(s);
    } else {
        for (std::uint32_t c = objects_[at].first_child; c != 0; c = objects_[c].next_sibling)
            candidates.push_back(c);
        std::sort(candidates.begin(), candidates.end()); // earliest made first
    }
    for (std::uint32_t c : candidates) {
        if (!objects_[c].alive || objects_[c].dying || !answers_to(c, part)) continue;
        if (cut == std::string_view::npos) return c;
        if (const std::uint32_t found = descend(c, rest); found != 0) return found;
    }
    return 0;
}

ObjectHandle SceneGraph::find_active(std::string_view name) const {
    // A name no object was ever given is no name of any: one look-up, and
    // then numbers are compared instead of texts.
    for (std::uint32_t s = first_named(symbol_of(name)); s != 0; s = objects_[s].next_named) {
        const ObjectRec& o = objects_[s];
        if (o.alive && !o.dying && in_hierarchy(s)) return handle_of(s);
    }
    return {};
}

ObjectHandle SceneGraph::lookup(std::string_view target) const {
    if (target.find('/') != std::string_view::npos) {
        const std::uint32_t s = descend(0, target);
        return s != 0 ? handle_of(s) : ObjectHandle{};
    }
    // The earliest made of those that answer: objects of that name, and,
    // for "name#n", the n-th object of the name; found by the name's own
    // list, not by a walk over every object.
    std::uint32_t best = 0;
    const auto earliest = [&](std::string_view name, auto&& answers) {
        for (std::uint32_t s = first_named(symbol_of(name)); s != 0; s = objects_[s].next_named) {
            if (best != 0 && s >= best) return;
            if (const ObjectRec& o = objects_[s]; o.alive && !o.dying && answers(o)) {
                best = s;
                return;
            }
        }
    };
    earliest(target, [](const ObjectRec&) { return true; });
    if (const auto hash = target.rfind('#'); hash != std::string_view::npos) {
        const std::string_view digits = target.substr(hash + 1);
        std::uint32_t number = 0;
        if (!digits.empty() && digits.size() < 10 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            std::from_chars(digits.data(), digits.data() + digits.size(), number).ec == std::errc())
            earliest(target.substr(0, hash), [number](const ObjectRec& o) { return o.number == number; });
    }
    return best != 0 ? handle_of(best) : ObjectHandle{};
}

std::uint32_t SceneGraph::find_below(std::uint32_t root, std::string_view path) const {
    return find_below(root, ObjectPath::of(path, false));
}

std::uint32_t SceneGraph::find_below(std::uint32_t root, const ObjectPath& path) const {
    std::uint32_t at = root;
    const std::size_t n = path.names.size();
    for (std::size_t i = 0; i < n; ++i) {
        const platform::Symbol name = path.names[i];
        std::uint32_t next = 0;
        for (std::uint32_t c = objects_[at].first_child; c != 0; c = objects_[c].next_sibling)
            if (objects_[c].alive && objects_[c].name == name) {
                next = c;
                break;
            }
        if (next == 0) {
            // Not a direct path: any descendant of that name, the first in
            // the order they were built.
            if (i + 1 < n || path.direct_last) return 0;
            std::vector<std::uint32_t> stack;
            const auto push_children = [&](std::uint32_t s) {
                for (std::uint32_t c = objects_[s].last_child; c != 0; c = objects_[c].prev_sibling)
                    stack.push_back(c);
            };
            push_children(at);
            while (!stack.empty()) {
                const std::uint32_t s = stack.back();
                stack.pop_back();
                if (objects_[s].alive && objects_[s].name == name) return s;
                push_children(s);
            }
            return 0;
        }
        at = next;
    }
    return at;
}

// --- placement -----------------------------------------------------------------

// Position and rotation together, from the root down, in one walk: each
// parent places its child exactly as asking the parent for its own would.
Placement SceneGraph::placement(std::uint32_t slot) const {
    const ObjectRec& o = objects_[slot];
    if (o.placed_epoch == placement_epoch_) return o.placed;
    const Placement p = parent_placement(slot);
    o.placed = {p.position + rotate(p.rotation, o.local_position), p.rotation * o.local_rotation};
    o.placed_epoch = placement_epoch_;
    return o.placed;
}

Placement SceneGraph::parent_placement(std::uint32_t slot) const {
    const std::uint32_t p = objects_[slot].parent;
    return p == 0 ? Placement{} : placement(p);
}

void SceneGraph::move_to(ObjectRec& o, std::uint32_t slot, platform::Vec3 position) {
    const Placement p = parent_placement(slot);
    const platform::Vec3 local = rotate(inverse(p.rotation), position - p.position);
    // An object set where it already is moves nothing.
    if (!same_bits(local, o.local_position)) {
        o.local_position = local;
        ++placement_epoch_;
    }
    o.held_position = position;
    o.held_position_epoch = placement_epoch_;
}

void SceneGraph::turn_to(ObjectRec& o, std::uint32_t slot, platform::Quat rotation) {
    const platform::Quat local = inverse(parent_placement(slot).rotation) * rotation;
    if (!same_bits(local, o.local_rotation)) {
        o.local_rotation = local;
        ++placement_epoch_;
    }
    o.held_rotation = rotation;
    o.held_rotation_epoch = placement_epoch_;
}

} // namespace adrelay::sim
