#include "adrelay/sim/world.h"

#include "adrelay/sim/fakes.h"
#include "adrelay/sim/math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace adrelay::sim {

using platform::BehaviourRef;
using platform::ObjectHandle;
using platform::Symbol;

World::World(const platform::ClassRegistry& classes, GameSpec game, WorldOptions options,
             platform::Configuration configuration)
    : World(classes, std::make_shared<GameSpec>(std::move(game)), options,
            std::make_shared<const platform::Configuration>(std::move(configuration))) {}

World::World(const platform::ClassRegistry& classes, std::shared_ptr<GameSpec> game, WorldOptions options,
             std::shared_ptr<const platform::Configuration> configuration)
    : classes_(classes), game_(std::move(game)), options_(options), configuration_(std::move(configuration)),
      random_(options.seed) {
    if (options_.frame_rate <= 0) options_.frame_rate = 60;
    objects_.emplace_back();
    behaviours_.emplace_back();
    process_ = std::make_unique<platform::Process>(*this);
    fakes_ = std::make_unique<FakeSdks>(*this);
    settings_.set_observer([this](std::string_view what, std::string_view details) { record(what, "", details); });
}

World::~World() {
    // Behaviours go before the process context they may read from.
    graveyard_.clear();
    behaviours_.for_each([](BehaviourRec& b) { b.instance.reset(); });
    process_.reset();
}

std::int64_t World::to_us(double seconds) {
    // A delay below zero or not a number is due now; a huge one, in some
    // thirty years of virtual time, rather than at an undefined instant.
    if (!(seconds > 0)) return 0;
    return static_cast<std::int64_t>(std::llround(std::min(seconds, 1e9) * 1e6));
}

platform::Sdks& World::sdks() { return *fakes_; }

void World::record(std::string_view kind, std::string_view subject, std::string_view details) {
    // Nesting is shown only when the messages it nests under are shown too.
    trace_.add(now_us_, kind, subject, details, trace_.messages() ? message_depth_ : 0);
}

void World::drop(std::string_view what, std::string_view details) {
    ++dropped_;
    record("drop", what, details);
}

// --- lookups -------------------------------------------------------------------

World::ObjectRec* World::live(ObjectHandle h) {
    if (h.slot == 0 || h.slot >= objects_.size()) return nullptr;
    ObjectRec& o = objects_[h.slot];
    return o.alive && o.generation == h.generation ? &o : nullptr;
}
const World::ObjectRec* World::live(ObjectHandle h) const { return const_cast<World*>(this)->live(h); }
World::BehaviourRec* World::live(BehaviourRef r) {
    if (r.slot == 0 || r.slot >= behaviours_.size()) return nullptr;
    BehaviourRec& b = behaviours_[r.slot];
    return b.alive && b.generation == r.generation ? &b : nullptr;
}
const World::BehaviourRec* World::live(BehaviourRef r) const { return const_cast<World*>(this)->live(r); }

bool World::in_hierarchy(std::uint32_t slot) const {
    for (std::uint32_t s = slot; s != 0; s = objects_[s].parent)
        if (!objects_[s].active_self) return false;
    return true;
}

std::vector<ObjectHandle> World::objects() const {
    std::vector<ObjectHandle> out;
    for (std::uint32_t s = 1; s < objects_.size(); ++s)
        if (objects_[s].alive && !objects_[s].dying) out.push_back(handle_of(s));
    return out;
}

std::vector<platform::Behaviour*> World::behaviours_of(ObjectHandle object) {
    std::vector<platform::Behaviour*> out;
    if (ObjectRec* o = live(object))
        for (std::uint32_t b : o->behaviours)
            if (behaviours_[b].alive) out.push_back(behaviours_[b].instance.get());
    return out;
}

const std::vector<MachineInput>* World::machine(ObjectHandle object) const {
    const ObjectRec* o = live(object);
    return o != nullptr && o->state_machine ? &o->machine : nullptr;
}

std::string World::path(std::uint32_t slot) const {
    std::string out = label(slot);
    for (std::uint32_t p = objects_[slot].parent; p != 0; p = objects_[p].parent)
        out = label(p) + "/" + out;
    return out;
}

// --- names ---------------------------------------------------------------------

World::NameUse& World::use_of(platform::Symbol name) {
    if (names_.size() <= name.id()) names_.resize(name.id() + 1);
    return names_[name.id()];
}

void World::take_name(std::uint32_t slot) {
    ObjectRec& o = objects_[slot];
    NameUse& use = use_of(o.name);
    o.number = ++use.taken;
    ++use.live;
}

void World::release_name(std::uint32_t slot) {
    if (NameUse& use = use_of(objects_[slot].name); use.live > 0) --use.live;
}

bool World::shares_name(std::uint32_t slot) const {
    const ObjectRec& o = objects_[slot];
    // Most names are worn by one live object: no need to look at siblings.
    if (o.name.id() >= names_.size() || names_[o.name.id()].live <= (o.alive ? 1u : 0u)) return false;
    auto same = [&](std::uint32_t s) { return s != slot && objects_[s].alive && objects_[s].name == o.name; };
    if (o.parent != 0) return std::any_of(objects_[o.parent].children.begin(), objects_[o.parent].children.end(), same);
    for (std::uint32_t s = 1; s < objects_.size(); ++s)
        if (objects_[s].parent == 0 && same(s)) return true;
    return false;
}

std::string World::label(std::uint32_t slot) const {
    const ObjectRec& o = objects_[slot];
    std::string out(o.name.text());
    if (shares_name(slot)) {
        out += '#';
        out += std::to_string(o.number);
    }
    return out;
}

bool World::answers_to(std::uint32_t slot, std::string_view part) const {
    const ObjectRec& o = objects_[slot];
    if (o.name.text() == part) return true;
    const auto hash = part.rfind('#');
    if (hash == std::string_view::npos || part.substr(0, hash) != o.name.text()) return false;
    const std::string_view digits = part.substr(hash + 1);
    return !digits.empty() && digits.size() < 10 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoul(std::string(digits)) == o.number;
}

std::uint32_t World::descend(std::uint32_t at, std::string_view path) const {
    const auto cut = path.find('/');
    const std::string_view part = path.substr(0, cut);
    const std::string_view rest = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    std::vector<std::uint32_t> candidates;
    if (at == 0) {
        for (std::uint32_t s = 1; s < objects_.size(); ++s)
            if (objects_[s].parent == 0) candidates.push_back(s);
    } else {
        candidates = objects_[at].children;
        std::sort(candidates.begin(), candidates.end()); // earliest made first
    }
    for (std::uint32_t c : candidates) {
        if (!objects_[c].alive || objects_[c].dying || !answers_to(c, part)) continue;
        if (cut == std::string_view::npos) return c;
        if (const std::uint32_t found = descend(c, rest); found != 0) return found;
    }
    return 0;
}

std::string World::describe(BehaviourRef ref) const {
    if (ref.slot == 0 || ref.slot >= behaviours_.size()) return "?";
    const BehaviourRec& b = behaviours_[ref.slot];
    std::string out = path(b.object);
    if (b.info != nullptr) {
        out += '/';
        out += b.info->name();
    }
    return out;
}

// --- running ---------------------------------------------------------------------

void World::boot() {
    if (game_->first_scene.empty()) return;
    pending_scene_ = game_->first_scene;
    do_scene_load();
}

void World::schedule_action(std::int64_t t_us, std::function<void()> action, bool outside) {
    std::uint32_t i = 0;
    if (free_actions_.empty()) {
        i = static_cast<std::uint32_t>(actions_.size());
        actions_.push_back(std::move(action));
    } else {
        i = free_actions_.back();
        free_actions_.pop_back();
        actions_[i] = std::move(action);
    }
    queue_.push(std::max(t_us, now_us_), Due{{}, {}, i, outside});
}

void World::at(std::int64_t t_us, std::function<void()> action) { schedule_action(t_us, std::move(action), false); }

void World::input_at(std::int64_t t_us, std::function<void()> action) {
    schedule_action(t_us, std::move(action), true);
}

std::int64_t World::frame_time(std::uint64_t index) const {
    return static_cast<std::int64_t>(index * 1'000'000ULL / static_cast<std::uint64_t>(options_.frame_rate));
}

bool World::frames_idle() const { return !scene_pending_ && start_queue_.empty() && live_hooks_ == 0; }

void World::set_hooks(BehaviourRec& b, bool on) {
    if (b.hooks_on == on) return;
    b.hooks_on = on;
    if (b.info->has_frame() || b.info->has_late_frame() || b.info->has_gui()) live_hooks_ += on ? 1 : -1;
}

void World::advance(std::int64_t t_us, bool frame_at_end) {
    const auto rate = static_cast<std::uint64_t>(options_.frame_rate);
    const std::int64_t last_frame = frame_at_end ? t_us : t_us - 1;
    while (!ended_) {
        // Before the idle jump, so that a posted answer is never skipped past;
        // again after it, for answers that post more.
        if (run_posted()) continue;
        const std::int64_t next_due = queue_.empty() ? INT64_MAX : queue_.next_due();
        const std::int64_t next_input = seam_ == nullptr ? INT64_MAX : seam_->next_input_us();
        if (!options_.step_every_frame && frames_idle()) {
            // Idle frames before the next event (or past the end of the run)
            // change nothing: jump to the first frame at or after it.
            const std::int64_t until =
                std::min({next_due, next_input, last_frame == INT64_MAX ? last_frame : last_frame + 1});
            if (until == INT64_MAX) break;
            const std::uint64_t first = (static_cast<std::uint64_t>(until) * rate + 999'999) / 1'000'000;
            frame_index_ = std::max(frame_index_, first);
        }
        const std::int64_t next_frame = frame_time(frame_index_);
        const std::int64_t next = std::min(next_frame, next_due);
        if (next_input <= t_us && run_input(next)) continue;
        const bool due_first = next_due <= next_frame;
        if (due_first ? next_due > t_us : next_frame > last_frame) break;
        now_us_ = next;
        if (due_first) {
            // Calls due at a frame's instant run before that frame.
            Due item = queue_.pop();
            if (!item.outside) begin_step();
            run_due(item);
        } else {
            if (!frames_idle()) begin_step();
            run_frame();
            ++frame_index_;
        }
    }
    if (!ended_ && t_us > now_us_) now_us_ = t_us;
}

void World::post_to_main_loop(std::function<void()> answer) {
    const std::lock_guard lock(inbox_mutex_);
    inbox_.push_back(std::move(answer));
    posted_waiting_.store(true, std::memory_order_release);
}

bool World::run_posted() {
    if (!posted_waiting_.load(std::memory_order_acquire)) return false;
    std::vector<std::function<void()>> batch;
    {
        const std::lock_guard lock(inbox_mutex_);
        batch.swap(inbox_);
        posted_waiting_.store(false, std::memory_order_relaxed);
    }
    Entry entry(*this);
    for (std::function<void()>& answer : batch) {
        if (ended_) break;
        answer();
    }
    return !batch.empty();
}

bool World::run_input(std::int64_t next_us) {
    const std::int64_t was = now_us_;
    now_us_ = std::max(now_us_, seam_->next_input_us());
    Entry entry(*this);
    if (seam_->run_input(next_us)) return true;
    now_us_ = was;
    return false;
}

void World::run_due(Due& item) {
    Entry entry(*this);
    if (item.action != kNoAction) {
        // Taken out first: what it runs may schedule actions of its own.
        const std::function<void()> action = std::move(actions_[item.action]);
        actions_[item.action] = nullptr;
        free_actions_.push_back(item.action);
        action();
        return;
    }
    BehaviourRec* b = live(item.owner);
    if (b == nullptr) {
        // Its behaviour went before it fell due: the stale generation cancels it.
        drop("call", std::string(item.name.text()) + " of destroyed " + describe(item.owner));
        return;
    }
    if (trace_.messages()) record("call", describe(item.owner), std::string("run ") + std::string(item.name.text()));
    platform::MethodFn fn = b->instance->info().method(item.name);
    if (fn == nullptr) {
        log(std::string("delayed call \"") + std::string(item.name.text()) + "\": no such method on " +
            describe(item.owner));
        return;
    }
    entry.nest();
    fn(*b->instance, {});
}

void World::run_frame() {
    Entry entry(*this);
    if (scene_pending_) do_scene_load();
    run_starts();
    struct Polling {
        explicit Polling(bool& on) : on(on) { on = true; }
        ~Polling() { on = false; }
        bool& on;
    } polling(polling_);
    // By index: a hook may make objects, whose behaviours join the lists
    // (and wait for the next frame).
    const std::size_t n = frame_list_.size();
    for (std::size_t i = 0; i < n && !ended_; ++i)
        if (const BehaviourRec& b = *frame_list_[i]; b.hooks_on) b.instance->on_frame();
    const std::size_t m = late_frame_list_.size();
    for (std::size_t i = 0; i < m && !ended_; ++i)
        if (const BehaviourRec& b = *late_frame_list_[i]; b.hooks_on) b.instance->on_late_frame();
    if (!gui_list_.empty()) run_gui_passes();
    if (frame_lists_stale_) {
        auto dead = [](const BehaviourRec* b) { return !b->alive; };
        std::erase_if(frame_list_, dead);
        std::erase_if(late_frame_list_, dead);
        std::erase_if(gui_list_, [this](std::uint32_t s) { return !behaviours_[s].alive; });
        frame_lists_stale_ = false;
    }
}

void World::run_gui_passes() {
    const std::size_t n = gui_list_.size();
    bool drew = false;
    for (std::size_t i = 0; i < n && !ended_; ++i) {
        const std::uint32_t slot = gui_list_[i];
        BehaviourRec& b = behaviours_[slot];
        if (!b.hooks_on) continue;
        drew = true;
        gui_.begin(describe(ref_of(slot)), now_us_, options_.screen);
        b.instance->on_gui();
        GuiPass pass = gui_.end();
        auto it = gui_passes_.find(slot);
        if (it != gui_passes_.end() && it->second.same_drawing(pass)) continue;
        // After the first pass of a layout, only the rows that changed.
        const bool same_layout = it != gui_passes_.end() && it->second.rows.size() == pass.rows.size() &&
                                 it->second.matrix == pass.matrix && it->second.screen.width == pass.screen.width &&
                                 it->second.screen.height == pass.screen.height;
        record("gui", pass.owner, describe_pass(pass));
        const std::vector<std::string> rows = describe_rows(pass);
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (!same_layout || !(it->second.rows[r] == pass.rows[r])) record("gui-row", pass.owner, rows[r]);
        latest_gui_slot_ = slot;
        gui_passes_.insert_or_assign(slot, std::move(pass));
    }
    if (const auto press = gui_.take_press()) {
        if (drew)
            log("press " + *press + ": no button of that text on screen");
        else
            log("press " + *press + ": no test panel on screen");
    }
}

void World::press(std::string_view text) {
    const bool panel = std::any_of(gui_list_.begin(), gui_list_.end(), [this](std::uint32_t s) {
        return behaviours_[s].alive && behaviours_[s].live_enabled;
    });
    if (!panel) {
        log("press " + std::string(text) + ": no test panel on screen");
        return;
    }
    gui_.press(std::string(text));
}

const GuiPass* World::last_gui_pass(std::string_view owner) const {
    if (owner.empty()) {
        const auto it = gui_passes_.find(latest_gui_slot_);
        return it == gui_passes_.end() ? nullptr : &it->second;
    }
    // Of several behaviours by that name (a panel in each of two scenes), the latest made.
    for (auto it = gui_passes_.rbegin(); it != gui_passes_.rend(); ++it)
        if (it->second.owner == owner) return &it->second;
    return nullptr;
}

void World::run_starts() {
    // Starting may create objects whose behaviours start in the same pass.
    while (!start_queue_.empty() && !ended_) {
        std::vector<std::uint32_t> batch;
        batch.swap(start_queue_);
        for (std::uint32_t s : batch) {
            BehaviourRec& b = behaviours_[s];
            b.start_queued = false;
            if (!b.alive || b.started || !b.live_enabled) continue;
            b.started = true;
            set_hooks(b, b.alive && b.live_enabled);
            b.instance->on_start();
            if (ended_) return;
        }
    }
}

template <class F> void World::for_each_live_behaviour(F&& f) {
    const std::size_t n = behaviours_.size();
    for (std::uint32_t s = 1; s < n && !ended_; ++s) {
        BehaviourRec& b = behaviours_[s];
        if (b.alive && b.created) f(*b.instance);
    }
}

void World::quit() {
    if (ended_) return;
    Entry entry(*this);
    record("quit", "", "notification");
    for_each_live_behaviour([](platform::Behaviour& b) { b.on_quit(); });
    if (!ended_) {
        record("end", "", "process ended after quit");
        end();
    }
}

void World::kill() {
    if (ended_) return;
    record("end", "", "process killed");
    end();
}

void World::pause(bool paused) {
    if (ended_) return;
    Entry entry(*this);
    record(paused ? "pause" : "resume", "", "");
    for_each_live_behaviour([paused](platform::Behaviour& b) { b.on_pause(paused); });
}

void World::end_process() {
    if (ended_) return;
    record("end", "", "process ended by the app");
    end();
}

// --- scenes and objects ---------------------------------------------------------

void World::load_scene(std::string_view name) {
    record("scene", name, "load requested");
    pending_scene_ = std::string(name);
    scene_pending_ = true;
}

void World::do_scene_load() {
    scene_pending_ = false;
    const SceneSpec* scene = game_->scene(pending_scene_);
    if (scene == nullptr) {
        log("load scene \"" + pending_scene_ + "\": no such scene");
        return;
    }
    Entry entry(*this);
    // Kept-alive objects survive even when their parent does not.
    for (std::uint32_t s = 1; s < objects_.size(); ++s) {
        ObjectRec& o = objects_[s];
        if (o.alive && !o.dying && o.keep_alive && o.parent != 0) set_parent(handle_of(s), {});
    }
    for (std::uint32_t s = 1; s < objects_.size(); ++s) {
        ObjectRec& o = objects_[s];
        if (o.alive && !o.dying && o.parent == 0 && !o.keep_alive) destroy(handle_of(s));
    }
    scene_name_ = scene->name;
    record("scene", scene_name_, "loaded");
    for (const ObjectSpec& spec : scene->objects)
        instantiate(spec);
}

std::uint32_t World::new_object() {
    objects_.emplace_back();
    return objects_.size() - 1;
}

std::uint32_t World::build(const ObjectSpec& spec, std::uint32_t parent) {
    const std::uint32_t slot = new_object();
    {
        ObjectRec& o = objects_[slot];
        o.alive = true;
        o.name = platform::Symbol(spec.name);
        o.active_self = spec.active;
        o.state_machine = spec.state_machine;
        o.parent = parent;
        o.local_position = spec.position;
        o.local_rotation = spec.rotation;
    }
    take_name(slot);
    if (parent != 0) objects_[parent].children.push_back(slot);
    {
        ObjectRec& o = objects_[slot];
        o.behaviours.reserve(spec.behaviours.size());
        o.stops.resize(2 * spec.behaviours.size());
    }
    for (const BehaviourSpec& bs : spec.behaviours) {
        const platform::ClassInfo* info = classes_.find(bs.class_name);
        if (info == nullptr) {
            log("object \"" + spec.name + "\": unknown behaviour class \"" + bs.class_name + "\"");
            continue;
        }
        behaviours_.emplace_back();
        const std::uint32_t bslot = behaviours_.size() - 1;
        BehaviourRec& b = behaviours_[bslot];
        b.alive = true;
        b.enabled = bs.enabled;
        b.object = slot;
        b.info = info;
        b.instance = info->make();
        platform::BehaviourBinding::bind(*b.instance, *this, handle_of(slot), ref_of(bslot));
        objects_[slot].behaviours.push_back(bslot);
        if (info->has_frame()) frame_list_.push_back(&b);
        if (info->has_late_frame()) late_frame_list_.push_back(&b);
        if (info->has_gui()) gui_list_.push_back(bslot);
    }
    for (const ObjectSpec& child : spec.children)
        build(child, slot);
    return slot;
}

namespace {
// Finds a descendant of `root` by a path of names ("a/b"); the root itself
// matches the empty path.
template <class Objects> std::uint32_t find_path(const Objects& objects, std::uint32_t root, std::string_view path) {
    std::uint32_t at = root;
    while (!path.empty()) {
        const auto cut = path.find('/');
        const std::string_view part = path.substr(0, cut);
        std::uint32_t next = 0;
        for (std::uint32_t c : objects[at].children)
            if (objects[c].alive && objects[c].name.text() == part) {
                next = c;
                break;
            }
        if (next == 0) {
            // Not a direct path: any descendant of that name.
            if (cut != std::string_view::npos) return 0;
            std::vector<std::uint32_t> stack(objects[at].children.rbegin(), objects[at].children.rend());
            while (!stack.empty()) {
                const std::uint32_t s = stack.back();
                stack.pop_back();
                if (objects[s].alive && objects[s].name.text() == part) return s;
                stack.insert(stack.end(), objects[s].children.rbegin(), objects[s].children.rend());
            }
            return 0;
        }
        at = next;
        path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    }
    return at;
}
} // namespace

void World::apply_fields(const ObjectSpec& spec, std::uint32_t slot, std::uint32_t root) {
    const std::vector<std::uint32_t>& bslots = objects_[slot].behaviours;
    std::size_t bi = 0;
    for (const BehaviourSpec& bs : spec.behaviours) {
        if (classes_.find(bs.class_name) == nullptr) continue;
        BehaviourRec& b = behaviours_[bslots[bi++]];
        const platform::ClassInfo& info = b.instance->info();
        for (const auto& [field_name, value] : bs.fields) {
            const platform::FieldEntry* f = info.field(field_name);
            if (f == nullptr) {
                log("object \"" + spec.name + "\": class " + std::string(info.name()) + " has no field \"" +
                    field_name + "\"");
                continue;
            }
            platform::FieldValue v;
            if (const auto* o = std::get_if<ObjectRef>(&value)) {
                std::uint32_t target = find_path(objects_, root, o->path);
                // Scene data is wired up in the authoring tool, where hidden
                // objects can be named as well as shown ones.
                ObjectHandle h = target != 0 ? handle_of(target) : lookup(o->path);
                v = h;
            } else if (const auto* t = std::get_if<TemplateRef>(&value)) {
                v = template_handle(t->name);
            } else if (const auto* i = std::get_if<std::int32_t>(&value)) {
                v = *i;
            } else if (const auto* fl = std::get_if<float>(&value)) {
                v = *fl;
            } else if (const auto* bo = std::get_if<bool>(&value)) {
                v = *bo;
            } else if (f->kind == platform::FieldKind::Choice) {
                const std::string& choice = std::get<std::string>(value);
                const auto it = std::find(f->choices.begin(), f->choices.end(), choice);
                if (it == f->choices.end()) {
                    log("object \"" + spec.name + "\": field \"" + field_name + "\" of class " +
                        std::string(info.name()) + " has no value \"" + choice + "\"");
                    continue;
                }
                v = static_cast<std::int32_t>(it - f->choices.begin());
            } else {
                v = std::get<std::string>(value);
            }
            f->set(*b.instance, v);
        }
    }
    for (std::size_t i = 0; i < spec.children.size(); ++i)
        apply_fields(spec.children[i], objects_[slot].children[i], root);
}

ObjectHandle World::instantiate(const ObjectSpec& spec) {
    Entry entry(*this);
    const std::uint32_t root = build(spec, 0);
    apply_fields(spec, root, root);
    record("create", spec.name, spec.active ? "" : "inactive");
    const ObjectHandle h = handle_of(root);
    if (objects_[root].active_self) activate_tree(root);
    return h;
}

ObjectHandle World::spawn(const ObjectSpec& spec) { return instantiate(spec); }

ObjectHandle World::spawn(std::string_view template_name) { return create(template_handle(template_name)); }

platform::TemplateHandle World::template_handle(std::string_view name) const {
    auto id = game_->template_id(name);
    return id ? platform::TemplateHandle{*id} : platform::TemplateHandle{};
}

ObjectHandle World::create(platform::TemplateHandle tmpl) {
    if (tmpl.empty() || tmpl.id > game_->templates.size()) {
        drop("create", "empty template");
        return {};
    }
    // Copy: the template data may change while the new object runs its hooks.
    // A reference: making objects never changes the game's templates.
    const ObjectSpec& spec = game_->templates[tmpl.id - 1];
    return instantiate(spec);
}

void World::activate_tree(std::uint32_t slot) {
    const ObjectHandle h = handle_of(slot);
    const std::vector<std::uint32_t>& bslots = objects_[slot].behaviours;
    for (std::uint32_t s : bslots) {
        if (!live(h)) return;
        BehaviourRec& b = behaviours_[s];
        if (!b.alive) continue;
        if (!b.created) {
            b.created = true;
            b.instance->on_create();
            // The hook may have destroyed or deactivated its own object.
            if (!live(h) || !in_hierarchy(slot)) return;
        }
        if (behaviours_[s].alive && behaviours_[s].enabled) enable_behaviour(s);
        if (!live(h) || !in_hierarchy(slot)) return;
    }
    const std::vector<std::uint32_t> children = objects_[slot].children;
    for (std::uint32_t c : children)
        if (live(h) && objects_[c].alive && objects_[c].active_self) activate_tree(c);
}

void World::deactivate_tree(std::uint32_t slot) {
    const ObjectHandle h = handle_of(slot);
    const std::vector<std::uint32_t>& bslots = objects_[slot].behaviours;
    for (std::uint32_t s : bslots)
        if (live(h) && behaviours_[s].alive && behaviours_[s].live_enabled) disable_behaviour(s);
    const std::vector<std::uint32_t> children = objects_[slot].children;
    for (std::uint32_t c : children)
        if (live(h) && objects_[c].alive && objects_[c].active_self) deactivate_tree(c);
}

void World::enable_behaviour(std::uint32_t s) {
    BehaviourRec& b = behaviours_[s];
    if (b.live_enabled) return;
    b.live_enabled = true;
    set_hooks(b, b.alive && b.started);
    if (!b.started && !b.start_queued) {
        b.start_queued = true;
        start_queue_.push_back(s);
    }
    b.instance->on_enable();
}

void World::disable_behaviour(std::uint32_t s) {
    BehaviourRec& b = behaviours_[s];
    if (!b.live_enabled) return;
    b.live_enabled = false;
    set_hooks(b, false);
    b.instance->on_disable();
}

bool World::alive(ObjectHandle object) const {
    const ObjectRec* o = live(object);
    return o != nullptr && !o->dying;
}

ObjectHandle World::find_active(std::string_view name) const {
    // A name no object was ever given is no name of any: one look-up, and
    // then numbers are compared instead of texts.
    const platform::Symbol wanted = platform::Symbol::find(name);
    if (wanted.empty()) return {};
    for (std::uint32_t s = 1; s < objects_.size(); ++s) {
        const ObjectRec& o = objects_[s];
        if (o.alive && !o.dying && o.name == wanted && in_hierarchy(s)) return handle_of(s);
    }
    return {};
}

ObjectHandle World::find(std::string_view name) {
    const ObjectHandle found = find_active(name);
    if (found.empty() && trace_.messages()) {
        std::string quoted = "\"";
        quoted += name;
        quoted += '"';
        record("find", quoted, "nothing");
    }
    return found;
}

ObjectHandle World::lookup(std::string_view target) const {
    if (target.find('/') != std::string_view::npos) {
        const std::uint32_t s = descend(0, target);
        return s != 0 ? handle_of(s) : ObjectHandle{};
    }
    for (std::uint32_t s = 1; s < objects_.size(); ++s)
        if (objects_[s].alive && !objects_[s].dying && answers_to(s, target)) return handle_of(s);
    return {};
}

std::string_view World::name(ObjectHandle object) const {
    const ObjectRec* o = live(object);
    return o != nullptr ? o->name.text() : std::string_view{};
}

void World::set_name(ObjectHandle object, std::string_view name) {
    ObjectRec* o = live(object);
    if (o == nullptr) {
        drop("name", std::string(name));
        return;
    }
    if (o->name.text() == name) return;
    record("name", path(object.slot), std::string("-> ") + std::string(name));
    release_name(object.slot);
    o->name = platform::Symbol(name);
    take_name(object.slot);
}

namespace {
// Bit for bit, so that keeping a value never differs from writing it again
// (-0 and 0, NaNs).
template <class T> bool same_bits(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }
} // namespace

// Position and rotation together, from the root down, in one walk: each
// parent places its child exactly as asking the parent for its own would.
World::Placement World::placement(std::uint32_t slot) const {
    const ObjectRec& o = objects_[slot];
    if (o.placed_epoch == placement_epoch_) return o.placed;
    const Placement p = parent_placement(slot);
    o.placed = {p.position + rotate(p.rotation, o.local_position), p.rotation * o.local_rotation};
    o.placed_epoch = placement_epoch_;
    return o.placed;
}

World::Placement World::parent_placement(std::uint32_t slot) const {
    const std::uint32_t p = objects_[slot].parent;
    return p == 0 ? Placement{} : placement(p);
}

platform::Vec3 World::world_position(ObjectHandle object) const {
    return live(object) == nullptr ? platform::Vec3{} : placement(object.slot).position;
}

platform::Quat World::world_rotation(ObjectHandle object) const {
    return live(object) == nullptr ? platform::Quat{} : placement(object.slot).rotation;
}

void World::set_world_position(ObjectHandle object, platform::Vec3 position) {
    ObjectRec* o = live(object);
    if (o == nullptr) return;
    if (o->held_position_epoch == placement_epoch_ && same_bits(position, o->held_position)) return;
    const Placement p = parent_placement(object.slot);
    const platform::Vec3 local = rotate(inverse(p.rotation), position - p.position);
    // An object set where it already is moves nothing.
    if (!same_bits(local, o->local_position)) {
        o->local_position = local;
        ++placement_epoch_;
    }
    o->held_position = position;
    o->held_position_epoch = placement_epoch_;
}

void World::set_world_rotation(ObjectHandle object, platform::Quat rotation) {
    ObjectRec* o = live(object);
    if (o == nullptr) return;
    if (o->held_rotation_epoch == placement_epoch_ && same_bits(rotation, o->held_rotation)) return;
    const platform::Quat local = inverse(parent_placement(object.slot).rotation) * rotation;
    if (!same_bits(local, o->local_rotation)) {
        o->local_rotation = local;
        ++placement_epoch_;
    }
    o->held_rotation = rotation;
    o->held_rotation_epoch = placement_epoch_;
}

void World::set_parent(ObjectHandle child, ObjectHandle parent) {
    ObjectRec* c = live(child);
    if (c == nullptr || (!parent.empty() && live(parent) == nullptr)) {
        drop("parent", c != nullptr ? c->name.text() : "missing object");
        return;
    }
    // Refuse cycles: the new parent must not be the child or below it.
    for (std::uint32_t s = parent.slot; s != 0; s = objects_[s].parent)
        if (s == child.slot) {
            log("set parent of \"" + std::string(c->name.text()) + "\": would make a cycle");
            return;
        }
    const std::string old_path = path(child.slot);
    const platform::Vec3 pos = world_position(child);
    const platform::Quat rot = world_rotation(child);
    const bool was_active = in_hierarchy(child.slot);
    if (c->parent != 0) std::erase(objects_[c->parent].children, child.slot);
    c->parent = parent.slot;
    ++placement_epoch_;
    if (parent.slot != 0) objects_[parent.slot].children.push_back(child.slot);
    set_world_position(child, pos);
    set_world_rotation(child, rot);
    record("parent", old_path, parent.empty() ? "(root)" : path(parent.slot));
    const bool now_active = in_hierarchy(child.slot);
    Entry entry(*this);
    if (was_active && !now_active) deactivate_tree(child.slot);
    if (!was_active && now_active) activate_tree(child.slot);
}

ObjectHandle World::parent(ObjectHandle object) const {
    const ObjectRec* o = live(object);
    return o != nullptr && o->parent != 0 ? handle_of(o->parent) : ObjectHandle{};
}

void World::set_active(ObjectHandle object, bool active) {
    ObjectRec* o = live(object);
    if (o == nullptr || o->dying) {
        drop(active ? "activate" : "deactivate", "missing object");
        return;
    }
    if (o->active_self == active) {
        // Shown, because a switch that changes nothing has often reached the
        // wrong object.
        if (trace_.messages()) record(active ? "activate" : "deactivate", path(object.slot), "unchanged");
        return;
    }
    const bool parent_active = o->parent == 0 || in_hierarchy(o->parent);
    o->active_self = active;
    record(active ? "activate" : "deactivate", path(object.slot));
    if (!parent_active) return;
    Entry entry(*this);
    if (active)
        activate_tree(object.slot);
    else
        deactivate_tree(object.slot);
}

bool World::active_self(ObjectHandle object) const {
    const ObjectRec* o = live(object);
    return o != nullptr && o->active_self;
}

bool World::active_in_hierarchy(ObjectHandle object) const {
    return live(object) != nullptr && in_hierarchy(object.slot);
}

void World::keep_alive(ObjectHandle object) {
    ObjectRec* o = live(object);
    if (o == nullptr) {
        drop("keep", "missing object");
        return;
    }
    if (o->keep_alive) return;
    o->keep_alive = true;
    record("keep", path(object.slot));
}

void World::destroy(ObjectHandle object) {
    ObjectRec* o = live(object);
    if (o == nullptr) {
        drop("destroy", "missing object");
        return;
    }
    if (o->dying) return;
    Entry entry(*this);
    record("destroy", path(object.slot));
    destroy_tree(object.slot);
    invalidate_tree(object.slot);
    ObjectRec& rec = objects_[object.slot];
    if (rec.parent != 0) std::erase(objects_[rec.parent].children, object.slot);
    rec.parent = 0;
    ++placement_epoch_;
}

void World::destroy_tree(std::uint32_t slot) {
    // Hooks run while the objects still exist, so they can read their own
    // object; find() no longer returns a dying object.
    objects_[slot].dying = true;
    const bool active = in_hierarchy(slot);
    const std::vector<std::uint32_t>& bslots = objects_[slot].behaviours;
    for (std::uint32_t s : bslots) {
        BehaviourRec& b = behaviours_[s];
        if (!b.alive) continue;
        if (active && b.live_enabled) disable_behaviour(s);
        if (behaviours_[s].created) behaviours_[s].instance->on_destroy();
    }
    const std::vector<std::uint32_t> children = objects_[slot].children;
    for (std::uint32_t c : children)
        if (objects_[c].alive && !objects_[c].dying) destroy_tree(c);
}

void World::invalidate_tree(std::uint32_t slot) {
    ObjectRec& o = objects_[slot];
    for (std::uint32_t s : o.behaviours) {
        BehaviourRec& b = behaviours_[s];
        if (!b.alive) continue;
        b.alive = false;
        set_hooks(b, false);
        ++b.generation; // delayed calls and callbacks of it are now stale
        frame_lists_stale_ = true;
        graveyard_.push_back(std::move(b.instance));
    }
    const std::vector<std::uint32_t> children = o.children;
    for (std::uint32_t c : children)
        if (objects_[c].alive) invalidate_tree(c);
    release_name(slot);
    objects_[slot].alive = false;
    ++objects_[slot].generation;
    ++upheavals_;
}

// --- behaviours ------------------------------------------------------------------

platform::Behaviour* World::resolve(BehaviourRef ref) {
    BehaviourRec* b = live(ref);
    return b != nullptr ? b->instance.get() : nullptr;
}

void World::set_enabled(BehaviourRef ref, bool enabled) {
    BehaviourRec* b = live(ref);
    if (b == nullptr || b->enabled == enabled) return;
    b->enabled = enabled;
    if (!in_hierarchy(b->object) || objects_[b->object].dying) return;
    Entry entry(*this);
    if (enabled) {
        if (!b->created) {
            b->created = true;
            b->instance->on_create();
            if (live(ref) == nullptr) return;
        }
        enable_behaviour(ref.slot);
    } else {
        disable_behaviour(ref.slot);
    }
}

bool World::enabled(BehaviourRef ref) const {
    const BehaviourRec* b = live(ref);
    return b != nullptr && b->enabled;
}

template <class Subject, class Run> void World::run_callback(Subject&& subject, std::string_view what, Run&& run) {
    Entry entry(*this);
    if (trace_.messages()) record("callback-run", subject(), what);
    entry.nest();
    run();
}

void World::deliver(BehaviourRef ref, std::string_view what, void (*call)(void*, platform::Behaviour&), void* context) {
    BehaviourRec* b = live(ref);
    if (b == nullptr) {
        drop("callback", std::string(what) + " for destroyed " + describe(ref));
        return;
    }
    platform::Behaviour& owner = *b->instance;
    run_callback([&] { return describe(ref); }, what, [&] { call(context, owner); });
}

void World::deliver_to_process(std::string_view owner, std::string_view what, void (*call)(void*), void* context) {
    run_callback([&] { return "(process)/" + std::string(owner); }, what, [&] { call(context); });
}

// --- messages and delayed calls ---------------------------------------------------

// Out of line, so that the send every layer call makes keeps a small frame.
void World::drop_message(ObjectHandle target, Symbol name) {
    drop("message", std::string(name.text()) + (target.empty() ? " to an empty handle" : " to a destroyed object"));
}

void World::trace_message(ObjectHandle target, Symbol name, std::string_view arg) {
    record("message", path(target.slot),
           arg.empty() ? std::string(name.text()) : std::string(name.text()) + " " + std::string(arg));
}

void World::send(ObjectHandle target, Symbol name, std::string_view arg) {
    ObjectRec* o = live(target);
    if (o == nullptr) [[unlikely]] {
        drop_message(target, name);
        return;
    }
    if (trace_.messages()) [[unlikely]]
        trace_message(target, name, arg);
    Entry entry(*this);
    entry.nest();
    // The records stay where they are while the slots grow, and an object's
    // behaviours are fixed when it is made, so a route holds until it is
    // redrawn for a third name. While nothing dies, the process goes on and
    // no route is redrawn, the walk checks nothing else between two methods.
    ObjectRec& rec = *o;
    const ObjectRec::Route* route = &rec.routes[0];
    if (route->name != name.id()) [[unlikely]] {
        route = &rec.routes[1];
        if (route->name != name.id()) route = &draw_route(rec, name);
    }
    if (route->size == 0) return;
    const ObjectRec::Stop* stop = route->first;
    const ObjectRec::Stop* const last = stop + (route->size - 1);
    if (stop != last) {
        const std::uint32_t calm = upheavals_;
        for (; stop != last; ++stop) {
            const std::uint32_t next = stop->index + 1;
            stop->fn(*stop->instance, arg);
            if (upheavals_ != calm) [[unlikely]] {
                send_rest(rec, target, name, arg, next);
                return;
            }
        }
    }
    // After the last method nothing is left to check: most names have one.
    last->fn(*last->instance, arg);
}

const World::ObjectRec::Route& World::draw_route(ObjectRec& rec, Symbol name) {
    // A send running further out may be walking this route: it sees the
    // count move and goes on by the behaviours instead.
    ++upheavals_;
    const unsigned r = rec.older;
    rec.older ^= 1;
    ObjectRec::Stop* const first = rec.stops.data() + r * rec.behaviours.size();
    std::uint32_t size = 0;
    for (std::uint32_t i = 0; i < rec.behaviours.size(); ++i) {
        const BehaviourRec& b = behaviours_[rec.behaviours[i]];
        if (const platform::MethodFn fn = b.info->method(name)) first[size++] = {fn, b.instance.get(), i};
    }
    rec.routes[r] = {name.id(), size, first};
    return rec.routes[r];
}

void World::send_rest(const ObjectRec& rec, ObjectHandle target, Symbol name, std::string_view arg,
                      std::uint32_t from) {
    // Behaviours die only with their object, and only its liveness and the
    // process can change under a method, so those alone are checked again
    // each time: its generation moves on when it dies.
    for (std::uint32_t i = from; i < rec.behaviours.size(); ++i) {
        if (rec.generation != target.generation || ended_) return;
        const BehaviourRec& b = behaviours_[rec.behaviours[i]];
        if (const platform::MethodFn fn = b.info->method(name)) fn(*b.instance, arg);
    }
}

void World::invoke(BehaviourRef self, Symbol name, float seconds) {
    if (live(self) == nullptr) {
        drop("call", std::string(name.text()) + " scheduled by a destroyed behaviour");
        return;
    }
    const std::int64_t due = now_us_ + to_us(static_cast<double>(seconds));
    if (trace_.messages())
        record("call", describe(self),
               std::string("schedule ") + std::string(name.text()) + " at " + format_seconds(due));
    queue_.push(due, Due{self, name});
}

// --- device and state machines ---------------------------------------------------------

void World::set_orientation(platform::Orientation orientation) {
    static constexpr const char* kNames[] = {"portrait", "portrait-upside-down", "landscape-left", "landscape-right",
                                             "auto-rotation"};
    record("orientation", kNames[static_cast<int>(orientation)]);
}

void World::set_sleep_timeout(int timeout) {
    record("sleep", timeout == platform::kNeverSleep ? "never" : std::to_string(timeout));
}

void World::open_url(std::string_view url) { record("url", url); }

void World::send_event(ObjectHandle target, std::string_view event) {
    ObjectRec* o = live(target);
    if (o == nullptr) {
        drop("event", std::string(event) + (target.empty() ? " to an empty handle" : " to a destroyed object"));
        return;
    }
    if (!o->state_machine) {
        drop("event", std::string(event) + " to " + std::string(o->name.text()) + ", which has no state machine");
        return;
    }
    o->machine.push_back({"event", std::string(event), 0});
    record("event", path(target.slot), event);
}

void World::set_int(ObjectHandle target, std::string_view variable, int value) {
    ObjectRec* o = live(target);
    if (o == nullptr || !o->state_machine) {
        drop("var",
             std::string(variable) + " on " +
                 (o != nullptr ? std::string(o->name.text()) + ", which has no state machine" : "a missing object"));
        return;
    }
    o->machine.push_back({"var", std::string(variable), value});
    record("var", path(target.slot), std::string(variable) + "=" + std::to_string(value));
}

} // namespace adrelay::sim
