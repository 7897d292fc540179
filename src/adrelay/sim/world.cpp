/*
 * Runs a simulated game: it builds objects and behaviours from scene and template specs, drives
 * their hooks, messages and delayed calls on a simulated clock, and records what happens.
 * advance() hands the world to the frame sequence; run_due, run_input, run_posted and run_frame
 * are the steps in which game code then runs. A hook may destroy, move or hide what its caller is
 * working on, so the tree walks check again after each hook and go through snapshots of the
 * children. Making an object goes build, apply_fields, record, activate_tree; removing one goes
 * destroy_tree with its hooks, then invalidate_tree without any, then detach.
 */
#include "adrelay/sim/world.h"

#include "adrelay/sim/fakes.h"

#include <algorithm>
#include <cassert>

namespace adrelay::sim {

using platform::BehaviourRef;
using platform::ObjectHandle;
using platform::Symbol;

// A world made this way gets a GameSpec of its own, while the constructor below shares the one it
// is handed with whoever else holds it. Both run the same set-up.
World::World(const platform::ClassRegistry& classes, GameSpec game, WorldOptions options,
             platform::Configuration configuration)
    : World(classes, std::make_shared<GameSpec>(std::move(game)), options,
            std::make_shared<const platform::Configuration>(std::move(configuration))) {}

// The recorder keeps references to the graph and to the clock it is given, not copies: it reads
// the time anew for each record and must not be used after either is gone.
World::World(const platform::ClassRegistry& classes, std::shared_ptr<GameSpec> game, WorldOptions options,
             std::shared_ptr<const platform::Configuration> configuration)
    : classes_(classes), game_(std::move(game)), options_(options), configuration_(std::move(configuration)),
      frames_(options.frame_rate, options.step_every_frame), recorder_(graph_, frames_.clock()),
      routes_(graph_, recorder_, frames_), random_(options.seed) {
    if (options_.frame_rate <= 0) options_.frame_rate = 60;
    process_ = std::make_unique<platform::Process>(*this);
    fakes_ = std::make_unique<FakeSdks>(*this);
    // The observer's first word becomes the record's kind, with an empty subject. It captures
    // this, so the settings may report changes only while the world exists at the same address.
    settings_.set_observer([this](std::string_view what, std::string_view details) { record(what, "", details); });
}

World::~World() {
    // Behaviours go before the process context they may read from.
    graveyard_.clear();
    // Instances are deleted here without on_disable or on_destroy. A behaviour destroyed earlier
    // gave its instance to the graveyard, so its slot holds null and reset() does nothing.
    for (std::uint32_t s = 0; s < graph_.behaviour_slots(); ++s)
        graph_.behaviour(s).instance.reset();
    process_.reset();
    // Before the fakes and the trace, which what they hold may reach.
    frames_.drop_pending();
}

platform::Sdks& World::sdks() { return *fakes_; }

std::vector<ObjectHandle> World::objects() const { return graph_.objects(); }

// Disabled behaviours and those whose on_create has not run are included; only destroyed ones are
// left out. A handle that is no longer live gives an empty list.
std::vector<platform::Behaviour*> World::behaviours_of(ObjectHandle object) {
    std::vector<platform::Behaviour*> out;
    if (ObjectRec* o = graph_.live(object))
        for (std::uint32_t b : o->behaviours)
            if (graph_.behaviour(b).alive) out.push_back(graph_.behaviour(b).instance.get());
    return out;
}

// Null means a missing object or one without a state machine. An empty list means there is a
// machine that has been sent nothing yet.
const std::vector<MachineInput>* World::machine(ObjectHandle object) const {
    const ObjectRec* o = graph_.live(object);
    return o != nullptr && o->state_machine ? &o->machine : nullptr;
}

// --- the frame -------------------------------------------------------------------

void World::boot() {
    // The first scene is loaded at once instead of through load_scene(), so it has a "loaded"
    // record but no "load requested" one.
    if (game_->first_scene.empty()) return;
    pending_scene_ = game_->first_scene;
    do_scene_load();
}

void World::at(std::int64_t t_us, WorldAction action) { frames_.schedule_action(t_us, std::move(action), false); }

void World::input_at(std::int64_t t_us, WorldAction action) { frames_.schedule_action(t_us, std::move(action), true); }

void World::advance(std::int64_t t_us, bool frame_at_end) { frames_.advance(*this, t_us, frame_at_end); }

void World::post_to_main_loop(std::function<void()> answer) { frames_.post(std::move(answer)); }

bool World::run_posted() {
    // The batch is taken out as a whole first, so an answer that posts another one does not
    // lengthen this loop; the new one waits for the next call. If an answer ends the process, the
    // rest of the batch is discarded uncalled, and the result is still true.
    const std::vector<std::function<void()>> batch = frames_.take_posted();
    Entry entry(*this);
    for (const std::function<void()>& answer : batch) {
        if (ended()) break;
        answer();
    }
    return !batch.empty();
}

bool World::run_input(std::int64_t next_us) {
    Seam* seam = frames_.seam();
    const std::int64_t was = frames_.now_us();
    // The clock moves before the input runs, so that its records carry the input's time, and never
    // backwards: at 5000 us, an input due at 3000 runs at 5000 and one due at 8000 runs at 8000.
    // If the seam runs nothing, the old time is put back below.
    frames_.set_now(std::max(was, seam->next_input_us()));
    Entry entry(*this);
    if (seam->run_input(next_us)) return true;
    frames_.set_now(was);
    return false;
}

void World::run_due(Due& item) {
    Entry entry(*this);
    if (item.action != FrameSequence::kNoAction) {
        // Taken out first: what it runs may schedule actions of its own.
        const WorldAction action = frames_.take_action(item.action);
        action();
        return;
    }
    BehaviourRec* b = graph_.live(item.owner);
    if (b == nullptr) {
        // Its behaviour went before it fell due: the stale generation cancels it.
        drop("call", std::string(item.name.text()) + " of destroyed " + recorder_.describe(item.owner));
        return;
    }
    if (recorder_.messages())
        record("call", recorder_.describe(item.owner), std::string("run ") + std::string(item.name.text()));
    // The class table the behaviour was made from, as a named message reads it.
    const platform::MethodFn fn = b->info->method(item.name);
    // The name is looked up only when the call falls due, so a misspelt method shows up here and
    // not in invoke(). With messages on, the "run" record above has been written by then too.
    if (fn == nullptr) {
        log(std::string("delayed call \"") + std::string(item.name.text()) + "\": no such method on " +
            recorder_.describe(item.owner));
        return;
    }
    entry.nest();
    fn(*b->instance, {});
}

void World::run_frame() {
    Entry entry(*this);
    // Loading comes first, so that behaviours queued by the new scene's activation are there for
    // run_starts() in this same frame. A scene asked for by this frame's starts or hooks waits for
    // the next run_frame().
    if (scene_pending_) do_scene_load();
    frames_.run_starts(graph_);
    // Keeps polling_ on from here to the end of the function, the GUI passes and compact()
    // included. The destructor turns it off on every way out, an exception unwinding through the
    // frame among them.
    struct Polling {
        explicit Polling(bool& on) : on(on) { on = true; }
        ~Polling() { on = false; }
        bool& on;
    } polling(polling_);
    frames_.run_hooks();
    if (!frames_.gui_list().empty()) run_gui_passes();
    frames_.compact(graph_);
}

void World::run_gui_passes() {
    const std::vector<std::uint32_t>& gui_list = frames_.gui_list();
    // The length is read once, so panels added to the list while others draw wait for the next
    // frame. Slots are read by index because the list may grow under the loop; it must not get
    // shorter before the loop ends.
    const std::size_t n = gui_list.size();
    bool drew = false;
    for (std::size_t i = 0; i < n && !ended(); ++i) {
        const std::uint32_t slot = gui_list[i];
        BehaviourRec& b = graph_.behaviour(slot);
        if (!b.hooks_on) continue;
        drew = true;
        gui_.begin(recorder_.describe(graph_.ref_of(slot)), now_us(), options_.screen);
        b.instance->on_gui();
        GuiPass pass = gui_.end();
        auto it = gui_passes_.find(slot);
        // A panel that draws what it drew at its last record writes nothing, and neither the
        // stored pass nor latest_gui_slot_ changes. A still screen therefore costs no records
        // however many frames it lasts.
        if (it != gui_passes_.end() && it->second.same_drawing(pass)) continue;
        // After the first pass of a layout, only the rows that changed.
        const bool same_layout = it != gui_passes_.end() && it->second.rows.size() == pass.rows.size() &&
                                 it->second.matrix == pass.matrix && it->second.screen.width == pass.screen.width &&
                                 it->second.screen.height == pass.screen.height;
        record("gui", pass.owner, describe_pass(pass));
        const std::vector<std::string> rows = describe_rows(pass);
        // The texts from describe_rows() are matched to pass.rows by index, so there must be one
        // per row. With three rows in an unchanged layout and only the second one different, one
        // "gui" and one "gui-row" record are written; had the matrix changed, all three rows would
        // be. same_layout is tested first because it may be false for want of an earlier pass, and
        // then there is nothing to compare with.
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (!same_layout || !(it->second.rows[r] == pass.rows[r])) record("gui-row", pass.owner, rows[r]);
        latest_gui_slot_ = slot;
        // Stored last: the records above read both the new pass, which is moved from here, and the
        // earlier one, which is overwritten.
        gui_passes_.insert_or_assign(slot, std::move(pass));
    }
    // Runs after every panel has had its turn, so what is still held is a press that no button
    // claimed. Taking it out also keeps it from reaching a button that appears in a later frame.
    if (const auto press = gui_.take_press()) {
        if (drew)
            log("press " + *press + ": no button of that text on screen");
        else
            log("press " + *press + ": no test panel on screen");
    }
}

void World::press(std::string_view text) {
    // Whether there is a panel is decided now, by the behaviours enabled at this moment, but the
    // press is only handed to gui_ and waits for the next passes. If no button claims it there,
    // run_gui_passes() logs that.
    const std::vector<std::uint32_t>& gui_list = frames_.gui_list();
    const bool panel = std::any_of(gui_list.begin(), gui_list.end(), [this](std::uint32_t s) {
        return graph_.behaviour(s).alive && graph_.behaviour(s).live_enabled;
    });
    if (!panel) {
        log("press " + std::string(text) + ": no test panel on screen");
        return;
    }
    gui_.press(std::string(text));
}

const GuiPass* World::last_gui_pass(std::string_view owner) const {
    // With no name given, this is the panel whose drawing changed last, which need not be the one
    // drawn last: unchanged passes do not move latest_gui_slot_.
    if (owner.empty()) {
        const auto it = gui_passes_.find(latest_gui_slot_);
        return it == gui_passes_.end() ? nullptr : &it->second;
    }
    // Of several behaviours by that name (a panel in each of two scenes), the latest made.
    for (auto it = gui_passes_.rbegin(); it != gui_passes_.rend(); ++it)
        if (it->second.owner == owner) return &it->second;
    return nullptr;
}

template <class F> void World::for_each_live_behaviour(F&& f) {
    // The count is taken before the first call, so behaviours made by the hooks are not visited,
    // while ones destroyed by an earlier hook are skipped when their slot comes up. Disabled
    // behaviours are visited as well, as long as their on_create has run. The loop stops as soon
    // as a hook ends the process.
    const std::uint32_t n = graph_.behaviour_slots();
    for (std::uint32_t s = 1; s < n && !ended(); ++s) {
        BehaviourRec& b = graph_.behaviour(s);
        if (b.alive && b.created) f(*b.instance);
    }
}

void World::quit() {
    if (ended()) return;
    Entry entry(*this);
    record("quit", "", "notification");
    for_each_live_behaviour([](platform::Behaviour& b) { b.on_quit(); });
    // An on_quit hook may itself end the process, through end_process() for example. Asking again
    // keeps the trace to a single "end" record.
    if (!ended()) {
        record("end", "", "process ended after quit");
        end();
    }
}

void World::kill() {
    // Unlike quit(), this tells no behaviour: neither on_quit nor any other hook runs.
    if (ended()) return;
    record("end", "", "process killed");
    end();
}

void World::pause(bool paused) {
    if (ended()) return;
    Entry entry(*this);
    record(paused ? "pause" : "resume", "", "");
    for_each_live_behaviour([paused](platform::Behaviour& b) { b.on_pause(paused); });
}

void World::end_process() {
    // Game code that calls this still runs on to its own return. The loops over answers, panels
    // and behaviours test ended() and call nothing further.
    if (ended()) return;
    record("end", "", "process ended by the app");
    end();
}

// --- scene changes ---------------------------------------------------------------

void World::load_scene(std::string_view name) {
    // Only notes the request: the caller's objects stay until the next run_frame(). A second
    // request before then replaces the first, so asking for "a" and then "b" gives two "load
    // requested" records and one load, of "b".
    record("scene", name, "load requested");
    pending_scene_ = std::string(name);
    scene_pending_ = true;
}

void World::do_scene_load() {
    // Cleared before any hook can run, so that a scene requested by a hook during this load stays
    // pending for the next frame instead of being wiped.
    scene_pending_ = false;
    const SceneSpec* scene = game_->scene(pending_scene_);
    // An unknown name is caught before anything is destroyed, so the current scene carries on
    // untouched.
    if (scene == nullptr) {
        log("load scene \"" + pending_scene_ + "\": no such scene");
        return;
    }
    Entry entry(*this);
    // Kept-alive objects survive even when their parent does not.
    graph_.walk_objects([this](std::uint32_t s, const ObjectRec& o) {
        // Must come before the roots are destroyed, since destroying a root takes its whole tree
        // along. A kept "Music" under an ordinary "Level" is first moved to the root, and then
        // "Level" goes without it.
        if (o.alive && !o.dying && o.keep_alive && o.parent != 0) set_parent(graph_.handle_of(s), {});
    });
    graph_.walk_objects([this](std::uint32_t s, const ObjectRec& o) {
        // Only roots are looked at. Objects below them go with their root, and those below a kept
        // root stay with it, even if not marked to be kept themselves.
        if (o.alive && !o.dying && o.parent == 0 && !o.keep_alive) destroy(graph_.handle_of(s));
    });
    // Changed only now, so while the hooks of the old objects ran, scene_name_ still held the old
    // scene.
    scene_name_ = scene->name;
    record("scene", scene_name_, "loaded");
    for (const ObjectSpec& spec : scene->objects)
        instantiate(spec);
}

// Makes the whole tree, objects and bound behaviours, before any field is set or hook is run. That
// lets apply_fields() find a target anywhere in the tree, even one that comes later in the spec.
std::uint32_t World::build(const ObjectSpec& spec, std::uint32_t parent) {
    const std::uint32_t slot = graph_.add_object(spec, parent);
    for (const BehaviourSpec& bs : spec.behaviours) {
        // The class found when the spec was resolved is used only while the registry's version is
        // the same; otherwise the name is looked up again.
        const platform::ClassInfo* info =
            bs.resolved_for == classes_.version() ? bs.info : classes_.find(bs.class_name);
        // The object is still made without this behaviour, so an object may have fewer behaviours
        // than its spec lists. apply_fields() allows for such gaps when it pairs the two.
        if (info == nullptr) {
            log("object \"" + spec.name + "\": unknown behaviour class \"" + bs.class_name + "\"");
            continue;
        }
        const std::uint32_t bslot = graph_.add_behaviour(slot, *info, bs.enabled);
        BehaviourRec& b = graph_.behaviour(bslot);
        platform::BehaviourBinding::bind(*b.instance, *this, graph_.handle_of(slot), graph_.ref_of(bslot));
        frames_.join(b, bslot);
    }
    for (const ObjectSpec& child : spec.children)
        build(child, slot);
    return slot;
}

void World::apply_fields(const ObjectSpec& spec, std::uint32_t slot, std::uint32_t root) {
    const BehaviourRun bslots = graph_.object(slot).behaviours;
    std::size_t bi = 0;
    for (const BehaviourSpec& bs : spec.behaviours) {
        // build made a behaviour for each spec of a known class, in order:
        // the next one is this spec's, unless its class was unknown.
        if (bi == bslots.size()) continue;
        // A spec given fields after it was resolved is looked up afresh.
        const bool resolved = bs.resolved_for == classes_.version() && bs.entries.size() == bs.fields.size();
        assert(!resolved || bs.targets.size() == bs.fields.size());
        // Pairs specs with behaviours across the gaps. For specs A, X, B with X unknown, there are
        // two behaviours: A takes the first, X is compared with B's class and passed over without
        // moving bi, and B takes the second. A resolved spec of an unknown class holds a null
        // info, which equals no behaviour's class.
        if (const platform::ClassInfo* made = graph_.behaviour(bslots[bi]).info;
            resolved ? made != bs.info : made->name() != bs.class_name)
            continue;
        BehaviourRec& b = graph_.behaviour(bslots[bi++]);
        const platform::ClassInfo& info = *b.info;
        for (std::size_t k = 0; k < bs.fields.size(); ++k) {
            const auto& [field_name, value] = bs.fields[k];
            const platform::FieldEntry* f = resolved ? bs.entries[k] : info.field(field_name);
            if (f == nullptr) {
                log("object \"" + spec.name + "\": class " + std::string(info.name()) + " has no field \"" +
                    field_name + "\"");
                continue;
            }
            platform::FieldValue v;
            if (const auto* o = std::get_if<ObjectRef>(&value)) {
                // The tree being built is searched first and the rest of the world only after it,
                // so each copy of a template is wired to its own parts and not to those of an
                // earlier copy.
                const std::uint32_t target =
                    resolved ? graph_.find_below(root, bs.targets[k].path) : graph_.find_below(root, o->path);
                // Scene data is wired up in the authoring tool, where hidden
                // objects can be named as well as shown ones.
                v = target != 0 ? graph_.handle_of(target) : lookup(o->path);
            } else if (const auto* t = std::get_if<TemplateRef>(&value)) {
                // Templates are told apart by name (add_template), so the one
                // of that name where it was looked up is still the one.
                const std::uint32_t id = resolved ? bs.targets[k].template_id : 0;
                const auto& templates = game_->templates;
                // Template ids count from 1: id 3 is templates[2], and 0 means there is none,
                // which falls through to the lookup by name.
                v = id != 0 && id <= templates.size() && templates[id - 1].name == t->name
                        ? platform::TemplateHandle{id}
                        : template_handle(t->name);
            } else if (const auto* i = std::get_if<std::int32_t>(&value)) {
                v = *i;
            } else if (const auto* fl = std::get_if<float>(&value)) {
                v = *fl;
            } else if (const auto* bo = std::get_if<bool>(&value)) {
                v = *bo;
            } else if (f->kind == platform::FieldKind::Choice) {
                // A choice is written in the spec as a word but set as its place in the class's
                // list: with choices "low", "mid", "high", the word "high" is set as 2. An unknown
                // word is logged and the field keeps the value it had.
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
    // Built just now, and no layer code has run since: the children are the
    // spec's, in its order.
    std::uint32_t child = graph_.object(slot).first_child;
    for (const ObjectSpec& child_spec : spec.children) {
        // The slot moves on below even when this child has nothing to set, or later children would
        // get the wrong specs. root is passed down unchanged, so references in a child are also
        // searched from the top of the tree.
        if (!child_spec.behaviours.empty() || !child_spec.children.empty()) apply_fields(child_spec, child, root);
        child = graph_.object(child).next_sibling;
    }
}

ObjectHandle World::instantiate(const ObjectSpec& spec) {
    Entry entry(*this);
    // The tree is complete and its fields are set before activate_tree() runs the first on_create,
    // so hooks can read both. The "create" record comes before them too, ahead of whatever they
    // record.
    const std::uint32_t root = build(spec, 0);
    apply_fields(spec, root, root);
    record("create", spec.name, spec.active ? "" : "inactive");
    const ObjectHandle h = graph_.handle_of(root);
    // An inactive root runs no hooks now; its behaviours get on_create when set_active() first
    // shows it. The hooks run here may destroy the new object, so the handle returned can already
    // be stale.
    if (graph_.object(root).active_self) activate_tree(root);
    return h;
}

ObjectHandle World::spawn(const ObjectSpec& spec) { return instantiate(spec); }

// An unknown name gives an empty template handle, which create() turns into a "drop" record and an
// empty object handle.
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
    // A reference: making objects never changes the game's templates.
    const ObjectSpec& spec = game_->templates[tmpl.id - 1];
    return instantiate(spec);
}

// Expects the object to be shown already, with its flag and its parent's state settled by the
// caller. Each behaviour gets on_create once in its life and then, if enabled, on_enable, before
// the next one has its turn; children follow after all of the object's own behaviours.
void World::activate_tree(std::uint32_t slot) {
    const ObjectHandle h = graph_.handle_of(slot);
    const BehaviourRun bslots = graph_.object(slot).behaviours;
    // The hooks may destroy, deactivate or move anything; while the tree is
    // as it was, so is what was looked up on the way in.
    const std::uint64_t calm = graph_.tree_epoch();
    const bool live_in = graph_.live(h) != nullptr;
    // Left false for an object without behaviours, to spare the walk up its parents. That does no
    // harm, because shown() is asked only inside the loop over behaviours.
    const bool shown_in = !bslots.empty() && live_in && graph_.in_hierarchy(slot);
    const auto live = [&] { return graph_.tree_epoch() == calm ? live_in : graph_.live(h) != nullptr; };
    const auto shown = [&] {
        return graph_.tree_epoch() == calm ? shown_in : graph_.live(h) != nullptr && graph_.in_hierarchy(slot);
    };
    for (std::uint32_t s : bslots) {
        if (!live()) return;
        BehaviourRec& b = graph_.behaviour(s);
        if (!b.alive) continue;
        if (!b.created) {
            // Set before the hook, so that an on_create that hides and shows its own object does
            // not come round to a second on_create. The reference b is used again after the hook,
            // so behaviour records must stay in place when a hook adds more.
            b.created = true;
            b.instance->on_create();
            // The hook may have destroyed or deactivated its own object.
            if (!shown()) return;
        }
        // A disabled behaviour has had its on_create by now but gets no on_enable until
        // set_enabled() turns it on.
        if (b.alive && b.enabled) enable_behaviour(s);
        if (!shown()) return;
    }
    const ChildSnapshot children(graph_, slot);
    for (std::uint32_t c : children) {
        const ObjectRec& child = graph_.object(c);
        if (live() && child.alive && child.active_self && !child.bare()) activate_tree(c);
    }
}

void World::deactivate_tree(std::uint32_t slot) {
    const ObjectHandle h = graph_.handle_of(slot);
    const BehaviourRun bslots = graph_.object(slot).behaviours;
    for (std::uint32_t s : bslots)
        if (graph_.live(h) && graph_.behaviour(s).alive && graph_.behaviour(s).live_enabled) disable_behaviour(s);
    const ChildSnapshot children(graph_, slot);
    // A child switched off by itself was hidden already, so its subtree has nothing left to
    // disable. The object is looked up again for each child, because an on_disable hook may have
    // destroyed it.
    for (std::uint32_t c : children)
        if (graph_.live(h) && graph_.object(c).alive && graph_.object(c).active_self) deactivate_tree(c);
}

void World::enable_behaviour(std::uint32_t s) {
    BehaviourRec& b = graph_.behaviour(s);
    if (b.live_enabled) return;
    // live_enabled means that on_enable has been called with no on_disable since, while enabled is
    // only the behaviour's own switch. All the bookkeeping is done before the hook, since
    // on_enable may disable or destroy the behaviour, and anything written afterwards would undo
    // that. Frame hooks go on at once only for a behaviour that has already started.
    b.live_enabled = true;
    frames_.set_hooks(b, b.alive && b.started);
    frames_.queue_start(b, s);
    b.instance->on_enable();
}

void World::disable_behaviour(std::uint32_t s) {
    BehaviourRec& b = graph_.behaviour(s);
    if (!b.live_enabled) return;
    b.live_enabled = false;
    frames_.set_hooks(b, false);
    b.instance->on_disable();
}

void World::destroy(ObjectHandle object) {
    ObjectRec* o = effect_target(object, "destroy");
    // An object stays live while its destroy hooks run, so an on_destroy that destroys its own
    // object again arrives here and is turned away by dying.
    if (o == nullptr || o->dying) return;
    Entry entry(*this);
    record("destroy", graph_.path(object.slot));
    // The hooks of the whole tree run first, while all its handles still resolve. Then the tree is
    // made stale without calling any game code, and only its top is unlinked from the parent.
    destroy_tree(object.slot);
    invalidate_tree(object.slot);
    graph_.detach(object.slot);
}

void World::destroy_tree(std::uint32_t slot) {
    // Hooks run while the objects still exist, so they can read their own
    // object; find() no longer returns a dying object.
    graph_.object(slot).dying = true;
    const BehaviourRun bslots = graph_.object(slot).behaviours;
    // Worked out once, before the hooks can change it. It limits on_disable to objects that were
    // really shown.
    const bool active = !bslots.empty() && graph_.in_hierarchy(slot);
    for (std::uint32_t s : bslots) {
        BehaviourRec& b = graph_.behaviour(s);
        if (!b.alive) continue;
        if (active && b.live_enabled) disable_behaviour(s);
        // on_destroy is paired with on_create: a behaviour whose object was never shown gets
        // neither.
        if (b.created) b.instance->on_destroy();
    }
    const ChildSnapshot children(graph_, slot);
    for (std::uint32_t c : children)
        if (graph_.object(c).alive && !graph_.object(c).dying) destroy_tree(c);
}

void World::invalidate_tree(std::uint32_t slot) {
    for (std::uint32_t s : graph_.object(slot).behaviours) {
        BehaviourRec& b = graph_.behaviour(s);
        if (!b.alive) continue;
        b.alive = false;
        frames_.set_hooks(b, false);
        ++b.generation; // delayed calls and callbacks of it are now stale
        frames_.forget();
        // The instance is set aside and not deleted, because destroy() may have been called from
        // one of this behaviour's own methods, which is then still running.
        graveyard_.push_back(std::move(b.instance));
    }
    // No layer code runs here, so the children stay as they are.
    for (std::uint32_t c = graph_.object(slot).first_child; c != 0; c = graph_.object(c).next_sibling)
        if (graph_.object(c).alive) invalidate_tree(c);
    // The walk above reads next_sibling of children that are already retired, so retire() has to
    // leave that link as it is.
    graph_.retire(slot);
    routes_.upheave();
}

// --- the scene graph, as the game sees it ---------------------------------------------

ObjectRec* World::effect_target(ObjectHandle object, std::string_view effect) {
    // A dying object still counts as live here and is returned, so a caller that must not touch
    // one tests dying itself, as destroy() does.
    ObjectRec* o = graph_.live(object);
    if (o == nullptr) drop(effect, "missing object");
    return o;
}

bool World::alive(ObjectHandle object) const {
    // Turns false as soon as destruction begins, although the handle goes on resolving for the
    // hooks until invalidate_tree() has run.
    const ObjectRec* o = graph_.live(object);
    return o != nullptr && !o->dying;
}

ObjectHandle World::find_active(std::string_view name) const { return graph_.find_active(name); }

ObjectHandle World::find(std::string_view name) {
    const ObjectHandle found = graph_.find_active(name);
    if (found.empty() && recorder_.messages()) {
        std::string quoted = "\"";
        quoted += name;
        quoted += '"';
        record("find", quoted, "nothing");
    }
    return found;
}

ObjectHandle World::lookup(std::string_view target) const { return graph_.lookup(target); }

std::string_view World::name(ObjectHandle object) const {
    const ObjectRec* o = graph_.live(object);
    return o != nullptr ? o->name.text() : std::string_view{};
}

void World::set_name(ObjectHandle object, std::string_view name) {
    ObjectRec* o = graph_.live(object);
    if (o == nullptr) {
        drop("name", std::string(name));
        return;
    }
    if (o->name.text() == name) return;
    // Recorded before the rename, so that the path shows the old name and the details the new one.
    // wants() saves building the texts when nobody reads them.
    if (wants("name")) record("name", graph_.path(object.slot), std::string("-> ") + std::string(name));
    graph_.rename(object.slot, name);
}

platform::Vec3 World::world_position(ObjectHandle object) const { return graph_.world_position(object); }

platform::Quat World::world_rotation(ObjectHandle object) const { return graph_.world_rotation(object); }

void World::set_parent(ObjectHandle child, ObjectHandle parent) {
    ObjectRec* c = graph_.live(child);
    // An empty parent handle asks for a move to the root, while a stale one is an error and leaves
    // the child where it was.
    if (c == nullptr || (!parent.empty() && graph_.live(parent) == nullptr)) {
        drop("parent", c != nullptr ? c->name.text() : "missing object");
        return;
    }
    if (graph_.would_cycle(child.slot, parent.slot)) {
        log("set parent of \"" + std::string(c->name.text()) + "\": would make a cycle");
        return;
    }
    const bool traced = wants("parent");
    const std::string old_path = traced ? graph_.path(child.slot) : std::string();
    // Moving an object leaves its own active flag alone but can change whether it is shown. The
    // state is compared before and after the move: a shown object put under a hidden parent is
    // deactivated, and one moved between two shown parents runs no hooks.
    const bool was_active = graph_.in_hierarchy(child.slot);
    graph_.reparent(child, parent.slot);
    if (traced) record("parent", old_path, parent.empty() ? "(root)" : graph_.path(parent.slot));
    const bool now_active = graph_.in_hierarchy(child.slot);
    Entry entry(*this);
    if (was_active && !now_active) deactivate_tree(child.slot);
    if (!was_active && now_active) activate_tree(child.slot);
}

ObjectHandle World::parent(ObjectHandle object) const {
    const ObjectRec* o = graph_.live(object);
    return o != nullptr && o->parent != 0 ? graph_.handle_of(o->parent) : ObjectHandle{};
}

void World::set_active(ObjectHandle object, bool active) {
    ObjectRec* o = graph_.live(object);
    if (o == nullptr || o->dying) {
        drop(active ? "activate" : "deactivate", "missing object");
        return;
    }
    if (o->active_self == active) {
        // Shown, because a switch that changes nothing has often reached the
        // wrong object.
        if (recorder_.messages()) record(active ? "activate" : "deactivate", graph_.path(object.slot), "unchanged");
        return;
    }
    // Under a hidden parent only the flag changes and no hook runs. When the parent is shown
    // later, activate_tree() goes by the child's flag, so a child switched on meanwhile gets its
    // hooks then.
    const bool parent_active = o->parent == 0 || graph_.in_hierarchy(o->parent);
    graph_.set_active_self(object.slot, active);
    if (const std::string_view kind = active ? "activate" : "deactivate"; wants(kind))
        record(kind, graph_.path(object.slot));
    if (!parent_active) return;
    Entry entry(*this);
    if (active)
        activate_tree(object.slot);
    else
        deactivate_tree(object.slot);
}

bool World::active_self(ObjectHandle object) const {
    const ObjectRec* o = graph_.live(object);
    return o != nullptr && o->active_self;
}

bool World::active_in_hierarchy(ObjectHandle object) const {
    return graph_.live(object) != nullptr && graph_.in_hierarchy(object.slot);
}

void World::keep_alive(ObjectHandle object) {
    ObjectRec* o = effect_target(object, "keep");
    if (o == nullptr || o->keep_alive) return;
    // Nothing moves yet: the object stays under its parent, and goes with it if that is destroyed,
    // until do_scene_load() reads the mark and moves it to the root.
    o->keep_alive = true;
    if (wants("keep")) record("keep", graph_.path(object.slot));
}

// --- behaviours ------------------------------------------------------------------

platform::Behaviour* World::resolve(BehaviourRef ref) {
    BehaviourRec* b = graph_.live(ref);
    return b != nullptr ? b->instance.get() : nullptr;
}

void World::set_enabled(BehaviourRef ref, bool enabled) {
    BehaviourRec* b = graph_.live(ref);
    if (b == nullptr || b->enabled == enabled) return;
    b->enabled = enabled;
    // For a hidden object the switch is only remembered, and activate_tree() reads it when the
    // object is shown. A dying object gets no more enable or disable hooks from here.
    if (!graph_.in_hierarchy(b->object) || graph_.object(b->object).dying) return;
    Entry entry(*this);
    if (enabled) {
        // Happens when an earlier behaviour's on_create enables a later one of the same object
        // that activate_tree() has not reached yet. With created set here, that walk does not run
        // on_create a second time.
        if (!b->created) {
            b->created = true;
            b->instance->on_create();
            if (graph_.live(ref) == nullptr) return;
        }
        enable_behaviour(ref.slot);
    } else {
        disable_behaviour(ref.slot);
    }
}

bool World::enabled(BehaviourRef ref) const {
    const BehaviourRec* b = graph_.live(ref);
    return b != nullptr && b->enabled;
}

// --- messages, answers and delayed calls ----------------------------------------------

template <class Subject, class Run> void World::run_callback(Subject&& subject, std::string_view what, Run&& run) {
    // The subject comes as a function so that its text is built only when messages are on.
    Entry entry(*this);
    if (recorder_.messages()) [[unlikely]]
        record_callback_run(subject(), what);
    entry.nest();
    run();
}

void World::record_callback_run(const std::string& subject, std::string_view what) {
    record("callback-run", subject, what);
}

void World::deliver(BehaviourRef ref, std::string_view what, void (*call)(void*, platform::Behaviour&), void* context) {
    platform::Behaviour* owner = routes_.handler(ref, what);
    if (owner == nullptr) return;
    // The call is made before deliver() returns, so context may point to the caller's locals.
    run_callback([&] { return recorder_.describe(ref); }, what, [&] { call(context, *owner); });
}

void World::deliver_to_process(std::string_view owner, std::string_view what, void (*call)(void*), void* context) {
    // There is no behaviour to look up here, so nothing can cancel the call; the subject is
    // written as "(process)/" and the owner's name.
    run_callback([&] { return "(process)/" + std::string(owner); }, what, [&] { call(context); });
}

void World::send(ObjectHandle target, Symbol name, std::string_view arg) {
    ObjectRec* o = routes_.target(target, name, arg);
    if (o == nullptr) [[unlikely]]
        return;
    Entry entry(*this);
    entry.nest();
    routes_.send(*o, target, name, arg);
}

void World::invoke(BehaviourRef self, Symbol name, float seconds) {
    if (graph_.live(self) == nullptr) {
        drop("call", std::string(name.text()) + " scheduled by a destroyed behaviour");
        return;
    }
    // Counted from the current simulated time: at 2000000 us, a delay of 1.5 seconds falls due at
    // 3500000, which the record shows as 3.500. The behaviour is checked again in run_due(), since
    // it may be destroyed before then.
    const std::int64_t due = now_us() + to_us(static_cast<double>(seconds));
    if (recorder_.messages())
        record("call", recorder_.describe(self),
               std::string("schedule ") + std::string(name.text()) + " at " + format_seconds(due));
    frames_.schedule_call(due, self, name);
}

// --- device and state machines ---------------------------------------------------------

void World::set_orientation(platform::Orientation orientation) {
    // Indexed by the enum's value, so the names must stay in the order of the enumerators,
    // starting from 0.
    static constexpr const char* kNames[] = {"portrait", "portrait-upside-down", "landscape-left", "landscape-right",
                                             "auto-rotation"};
    record("orientation", kNames[static_cast<int>(orientation)]);
}

void World::set_sleep_timeout(int timeout) {
    if (wants("sleep")) record("sleep", timeout == platform::kNeverSleep ? "never" : std::to_string(timeout));
}

void World::open_url(std::string_view url) { record("url", url); }

void World::send_event(ObjectHandle target, std::string_view event) {
    ObjectRec* o = graph_.live(target);
    if (o == nullptr) {
        drop("event", std::string(event) + (target.empty() ? " to an empty handle" : " to a destroyed object"));
        return;
    }
    if (!o->state_machine) {
        drop("event", std::string(event) + " to " + std::string(o->name.text()) + ", which has no state machine");
        return;
    }
    // Nothing here acts on the event: it is added to the list that machine() hands out. Events and
    // variables share that list, which keeps the order in which they came; the 0 only fills the
    // value an event does not have.
    o->machine.push_back({"event", std::string(event), 0});
    if (wants("event")) record("event", graph_.path(target.slot), event);
}

void World::set_int(ObjectHandle target, std::string_view variable, int value) {
    ObjectRec* o = graph_.live(target);
    if (o == nullptr || !o->state_machine) {
        drop("var",
             std::string(variable) + " on " +
                 (o != nullptr ? std::string(o->name.text()) + ", which has no state machine" : "a missing object"));
        return;
    }
    // Each call adds an entry and none is replaced: setting "speed" to 1 and then to 2 leaves
    // both, and the later one is the current value.
    o->machine.push_back({"var", std::string(variable), value});
    if (wants("var")) record("var", graph_.path(target.slot), std::string(variable) + "=" + std::to_string(value));
}

} // namespace adrelay::sim
