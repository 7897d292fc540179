#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/clock.h"
#include "adrelay/platform/configuration.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/process.h"
#include "adrelay/platform/registry.h"
#include "adrelay/platform/sdk/sdks.h"
#include "adrelay/sim/game.h"
#include "adrelay/sim/gui.h"
#include "adrelay/sim/random.h"
#include "adrelay/sim/scheduler.h"
#include "adrelay/sim/seam.h"
#include "adrelay/sim/settings_store.h"
#include "adrelay/sim/slots.h"
#include "adrelay/sim/trace.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace adrelay::sim {

class FakeSdks;

struct WorldOptions {
    std::uint64_t seed = 1;
    bool authoring_tool = false;
    std::int64_t start_utc_ticks = platform::ticks_of(2026, 1, 1);
    int frame_rate = 60;
    // Off, frames in which no hook would run are skipped: the world goes
    // from one due event to the next, with the same trace as stepping.
    bool step_every_frame = false;
    platform::ScreenSize screen{1080, 1920};
    // On, each request of a network and ad kind draws its answer from a
    // generator of its own, seeded by the network, the kind and how many
    // such requests came before: two scenarios that differ in one network
    // still meet the same answers from every other. Off, the draws come
    // from one stream in the order of the requests.
    bool keyed_draws = false;
};

// What a scene state machine received.
struct MachineInput {
    std::string kind; // "event" or "var"
    std::string name;
    int value = 0;
};

// One simulated process: engine, scene graph, scheduler, settings, state
// machines, fake SDKs and the trace, all owned here and nowhere else.
class World final : public platform::Engine, private platform::StateMachines {
public:
    World(const platform::ClassRegistry& classes, GameSpec game, WorldOptions options = {},
          platform::Configuration configuration = {});
    // Game and configuration shared with other worlds (many sessions of one
    // scenario): read in place; game() copies the game before changing it.
    World(const platform::ClassRegistry& classes, std::shared_ptr<GameSpec> game, WorldOptions options,
          std::shared_ptr<const platform::Configuration> configuration);
    ~World() override;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- running -----------------------------------------------------------
    // Loads the game's first scene at the current time.
    void boot();
    // Runs due calls, timed actions and frames up to and including `t_us`.
    void run_until(std::int64_t t_us) { advance(t_us, true); }
    // The same, but a frame at `t_us` is left to come: what is given at that
    // instant next comes before it, as a script's step does. Giving inputs
    // after run_until instead puts them after a frame at their instant, and
    // a recording cannot say so when that frame ran no hook (it is no step).
    void run_before_frame_at(std::int64_t t_us) { advance(t_us, false); }
    void run_for(double seconds) { run_until(now_us_ + to_us(seconds)); }
    [[nodiscard]] std::int64_t now_us() const { return now_us_; }
    [[nodiscard]] bool ended() const { return ended_; }
    [[nodiscard]] std::uint64_t seed() const { return options_.seed; }
    [[nodiscard]] bool keyed_draws() const { return options_.keyed_draws; }
    // Frames reached so far, run or skipped.
    [[nodiscard]] std::uint64_t frames() const { return frame_index_; }
    // Steps of the main loop begun so far: frames that ran a hook, and
    // delayed calls. What a recording places same-instant inputs by.
    [[nodiscard]] std::uint64_t steps() const { return steps_; }
    // What crosses the layer's boundary goes through `seam` too (a
    // recording, a replay); null, the world runs alone. Set before boot.
    void set_seam(Seam* seam) { seam_ = seam; }
    [[nodiscard]] Seam* seam() const { return seam_; }
    static std::int64_t to_us(double seconds);

    // --- the outside world ------------------------------------------------------
    // A timed action of the world itself (scenario script, SDK answers).
    void at(std::int64_t t_us, std::function<void()> action);
    void after(double seconds, std::function<void()> action) { at(now_us_ + to_us(seconds), std::move(action)); }
    // A timed action that brings something from outside the process (a
    // script step, a network's answer, the viewer, a fault): it is no step
    // of the main loop, as a replay gives it back between the same steps
    // without running it.
    void input_at(std::int64_t t_us, std::function<void()> action);
    void input_after(double seconds, std::function<void()> action) {
        input_at(now_us_ + to_us(seconds), std::move(action));
    }
    // The system asks the app to quit: quit notifications, then the process ends.
    void quit();
    // The process is killed: it ends with no notification at all.
    void kill();
    void pause(bool paused);
    // A person presses the button of that text on a test panel: the first
    // one drawn in the next GUI passes answers true.
    void press(std::string_view text);
    // The latest GUI pass that drew something new, of `owner` ("object/Class")
    // or, left empty, of any behaviour; null when there was none.
    [[nodiscard]] const GuiPass* last_gui_pass(std::string_view owner = {}) const;
    // Whether the every-frame hooks or the GUI passes of a frame are running:
    // what they ask, they ask every frame.
    [[nodiscard]] bool polling() const { return polling_; }
    // Makes an object from inline data or a named template, in the active scene.
    platform::ObjectHandle spawn(const ObjectSpec& spec);
    platform::ObjectHandle spawn(std::string_view template_name);
    [[nodiscard]] platform::TemplateHandle template_handle(std::string_view name) const;
    // What a script action or scene data means by an object, shown or
    // hidden (unlike find(), the game's own lookup, which sees only active
    // objects): a path as the trace prints it ("start2/more game#2/close"),
    // from a root down through children, or a plain name anywhere. A name may
    // carry the "#n" the trace adds to tell objects apart. Where several
    // objects answer, the earliest made.
    [[nodiscard]] platform::ObjectHandle lookup(std::string_view target) const;
    // What find() gives, without its trace record: the fake SDKs' own
    // look-ups of the objects they send to.
    [[nodiscard]] platform::ObjectHandle find_active(std::string_view name) const;

    GameSpec& game() {
        if (game_.use_count() > 1) game_ = std::make_shared<GameSpec>(*game_);
        return *game_;
    }
    // Keeps something the world's actions read (a prepared scenario) alive
    // as long as the world.
    void hold(std::shared_ptr<const void> what) { held_.push_back(std::move(what)); }
    Trace& trace() { return trace_; }
    [[nodiscard]] const Trace& trace() const { return trace_; }
    SettingsStore& settings_store() { return settings_; }
    FakeSdks& fakes() { return *fakes_; }
    // Effects, messages, delayed calls and callbacks dropped for want of a
    // live target.
    [[nodiscard]] std::uint64_t dropped() const { return dropped_; }
    [[nodiscard]] std::vector<platform::ObjectHandle> objects() const;
    [[nodiscard]] const std::vector<MachineInput>* machine(platform::ObjectHandle object) const;
    // Writes a trace record at the current time and nesting.
    void record(std::string_view kind, std::string_view subject, std::string_view details = {});
    // A `drop` record, counted: something found no live receiver.
    void drop(std::string_view what, std::string_view details);

    template <class T> T* find_behaviour(platform::ObjectHandle object) {
        for (platform::Behaviour* b : behaviours_of(object))
            if (auto* t = dynamic_cast<T*>(b)) return t;
        return nullptr;
    }
    [[nodiscard]] std::vector<platform::Behaviour*> behaviours_of(platform::ObjectHandle object);

    // --- platform::Engine ----------------------------------------------------------
    platform::ObjectHandle find(std::string_view name) override;
    platform::ObjectHandle create(platform::TemplateHandle tmpl) override;
    bool alive(platform::ObjectHandle object) const override;
    std::string_view name(platform::ObjectHandle object) const override;
    void set_name(platform::ObjectHandle object, std::string_view name) override;
    void set_parent(platform::ObjectHandle child, platform::ObjectHandle parent) override;
    platform::ObjectHandle parent(platform::ObjectHandle object) const override;
    void set_active(platform::ObjectHandle object, bool active) override;
    bool active_self(platform::ObjectHandle object) const override;
    bool active_in_hierarchy(platform::ObjectHandle object) const override;
    void destroy(platform::ObjectHandle object) override;
    void keep_alive(platform::ObjectHandle object) override;
    platform::Vec3 world_position(platform::ObjectHandle object) const override;
    void set_world_position(platform::ObjectHandle object, platform::Vec3 position) override;
    platform::Quat world_rotation(platform::ObjectHandle object) const override;
    void set_world_rotation(platform::ObjectHandle object, platform::Quat rotation) override;

    platform::Behaviour* resolve(platform::BehaviourRef ref) override;
    void set_enabled(platform::BehaviourRef ref, bool enabled) override;
    bool enabled(platform::BehaviourRef ref) const override;
    void deliver(platform::BehaviourRef ref, std::string_view what, void (*call)(void*, platform::Behaviour&),
                 void* context) override;
    void deliver_to_process(std::string_view owner, std::string_view what, void (*call)(void*), void* context) override;

    // Taken in by run_until at each step, before anything else due at that
    // instant, and run at the world's time then: a run on one thread stays
    // deterministic, and answers from other threads still wake a world
    // waiting for its next event.
    void post_to_main_loop(std::function<void()> answer) override;

    void send(platform::ObjectHandle target, platform::Symbol name, std::string_view arg = {}) override;
    void invoke(platform::BehaviourRef self, platform::Symbol name, float seconds) override;

    std::string_view scene_name() const override { return scene_name_; }
    void load_scene(std::string_view name) override;

    platform::ScreenSize screen_size() const override { return options_.screen; }
    platform::Gui& gui() override { return gui_; }
    void set_orientation(platform::Orientation orientation) override;
    void set_sleep_timeout(int timeout) override;
    void open_url(std::string_view url) override;
    void end_process() override;
    bool in_authoring_tool() const override { return options_.authoring_tool; }

    platform::Settings& settings() override { return settings_; }
    platform::StateMachines& state_machines() override { return *this; }
    int random_range(int min, int max_exclusive) override {
        const int own = random_.range(min, max_exclusive);
        return seam_ == nullptr ? own : seam_->draw(min, max_exclusive, own);
    }
    std::int64_t utc_now_ticks() const override { return options_.start_utc_ticks + now_us_ * 10; }
    void log(std::string_view text) override { record("log", "", text); }
    void report_state(std::string_view subject, std::string_view details) override {
        record("state", subject, details);
    }
    platform::Process& process() override { return *process_; }
    const platform::Configuration& configuration() const override { return *configuration_; }
    platform::Sdks& sdks() override;

private:
    // Where an object is in the world.
    struct Placement {
        platform::Vec3 position{};
        platform::Quat rotation{};
    };
    struct ObjectRec {
        std::uint32_t generation = 1;
        bool alive = false;
        bool dying = false;
        bool active_self = true;
        bool keep_alive = false;
        bool state_machine = false;
        std::uint32_t number = 0; // this is the n-th object to take its name
        // Interned: names are compared as numbers, and a name's text costs
        // an object nothing.
        platform::Symbol name;
        std::uint32_t parent = 0;
        std::vector<std::uint32_t> children;
        // Fixed once the object is built: walks hold on to it across layer code.
        std::vector<std::uint32_t> behaviours;
        // The routes of the last two names sent: the behaviours that have a
        // method of the name, in order. Route r is stops [r * n, r * n +
        // size) of `stops`, n being the number of behaviours; made at build,
        // so it never moves while a send walks it. A third name redraws the
        // older route.
        struct Stop {
            platform::MethodFn fn;
            platform::Behaviour* instance;
            std::uint32_t index; // its behaviour's in `behaviours`
        };
        struct Route {
            std::uint32_t name = 0; // Symbol id; 0 (no name) until drawn
            std::uint32_t size = 0;
            Stop* first = nullptr; // in `stops`
        };
        Route routes[2];
        std::uint8_t older = 0; // the route a new name redraws
        std::vector<Stop> stops;
        platform::Vec3 local_position{};
        platform::Quat local_rotation{};
        // The world placement as of `placed_epoch`: valid while that is the
        // world's, which moves whenever any object moves, turns or changes
        // parent.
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
        // Alive, started and live_enabled: the every-frame and GUI hooks
        // run. One flag, because frames test it for every hook.
        bool hooks_on = false;
        std::uint32_t object = 0;
        const platform::ClassInfo* info = nullptr; // kept after the instance is gone, for the trace
        std::unique_ptr<platform::Behaviour> instance;
    };
    // A delayed call of a behaviour's method, or a world action. Destroying
    // the behaviour cancels its calls in O(1): the generation in `owner`
    // goes stale, and the call is dropped (and traced) when it falls due.
    // Trivially copied, so the queue moves it for nothing: a world action's
    // function waits in `actions_`, named by its place there.
    struct Due {
        platform::BehaviourRef owner{};
        platform::Symbol name{};
        std::uint32_t action = kNoAction; // in actions_, for world actions
        bool outside = false;             // an action from outside the process: no step
    };
    static constexpr std::uint32_t kNoAction = UINT32_MAX;
    void schedule_action(std::int64_t t_us, std::function<void()> action, bool outside);
    // Counts nested entries into layer code; objects and behaviours destroyed
    // meanwhile are freed only when the outermost entry returns.
    // Both counters are put back on the way out to what they were on the way
    // in, so whatever ran inside, and however it left, they come out right.
    struct Entry {
        [[gnu::always_inline]] explicit Entry(World& w) : world(w), depth(w.depth_), message_depth(w.message_depth_) {
            world.depth_ = depth + 1;
        }
        [[gnu::always_inline]] ~Entry() {
            world.depth_ = depth;
            world.message_depth_ = message_depth;
            if (depth == 0 && !world.graveyard_.empty()) [[unlikely]]
                world.bury();
        }
        // What runs inside is nested one level deeper in the trace.
        void nest() const { world.message_depth_ = message_depth + 1; }
        World& world;
        const int depth;
        const int message_depth;
    };

    [[gnu::noinline]] void bury() { graveyard_.clear(); }
    void end() {
        ended_ = true;
        ++upheavals_;
    }
    // Redraws the older route for `name`.
    [[gnu::noinline]] const ObjectRec::Route& draw_route(ObjectRec& rec, platform::Symbol name);
    [[gnu::noinline]] void send_rest(const ObjectRec& rec, platform::ObjectHandle target, platform::Symbol name,
                                     std::string_view arg, std::uint32_t from);
    [[gnu::cold, gnu::noinline]] void drop_message(platform::ObjectHandle target, platform::Symbol name);
    [[gnu::cold, gnu::noinline]] void trace_message(platform::ObjectHandle target, platform::Symbol name,
                                                    std::string_view arg);
    ObjectRec* live(platform::ObjectHandle h);
    const ObjectRec* live(platform::ObjectHandle h) const;
    BehaviourRec* live(platform::BehaviourRef r);
    const BehaviourRec* live(platform::BehaviourRef r) const;
    platform::ObjectHandle handle_of(std::uint32_t slot) const { return {slot, objects_[slot].generation}; }
    platform::BehaviourRef ref_of(std::uint32_t slot) const { return {slot, behaviours_[slot].generation}; }
    bool in_hierarchy(std::uint32_t slot) const;
    std::uint32_t new_object();
    std::uint32_t build(const ObjectSpec& spec, std::uint32_t parent);
    void apply_fields(const ObjectSpec& spec, std::uint32_t slot, std::uint32_t root);
    platform::ObjectHandle instantiate(const ObjectSpec& spec);
    void activate_tree(std::uint32_t slot);
    void deactivate_tree(std::uint32_t slot);
    void enable_behaviour(std::uint32_t b);
    void disable_behaviour(std::uint32_t b);
    void destroy_tree(std::uint32_t slot);
    void invalidate_tree(std::uint32_t slot);
    void run_frame();
    [[nodiscard]] std::int64_t frame_time(std::uint64_t index) const;
    // Whether a frame now would run no hook at all: no scene to load, nothing
    // to start, no every-frame hook live.
    [[nodiscard]] bool frames_idle() const;
    void advance(std::int64_t t_us, bool frame_at_end);
    // Every change of a behaviour's hooks_on goes through here, so that the
    // live hooks are counted, not searched for, at each step.
    void set_hooks(BehaviourRec& b, bool on);
    void run_starts();
    // Each live GUI behaviour draws its pass; a pass that draws something
    // other than its behaviour's previous one is recorded.
    void run_gui_passes();
    void run_due(Due& item);
    // Runs the answers posted so far, in posting order; false when there were none.
    bool run_posted();
    // The seam's next input, when it is due before `next_us`.
    bool run_input(std::int64_t next_us);
    void begin_step() {
        ++steps_;
        if (seam_ != nullptr) seam_->step();
    }
    void do_scene_load();
    std::string describe(platform::BehaviourRef ref) const;
    // Runs an SDK callback's effects nested under it, as a message's are, so
    // a reader sees which answer caused them; `subject()` names its owner.
    template <class Subject, class Run> void run_callback(Subject&& subject, std::string_view what, Run&& run);
    // "parent/child" names: what the trace calls an object. A name worn by a
    // live sibling too (or by another root) is followed by "#<number>".
    std::string path(std::uint32_t slot) const;
    std::string label(std::uint32_t slot) const;
    bool shares_name(std::uint32_t slot) const;
    void take_name(std::uint32_t slot);
    void release_name(std::uint32_t slot);
    // Whether the object is what one part of a path means: its name, or its
    // name with its number.
    bool answers_to(std::uint32_t slot, std::string_view part) const;
    // The earliest made match of `path` below `at` (0: among the roots).
    std::uint32_t descend(std::uint32_t at, std::string_view path) const;
    Placement placement(std::uint32_t slot) const;
    Placement parent_placement(std::uint32_t slot) const;
    template <class F> void for_each_live_behaviour(F&& f);

    // StateMachines
    void send_event(platform::ObjectHandle target, std::string_view event) override;
    void set_int(platform::ObjectHandle target, std::string_view variable, int value) override;

    const platform::ClassRegistry& classes_;
    std::shared_ptr<GameSpec> game_;
    WorldOptions options_;
    std::shared_ptr<const platform::Configuration> configuration_;
    std::vector<std::shared_ptr<const void>> held_;
    Trace trace_;
    SettingsStore settings_;
    Random random_;
    std::unique_ptr<platform::Process> process_;
    std::unique_ptr<FakeSdks> fakes_;

    // Slots are never reused, so a stale handle can never alias a new object.
    Slots<ObjectRec> objects_;       // slot 0 unused
    Slots<BehaviourRec> behaviours_; // slot 0 unused
    // The records never move (Slots), so the lists point at them.
    std::vector<BehaviourRec*> frame_list_;
    std::vector<BehaviourRec*> late_frame_list_;
    std::vector<std::uint32_t> gui_list_;
    SimGui gui_;
    std::map<std::uint32_t, GuiPass> gui_passes_; // the last of each GUI behaviour, by slot
    std::uint32_t latest_gui_slot_ = 0;
    bool polling_ = false;
    bool frame_lists_stale_ = false; // a behaviour went since the last compaction
    std::vector<std::uint32_t> start_queue_;
    std::vector<std::unique_ptr<platform::Behaviour>> graveyard_;
    Scheduler<Due> queue_;
    // The functions of pending world actions; a slot is reused once its
    // action has been taken out to run.
    std::vector<std::function<void()>> actions_;
    std::vector<std::uint32_t> free_actions_;
    // The only state other threads touch. `posted_waiting_` spares the run
    // loop a lock on every step while nothing is posted.
    std::mutex inbox_mutex_;
    std::vector<std::function<void()>> inbox_;
    std::atomic<bool> posted_waiting_ = false;
    struct NameUse {
        std::uint32_t taken = 0; // objects that have had the name, ever
        std::uint32_t live = 0;  // live objects that have it now
    };
    std::vector<NameUse> names_; // by the name's Symbol id
    NameUse& use_of(platform::Symbol name);
    std::uint64_t placement_epoch_ = 1;
    std::int64_t live_hooks_ = 0; // behaviours with a frame, late-frame or GUI hook and hooks_on
    std::uint64_t frame_index_ = 0;
    std::uint64_t steps_ = 0;
    Seam* seam_ = nullptr;
    std::int64_t now_us_ = 0;
    int depth_ = 0;
    int message_depth_ = 0;
    std::uint64_t dropped_ = 0;
    bool ended_ = false;
    // Moves whenever an object dies, the process ends or a route is redrawn:
    // what a send walking a route must notice.
    std::uint32_t upheavals_ = 0;
    std::string scene_name_;
    std::string pending_scene_;
    bool scene_pending_ = false;
};

} // namespace adrelay::sim
