/*
 * Runs a game on a clock that moves when told to: run_until takes in SDK answers, due calls and
 * frames one step at a time, and the layer's code runs inside those steps. Specs from Game become
 * slots in objects_ and behaviours_, which are not reused, so a handle is an index plus an alive
 * flag checked by live(). New objects are built, then given their fields, then activated, in that
 * order. Destroyed behaviours wait in a graveyard until the next step. Everything belongs to the
 * main-loop thread except the inbox, which has a mutex.
 */
#include "engine.h"

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/clock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <tuple>
#include <type_traits>

namespace port {

// --- the game's data -------------------------------------------------------------------

platform::TemplateHandle Game::add_template(ObjectSpec spec) {
    // The handle is the index plus one: the first template gets 1, so zero stays free for the
    // empty handle.
    templates_.push_back(std::move(spec));
    return platform::TemplateHandle{static_cast<std::uint32_t>(templates_.size())};
}

// A scene of the same name is replaced in place, so names stay unique and scene() has one answer.
void Game::add_scene(SceneSpec scene) {
    for (SceneSpec& existing : scenes_)
        if (existing.name == scene.name) {
            existing = std::move(scene);
            return;
        }
    scenes_.push_back(std::move(scene));
}

// The pointer is into the stored list and may not outlast the next add_template; create() takes a
// copy for that reason.
const ObjectSpec* Game::template_of(platform::TemplateHandle handle) const {
    if (handle.empty() || handle.id > templates_.size()) return nullptr;
    return &templates_[handle.id - 1];
}

const SceneSpec* Game::scene(std::string_view name) const {
    for (const SceneSpec& s : scenes_)
        if (s.name == name) return &s;
    return nullptr;
}

// --- services ---------------------------------------------------------------------------

// Stored settings: kept in memory, written to the file by save() alone, so
// what a killed process had not saved is lost, as on a phone. One line a
// setting, "<value> <key>", so that a key may hold any character but a line
// break. A phone's port keeps them in the device's preferences store instead.
class Engine::FileSettings final : public platform::Settings {
public:
    // A file that does not exist yet yields no lines, which leaves the settings empty, as on a
    // first run.
    FileSettings(Engine& engine, std::filesystem::path path) : engine_(engine), path_(std::move(path)) {
        std::ifstream in(path_);
        std::string line;
        while (std::getline(in, line)) {
            int value = 0;
            // from_chars stops at the first character that is no digit: "12 music volume" gives 12
            // and leaves end at the space, so the key is "music volume". A line with no number,
            // one too large for an int or no space after it is skipped.
            const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
            if (error == std::errc() && end < line.data() + line.size() && *end == ' ')
                values_[line.substr(static_cast<std::size_t>(end + 1 - line.data()))] = value;
        }
    }
    int get_int(std::string_view key, int default_value) override {
        // The map's std::less<> lets it search by string_view without building a string.
        const auto it = values_.find(key);
        return it == values_.end() ? default_value : it->second;
    }
    void set_int(std::string_view key, int value) override { values_[std::string(key)] = value; }
    void save() override {
        // Written aside and renamed, so a process killed while saving leaves
        // the old file or the new one, never half of one.
        std::filesystem::path temporary = path_;
        // The temporary file sits beside the real one, so the rename stays within one file system.
        temporary += ".tmp";
        {
            // The enclosing block closes this stream before the rename below.
            std::ofstream out(temporary, std::ios::trunc);
            for (const auto& [key, value] : values_)
                out << value << ' ' << key << '\n';
            // Flushing first brings out errors still held back by the buffer, such as a full disk.
            // Returning here leaves the previous file untouched.
            if (!out.flush()) {
                engine_.show("stored settings: cannot write " + temporary.string());
                return;
            }
        }
        std::error_code error;
        std::filesystem::rename(temporary, path_, error);
        if (error) engine_.show("stored settings: cannot replace " + path_.string() + ": " + error.message());
    }

private:
    Engine& engine_;
    std::filesystem::path path_;
    std::map<std::string, int, std::less<>> values_;
};

// Passes the layer's calls on to the engine, where the machines are stored with their objects.
class Engine::Machines final : public platform::StateMachines {
public:
    explicit Machines(Engine& engine) : engine_(engine) {}
    void send_event(platform::ObjectHandle target, std::string_view event) override {
        engine_.machine_event(target, event);
    }
    void set_int(platform::ObjectHandle target, std::string_view variable, int value) override {
        engine_.machine_variable(target, variable, value);
    }

private:
    Engine& engine_;
};

// The example has no screen: the test panels' controls draw nothing and are
// never pressed.
class Engine::NoGui final : public platform::Gui {
public:
    void set_matrix(const platform::GuiMatrix&) override {}
    void label(std::string_view) override {}
    void label(platform::GuiImage, float, float) override {}
    bool button(std::string_view, float) override { return false; }
    void space(float) override {}
    platform::GuiImage load_image(std::string_view) override { return {}; }
};

// random_ is seeded from options_, as the parameter has been moved from by then. The SDKs are made
// first, before settings_, machines_ and gui_ exist: the factory may keep the engine's reference
// but must not ask it for those services yet. The process object comes after them and can.
Engine::Engine(const Game& game, EngineOptions options)
    : game_(game), options_(std::move(options)), random_(options_.seed) {
    sdks_ = options_.sdks(*this);
    settings_ = std::make_unique<FileSettings>(*this, options_.settings_file);
    machines_ = std::make_unique<Machines>(*this);
    gui_ = std::make_unique<NoGui>();
    process_ = std::make_unique<platform::Process>(*this);
    objects_.emplace_back();    // slot 0: the empty handle
    behaviours_.emplace_back(); // and the empty ref
    objects_[0].alive = behaviours_[0].alive = false;
}

// Defined here because a unique_ptr to one of the nested service classes needs the complete type
// to delete it.
Engine::~Engine() = default;

// Without a print function the engine is silent. The stamp is engine time in seconds: 1,500,000 µs
// shows as 1.500.
void Engine::show(std::string_view line) {
    if (!options_.print) return;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%8.3f  ", static_cast<double>(now_us_) / 1e6);
    options_.print(std::string(stamp) + std::string(line));
}

// Where most calls on a missing object end up: they are logged and otherwise ignored, with no
// exception for the layer to handle.
void Engine::dropped(std::string_view what) { show("dropped: " + std::string(what)); }

platform::Gui& Engine::gui() { return *gui_; }
platform::Settings& Engine::settings() { return *settings_; }
platform::StateMachines& Engine::state_machines() { return *machines_; }

void Engine::set_orientation(platform::Orientation orientation) {
    // Indexed by the enum's value, so the order here must follow platform::Orientation.
    static constexpr const char* kNames[] = {"portrait", "portrait upside down", "landscape left", "landscape right",
                                             "auto-rotation"};
    show(std::string("orientation: ") + kNames[static_cast<int>(orientation)]);
}

void Engine::set_sleep_timeout(int timeout) {
    show("screen sleep: " + (timeout == platform::kNeverSleep ? std::string("never") : std::to_string(timeout)));
}

void Engine::open_url(std::string_view url) { show("open " + std::string(url)); }

// Just raises the flag: the hook that called this runs to its end, and the loops that check ended_
// then stop. Nothing clears the flag, so a restart needs a new Engine.
void Engine::end_process() {
    show("the app ended its process");
    ended_ = true;
}

int Engine::random_range(int min, int max_exclusive) {
    // An empty range gives min, and the distribution below is spared bounds in the wrong order.
    // For 0 and 3 the results are 0, 1 or 2.
    if (max_exclusive <= min) return min;
    return std::uniform_int_distribution<int>(min, max_exclusive - 1)(random_);
}

std::int64_t Engine::utc_now_ticks() const {
    // The integer division gives ticks per microsecond, which is exact when kTicksPerSecond is a
    // multiple of a million.
    return options_.start_utc_ticks + now_us_ * (platform::kTicksPerSecond / 1'000'000);
}

void Engine::log(std::string_view text) { show(text); }

void Engine::report_state(std::string_view subject, std::string_view details) {
    show("state " + std::string(subject) + " " + std::string(details));
}

// --- handles ---------------------------------------------------------------------------

Engine::Object* Engine::live(platform::ObjectHandle h) {
    // Slots are not reused, so every real handle has generation 1 and turns stale for good once
    // alive is cleared. Slot 0 is refused even though it exists.
    if (h.slot == 0 || h.slot >= objects_.size() || h.generation != 1) return nullptr;
    Object& o = objects_[h.slot];
    return o.alive ? &o : nullptr;
}

const Engine::Object* Engine::live(platform::ObjectHandle h) const { return const_cast<Engine*>(this)->live(h); }

Engine::BehaviourSlot* Engine::live(platform::BehaviourRef ref) {
    if (ref.slot == 0 || ref.slot >= behaviours_.size() || ref.generation != 1) return nullptr;
    BehaviourSlot& b = behaviours_[ref.slot];
    return b.alive ? &b : nullptr;
}

const Engine::BehaviourSlot* Engine::live(platform::BehaviourRef ref) const {
    return const_cast<Engine*>(this)->live(ref);
}

// Walks up to the root, and one dead or inactive ancestor is enough to hide the object. Slot 0
// ends the walk, which set_parent keeps finite by refusing cycles.
bool Engine::shown(std::uint32_t slot) const {
    for (; slot != 0; slot = objects_[slot].parent)
        if (!objects_[slot].alive || !objects_[slot].active_self) return false;
    return true;
}

// --- objects ---------------------------------------------------------------------------

platform::ObjectHandle Engine::find(std::string_view name) {
    // Goes through the slots in order of creation, so the oldest of several objects with one name
    // wins. Hidden objects are not found.
    for (std::uint32_t s = 1; s < objects_.size(); ++s)
        if (objects_[s].alive && objects_[s].name == name && shown(s)) return handle(s);
    return {};
}

// Makes the records of an object and its descendants, parent before child, and runs no hooks. The
// batch keeps pointers into spec, so the caller must hold the spec until set_fields is done.
std::uint32_t Engine::build(const ObjectSpec& spec, std::uint32_t parent, Batch& batch) {
    const auto slot = static_cast<std::uint32_t>(objects_.size());
    Object& o = objects_.emplace_back();
    o.name = spec.name;
    o.active_self = spec.active;
    o.parent = parent;
    // The object gets its own copy of the machine's transitions and starts with no variables set.
    if (spec.state_machine) o.machine = StateMachine{spec.state_machine->initial, spec.state_machine->transitions, {}};
    if (parent != 0) objects_[parent].children.push_back(slot);
    batch.objects.push_back(slot);
    for (const BehaviourSpec& b : spec.behaviours) {
        const platform::ClassInfo* info = game_.classes.find(b.class_name);
        // An unknown class costs the object that one behaviour; the others are still made.
        if (info == nullptr) {
            show("object \"" + spec.name + "\": no behaviour class \"" + b.class_name + "\"");
            continue;
        }
        const auto bslot = static_cast<std::uint32_t>(behaviours_.size());
        BehaviourSlot& rec = behaviours_.emplace_back();
        rec.instance = info->make();
        rec.object = slot;
        // The behaviour learns its engine, object and own reference here, so fields and hooks can
        // count on them.
        platform::BehaviourBinding::bind(*rec.instance, *this, handle(slot), platform::BehaviourRef{bslot, 1});
        o.behaviours.push_back(bslot);
        batch.behaviours.emplace_back(bslot, &b);
    }
    for (const ObjectSpec& child : spec.children)
        build(child, slot, batch);
    return slot;
}

// Fields are set once the whole batch exists, before any creation hook runs.
void Engine::set_fields(const Batch& batch) {
    for (const auto& [bslot, spec] : batch.behaviours) {
        platform::Behaviour& b = *behaviours_[bslot].instance;
        for (const auto& [field_name, setting] : spec->fields) {
            const platform::FieldEntry* field = b.info().field(field_name);
            if (field == nullptr) {
                show(std::string(b.info().name()) + ": no field \"" + field_name + "\"");
                continue;
            }
            platform::FieldValue value;
            if (const ObjectNamed* named = std::get_if<ObjectNamed>(&setting)) {
                // The name is looked up in this batch alone, not among older objects. The first
                // match in build order wins, and no match gives the empty handle. Because the
                // whole batch exists, a field may name an object built after its owner.
                const auto it = std::find_if(batch.objects.begin(), batch.objects.end(),
                                             [&](std::uint32_t s) { return objects_[s].name == named->name; });
                value = it == batch.objects.end() ? platform::ObjectHandle{} : handle(*it);
            } else if (const std::string* text = std::get_if<std::string>(&setting);
                       text != nullptr && field->kind == platform::FieldKind::Choice) {
                // A choice is stored as its index: with choices "low" and "high", "high" gives 1
                // and an unknown text gives 2, one past the end.
                const auto it = std::find(field->choices.begin(), field->choices.end(), *text);
                value = static_cast<std::int32_t>(it - field->choices.begin()); // out of range: left as it was
            } else {
                std::visit(
                    [&](const auto& v) {
                        // visit must compile for every alternative, so ObjectNamed is left out
                        // here although the first branch has already dealt with it.
                        if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, ObjectNamed>) value = v;
                    },
                    setting);
            }
            field->set(b, value);
        }
    }
}

// An object that starts inactive gets its fields but no hooks until something activates it. The
// handle returned may already be stale, since a hook can destroy the object.
platform::ObjectHandle Engine::create(platform::TemplateHandle tmpl) {
    const ObjectSpec* spec = game_.template_of(tmpl);
    if (spec == nullptr) {
        dropped("create from an empty template");
        return {};
    }
    const ObjectSpec copy = *spec; // the hooks it runs may add templates
    Batch batch;
    const std::uint32_t slot = build(copy, 0, batch);
    set_fields(batch);
    if (shown(slot)) activate(slot);
    return handle(slot);
}

// The object has just become active in the hierarchy. Each hook may switch it
// off or destroy it, which stops the rest.
void Engine::activate(std::uint32_t slot) {
    // o and b are used again after hooks that may add objects, so objects_ and behaviours_ must be
    // containers whose references survive growth.
    Object& o = objects_[slot];
    for (const std::uint32_t bslot : o.behaviours) {
        if (!shown(slot)) return;
        BehaviourSlot& b = behaviours_[bslot];
        // on_create runs once in a behaviour's life, on the first activation, even if the
        // behaviour is disabled. The flag is set before the call so that a hook which toggles its
        // own object does not run it twice.
        if (!b.created) {
            b.created = true;
            b.instance->on_create();
            if (!shown(slot)) return;
        }
        // Read after on_create, so a behaviour that disables itself there is not switched on.
        if (b.enabled) switch_on(b, bslot);
    }
    // Copied because the hooks may reparent or destroy children while the loop runs; shown() then
    // passes over those that have gone.
    const std::vector<std::uint32_t> children = o.children;
    for (const std::uint32_t child : children)
        if (shown(child)) activate(child);
}

// Children that were inactive by their own flag are already off and are left alone. A hook may
// destroy the object midway, hence the test before each behaviour.
void Engine::deactivate(std::uint32_t slot) {
    for (const std::uint32_t bslot : objects_[slot].behaviours)
        if (objects_[slot].alive) switch_off(behaviours_[bslot]);
    const std::vector<std::uint32_t> children = objects_[slot].children;
    for (const std::uint32_t child : children)
        if (objects_[child].alive && objects_[child].active_self) deactivate(child);
}

// The on flag pairs every on_enable with one on_disable. A behaviour switched off and on again
// before its first frame is queued twice; run_frame sees started on the second entry and skips it.
void Engine::switch_on(BehaviourSlot& b, std::uint32_t bslot) {
    if (b.on) return;
    b.on = true;
    if (!b.started) to_start_.push_back(bslot);
    b.instance->on_enable();
}

void Engine::switch_off(BehaviourSlot& b) {
    if (!b.on) return;
    // Cleared before the hook, so a nested call from on_disable finds the behaviour off and
    // returns.
    b.on = false;
    b.instance->on_disable();
}

bool Engine::alive(platform::ObjectHandle object) const { return live(object) != nullptr; }

std::string_view Engine::name(platform::ObjectHandle object) const {
    const Object* o = live(object);
    // The view is into the object's own string, so a later set_name may invalidate it.
    return o != nullptr ? std::string_view(o->name) : std::string_view();
}

void Engine::set_name(platform::ObjectHandle object, std::string_view name) {
    if (Object* o = live(object))
        o->name = name;
    else
        dropped("rename of a missing object");
}

platform::ObjectHandle Engine::parent(platform::ObjectHandle object) const {
    const Object* o = live(object);
    return o != nullptr && o->parent != 0 ? handle(o->parent) : platform::ObjectHandle{};
}

void Engine::set_active(platform::ObjectHandle object, bool active) {
    Object* o = live(object);
    if (o == nullptr) {
        dropped(active ? "activation of a missing object" : "deactivation of a missing object");
        return;
    }
    if (o->active_self == active) return;
    // Hooks depend on the whole chain, not on this flag alone. Activating a child of an inactive
    // parent just records the flag; activating the parent later brings the hooks.
    const bool was_shown = shown(object.slot);
    o->active_self = active;
    if (shown(object.slot) == was_shown) return;
    if (active)
        activate(object.slot);
    else
        deactivate(object.slot);
}

bool Engine::active_self(platform::ObjectHandle object) const {
    const Object* o = live(object);
    return o != nullptr && o->active_self;
}

bool Engine::active_in_hierarchy(platform::ObjectHandle object) const {
    return live(object) != nullptr && shown(object.slot);
}

void Engine::keep_alive(platform::ObjectHandle object) {
    // Takes effect at the next scene load, the one place that reads it.
    if (Object* o = live(object))
        o->kept = true;
    else
        dropped("keep alive of a missing object");
}

// Handles turn stale first, so that the hooks that follow cannot reach what is
// going away; the behaviours themselves live on in the graveyard until the
// main loop's next step.
void Engine::destroy(platform::ObjectHandle object) {
    if (live(object) == nullptr) {
        dropped("destroy of a missing object");
        return;
    }
    // The whole subtree is dead before the first hook runs, so no hook can send to or revive a
    // sibling that is about to go.
    mark_dead(object.slot);
    run_destroy_hooks(object.slot);
    // Must follow the hooks, which still need the instances.
    bury(object.slot);
    // The parent's list is the last link to the subtree; a stale entry there would be walked by
    // later activations.
    if (const std::uint32_t p = objects_[object.slot].parent; p != 0) std::erase(objects_[p].children, object.slot);
    objects_[object.slot].parent = 0;
}

void Engine::mark_dead(std::uint32_t slot) {
    Object& o = objects_[slot];
    o.alive = false;
    for (const std::uint32_t bslot : o.behaviours)
        behaviours_[bslot].alive = false;
    for (const std::uint32_t child : o.children)
        mark_dead(child);
}

// on_disable comes before on_destroy, and goes to behaviours that are on. One that was not created
// gets neither, so an object that was never shown disappears without a hook.
void Engine::run_destroy_hooks(std::uint32_t slot) {
    for (const std::uint32_t bslot : objects_[slot].behaviours) {
        BehaviourSlot& b = behaviours_[bslot];
        if (b.on) {
            b.on = false;
            b.instance->on_disable();
        }
        if (b.created) b.instance->on_destroy();
    }
    const std::vector<std::uint32_t> children = objects_[slot].children;
    for (const std::uint32_t child : children)
        run_destroy_hooks(child);
}

// Moves the instances out instead of deleting them, because the caller of destroy() may be a
// method of one of them. run_until clears the graveyard once no such method is on the stack.
void Engine::bury(std::uint32_t slot) {
    for (const std::uint32_t bslot : objects_[slot].behaviours)
        if (behaviours_[bslot].instance) graveyard_.push_back(std::move(behaviours_[bslot].instance));
    for (const std::uint32_t child : objects_[slot].children)
        bury(child);
}

// --- placement ----------------------------------------------------------------------------

namespace {

// The product a * b turns by b first and then by a, which is the order world_of and place rely on.
platform::Quat operator*(platform::Quat a, platform::Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Holds for length one; any other quaternion would scale the vector as well as turn it.
platform::Quat inverse(platform::Quat q) { return {-q.x, -q.y, -q.z, q.w}; } // of a unit quaternion

platform::Vec3 rotate(platform::Quat q, platform::Vec3 v) {
    // The vector goes in as a quaternion with w = 0. A quarter turn about z, (0, 0, 0.7071,
    // 0.7071), takes (1, 0, 0) to (0, 1, 0).
    const platform::Quat r = q * platform::Quat{v.x, v.y, v.z, 0} * inverse(q);
    return {r.x, r.y, r.z};
}

platform::Vec3 operator+(platform::Vec3 a, platform::Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
platform::Vec3 operator-(platform::Vec3 a, platform::Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

} // namespace

// Objects store their placement relative to the parent, so this composes from the root down. With
// a parent at (10, 0, 0) turned a quarter about z, a child at local (1, 0, 0) stands at (10, 1,
// 0).
std::pair<platform::Vec3, platform::Quat> Engine::world_of(std::uint32_t slot) const {
    const Object& o = objects_[slot];
    if (o.parent == 0) return {o.position, o.rotation};
    const auto [position, rotation] = world_of(o.parent);
    return {position + rotate(rotation, o.position), rotation * o.rotation};
}

// Sets the object's local placement so that it stands at this world placement.
void Engine::place(std::uint32_t slot, platform::Vec3 position, platform::Quat rotation) {
    Object& o = objects_[slot];
    // A root keeps these defaults, which relies on a default Quat meaning no turn.
    platform::Vec3 parent_position;
    platform::Quat parent_rotation;
    if (o.parent != 0) std::tie(parent_position, parent_rotation) = world_of(o.parent);
    // Undoes world_of. For the same parent, world (10, 1, 0) minus (10, 0, 0) is (0, 1, 0), and
    // turning that back gives local (1, 0, 0).
    o.position = rotate(inverse(parent_rotation), position - parent_position);
    o.rotation = inverse(parent_rotation) * rotation;
}

platform::Vec3 Engine::world_position(platform::ObjectHandle object) const {
    return live(object) != nullptr ? world_of(object.slot).first : platform::Vec3{};
}

platform::Quat Engine::world_rotation(platform::ObjectHandle object) const {
    return live(object) != nullptr ? world_of(object.slot).second : platform::Quat{};
}

void Engine::set_world_position(platform::ObjectHandle object, platform::Vec3 position) {
    if (live(object) == nullptr) return dropped("move of a missing object");
    // The present world rotation is passed back in, so just the position changes. Children move
    // along, as theirs is relative.
    place(object.slot, position, world_of(object.slot).second);
}

void Engine::set_world_rotation(platform::ObjectHandle object, platform::Quat rotation) {
    if (live(object) == nullptr) return dropped("turn of a missing object");
    place(object.slot, world_of(object.slot).first, rotation);
}

void Engine::set_parent(platform::ObjectHandle child, platform::ObjectHandle parent) {
    // An empty parent is a valid request and makes the child a root; a stale one is refused.
    if (live(child) == nullptr || (!parent.empty() && live(parent) == nullptr))
        return dropped("parenting of a missing object");
    // Climbs from the new parent to its root. Meeting the child there, or at the first step when
    // both are the same, would close a loop in which shown() and world_of() never end.
    for (std::uint32_t s = parent.slot; s != 0; s = objects_[s].parent)
        if (s == child.slot) return dropped("parenting an object under itself");
    // Both are read under the old parent: the placement is put back after the move so the object
    // does not jump, and the visibility tells whether hooks are due.
    const auto [position, rotation] = world_of(child.slot);
    const bool was_shown = shown(child.slot);
    Object& c = objects_[child.slot];
    if (c.parent != 0) std::erase(objects_[c.parent].children, child.slot);
    c.parent = parent.slot;
    if (parent.slot != 0) objects_[parent.slot].children.push_back(child.slot);
    place(child.slot, position, rotation);
    // Hooks come last, when the links and the placement agree again.
    if (shown(child.slot) == was_shown) return;
    if (was_shown)
        deactivate(child.slot);
    else
        activate(child.slot);
}

// --- behaviours ---------------------------------------------------------------------------

platform::Behaviour* Engine::resolve(platform::BehaviourRef ref) {
    BehaviourSlot* b = live(ref);
    return b != nullptr ? b->instance.get() : nullptr;
}

bool Engine::enabled(platform::BehaviourRef ref) const {
    const BehaviourSlot* b = live(ref);
    return b != nullptr && b->enabled;
}

void Engine::set_enabled(platform::BehaviourRef ref, bool enabled) {
    BehaviourSlot* b = live(ref);
    // A stale reference is ignored without a "dropped" line, unlike the calls on objects.
    if (b == nullptr || b->enabled == enabled) return;
    b->enabled = enabled;
    // On a hidden object the new flag is just remembered; activate() reads it when the object is
    // shown.
    if (!shown(b->object)) return;
    if (!enabled) return switch_off(*b);
    // Happens when another behaviour's hook enables this one before activate() has reached it.
    // on_create must still come before on_enable.
    if (!b->created) {
        b->created = true;
        b->instance->on_create();
        // on_create may have destroyed, disabled or hidden the behaviour, and then it must not be
        // switched on.
        if (live(ref) == nullptr || !b->enabled || !shown(b->object)) return;
    }
    switch_on(*b, ref.slot);
}

void Engine::deliver(platform::BehaviourRef ref, std::string_view what, void (*call)(void*, platform::Behaviour&),
                     void* context) {
    // The check is made at delivery, so a handler bound to a behaviour that has since been
    // destroyed is dropped instead of called.
    BehaviourSlot* b = live(ref);
    if (b == nullptr) return dropped("callback " + std::string(what) + " for a destroyed behaviour");
    show("callback " + std::string(what) + " -> " + std::string(b->instance->info().name()));
    call(context, *b->instance);
}

// A process-wide handler has no behaviour whose life could end first, so nothing is checked.
void Engine::deliver_to_process(std::string_view owner, std::string_view what, void (*call)(void*), void* context) {
    show("callback " + std::string(what) + " -> (process) " + std::string(owner));
    call(context);
}

// SDK threads may call this: it touches nothing but the inbox, under its mutex. The answer runs
// later, on the main loop.
void Engine::post_to_main_loop(std::function<void()> answer) {
    const std::lock_guard lock(inbox_mutex_);
    inbox_.push_back(std::move(answer));
}

// --- named messages and delayed calls ------------------------------------------------------

void Engine::send(platform::ObjectHandle target, platform::Symbol name, std::string_view arg) {
    const Object* o = live(target);
    if (o == nullptr) return dropped("message " + std::string(name.text()) + " to a missing object");
    // An object's behaviours are fixed once it is made; a method may destroy
    // the object, and then the rest of them hear nothing.
    for (const std::uint32_t bslot : o->behaviours) {
        if (live(target) == nullptr || ended_) return;
        platform::Behaviour& b = *behaviours_[bslot].instance;
        if (const platform::MethodFn method = b.info().method(name)) method(b, arg);
    }
}

void Engine::invoke(platform::BehaviourRef self, platform::Symbol name, float seconds) {
    if (live(self) == nullptr) return dropped("delayed call " + std::string(name.text()) + " of a missing behaviour");
    // A delay a little below zero ("deadline - now") runs as soon as it can.
    const std::int64_t delay = std::max<std::int64_t>(0, std::llround(static_cast<double>(seconds) * 1e6));
    // The behaviour is kept as a reference, not a pointer, since it may be gone when the call
    // falls due. At 1,000,000 µs, a delay of 0.25 s is due at 1,250,000; scheduled_ tells apart
    // calls due at the same microsecond.
    queue_.push(Due{now_us_ + delay, scheduled_++, self, name, {}});
}

void Engine::after(double seconds, std::function<void()> task) {
    const std::int64_t delay = std::max<std::int64_t>(0, std::llround(seconds * 1e6));
    // With no owner, the task runs whatever objects are destroyed in the meantime.
    queue_.push(Due{now_us_ + delay, scheduled_++, {}, {}, std::move(task)});
}

// Destroying a behaviour does not search the queue; its calls stay there and are dropped here. The
// method is looked up when the call falls due, and disabling the behaviour does not hold it back.
void Engine::run_due(Due& due) {
    if (due.task) return due.task();
    BehaviourSlot* b = live(due.owner);
    if (b == nullptr) return dropped("delayed call " + std::string(due.name.text()) + " of a destroyed behaviour");
    if (const platform::MethodFn method = b->instance->info().method(due.name))
        method(*b->instance, {});
    else
        show(std::string(b->instance->info().name()) + ": no method " + std::string(due.name.text()) + " to call");
}

// --- the main loop ----------------------------------------------------------------------------

// The answers are swapped out under the lock and run without it, so that an
// SDK thread never waits on the layer, and an answer that posts another finds
// it run at the next step, never inside itself.
bool Engine::take_in_answers() {
    std::vector<std::function<void()>> answers;
    {
        const std::lock_guard lock(inbox_mutex_);
        answers.swap(inbox_);
    }
    for (std::function<void()>& answer : answers) {
        // Answers left over when the app ends its process are discarded.
        if (ended_) break;
        answer();
    }
    // Still holds the answers just run, so this says whether there were any, and run_until looks
    // at the inbox again before it moves the clock.
    return !answers.empty();
}

// Each turn does one thing: a batch of answers, one due call or one frame, whichever comes first.
// The clock jumps straight to that moment, so a quiet stretch costs no more than its frames.
void Engine::run_until(std::int64_t time_us) {
    const auto frame_time = [this](std::uint64_t k) {
        // Computed from the frame's number rather than by adding up a rounded step, so the error
        // does not grow: at 60 frames a second, frame 1 is at 16,666 µs, frame 2 at 33,333 and
        // frame 60 at exactly 1,000,000.
        return static_cast<std::int64_t>(k * 1'000'000 / static_cast<std::uint64_t>(options_.frame_rate));
    };
    while (!ended_) {
        graveyard_.clear(); // no layer call is running between steps
        if (take_in_answers()) continue;
        const std::int64_t frame_at = frame_time(next_frame_);
        // A call due at the same microsecond as a frame runs before it.
        const bool call_first = !queue_.empty() && queue_.top().at <= frame_at;
        const std::int64_t next = call_first ? queue_.top().at : frame_at;
        // Something due exactly at time_us still runs; anything later stays for the next call.
        if (next > time_us) break;
        now_us_ = next;
        if (call_first) {
            // Taken out before it runs, because the call may schedule others and change the queue
            // beneath a reference to its top.
            Due due = queue_.top();
            queue_.pop();
            run_due(due);
        } else {
            run_frame();
            ++next_frame_;
        }
    }
    // The clock ends at the time asked for even if nothing was due then, and max keeps it from
    // going back. After the process has ended it stays where it stopped.
    if (!ended_) now_us_ = std::max(now_us_, time_us);
}

void Engine::run_for(double seconds) { run_until(now_us_ + std::llround(seconds * 1e6)); }

void Engine::run_next_frame() {
    // Calls due up to the frame's own time run first, then the frame itself, since run_until
    // includes its end.
    run_until(static_cast<std::int64_t>(next_frame_ * 1'000'000 / static_cast<std::uint64_t>(options_.frame_rate)));
}

// A frame: the scene load asked for, the starts, every frame hook, every late
// hook, then the GUI pass. Behaviours made during the frame wait for the next
// one; those made during the starts start in the same pass.
void Engine::run_frame() {
    // A load asked for in one frame is carried out here, at the start of the next, when no
    // behaviour's method is running.
    if (pending_scene_) load_pending_scene();
    // Goes by index and reads the size again each time, because on_start may create behaviours
    // that join this list.
    for (std::size_t i = 0; i < to_start_.size() && !ended_; ++i) {
        BehaviourSlot& b = behaviours_[to_start_[i]];
        // One that is switched off is skipped and forgotten; switch_on queues it again when it
        // comes back.
        if (!b.alive || !b.on || b.started) continue;
        b.started = true;
        b.instance->on_start();
    }
    to_start_.clear();
    // Counted after the starts and before the hooks, which fixes who takes part in this frame.
    const std::size_t n = behaviours_.size();
    const auto each_started = [&](void (platform::Behaviour::*hook)()) {
        // Slot order is creation order. The flags are tested anew in each pass, so a behaviour
        // switched off in on_frame gets no on_late_frame.
        for (std::size_t s = 1; s < n && !ended_; ++s)
            if (BehaviourSlot& b = behaviours_[s]; b.alive && b.on && b.started) (b.instance.get()->*hook)();
    };
    each_started(&platform::Behaviour::on_frame);
    each_started(&platform::Behaviour::on_late_frame);
    each_started(&platform::Behaviour::on_gui);
}

// Just notes the request, so the caller is not destroyed in the middle of its method. A second
// request before the next frame replaces the first.
void Engine::load_scene(std::string_view name) { pending_scene_ = std::string(name); }

void Engine::load_pending_scene() {
    // The request is cleared before any hook runs, so a hook that asks for another scene has it
    // loaded in the next frame.
    const std::string name = *std::exchange(pending_scene_, std::nullopt);
    const SceneSpec* scene = game_.scene(name);
    // An unknown name leaves the present scene and its objects as they are.
    if (scene == nullptr) return show("load scene \"" + name + "\": no such scene");
    // A kept object survives even when its parent does not: it becomes a root.
    for (std::uint32_t s = 1; s < objects_.size(); ++s) {
        // Finds the top of the object's tree. Under a kept root it survives where it is; under any
        // other it is detached and keeps its world placement. Leaving an inactive parent may show
        // it, which runs its hooks.
        std::uint32_t root = s;
        while (objects_[root].parent != 0)
            root = objects_[root].parent;
        if (objects_[s].alive && objects_[s].kept && !objects_[root].kept) set_parent(handle(s), {});
    }
    // Destroying the roots takes their descendants along. The size is read anew, so objects that
    // the destroy hooks make are cleared away too.
    for (std::uint32_t s = 1; s < objects_.size(); ++s)
        if (objects_[s].alive && objects_[s].parent == 0 && !objects_[s].kept) destroy(handle(s));
    scene_name_ = scene->name;
    show("scene " + scene_name_);
    // The batch points into this copy until the fields are set.
    const SceneSpec copy = *scene;
    Batch batch;
    std::vector<std::uint32_t> roots;
    for (const ObjectSpec& root : copy.roots)
        roots.push_back(build(root, 0, batch));
    // All roots are built by now, so a field may name an object under another root, and no hook
    // runs before every field is in place.
    set_fields(batch);
    // The hooks of one root may hide or destroy a later one, so each is tested in its turn.
    for (const std::uint32_t root : roots)
        if (shown(root)) activate(root);
}

// Reaches every created behaviour, also those disabled or on hidden objects. The clock is not
// stopped here; whoever drives the engine decides how much time passes.
void Engine::pause(bool paused) {
    show(paused ? "the app goes to the background" : "the app comes back");
    for (std::size_t s = 1; s < behaviours_.size() && !ended_; ++s)
        if (behaviours_[s].alive && behaviours_[s].created) behaviours_[s].instance->on_pause(paused);
}

// Runs on_quit but neither on_disable nor on_destroy. A hook that ends the process itself stops
// the rest, and a second quit does nothing.
void Engine::quit() {
    if (ended_) return;
    show("the system asks the app to quit");
    for (std::size_t s = 1; s < behaviours_.size() && !ended_; ++s)
        if (behaviours_[s].alive && behaviours_[s].created) behaviours_[s].instance->on_quit();
    ended_ = true;
}

// No hook runs, so settings changed since the last save() are lost.
void Engine::kill() { ended_ = true; }

// --- scene state machines -----------------------------------------------------------------

void Engine::machine_event(platform::ObjectHandle target, std::string_view event) {
    Object* o = live(target);
    if (o == nullptr || !o->machine) return dropped("event " + std::string(event) + " to no state machine");
    StateMachine& m = *o->machine;
    // The first listed transition that fits both state and event wins, and one event makes one
    // step at most, even if the new state would answer to it as well.
    for (const Transition& t : m.transitions)
        if (t.from == m.state && t.event == event) {
            // Printed before the assignment, while m.state still holds the old state.
            show("state machine " + o->name + ": " + m.state + " -> " + t.to + " on " + std::string(event));
            m.state = t.to;
            return;
        }
    show("state machine " + o->name + ": " + std::string(event) + " in " + m.state + " changes nothing");
}

void Engine::machine_variable(platform::ObjectHandle target, std::string_view variable, int value) {
    Object* o = live(target);
    if (o == nullptr || !o->machine) return dropped("variable " + std::string(variable) + " of no state machine");
    // Creates the variable on its first use. Transitions do not read variables, so setting one
    // changes no state.
    o->machine->variables[std::string(variable)] = value;
    show("state machine " + o->name + ": " + std::string(variable) + " = " + std::to_string(value));
}

} // namespace port
