#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/clock.h"
#include "adrelay/platform/configuration.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/process.h"
#include "adrelay/platform/registry.h"
#include "adrelay/platform/sdk/sdks.h"
#include "adrelay/sim/frame_sequence.h"
#include "adrelay/sim/game.h"
#include "adrelay/sim/gui.h"
#include "adrelay/sim/message_routes.h"
#include "adrelay/sim/random.h"
#include "adrelay/sim/scene_graph.h"
#include "adrelay/sim/seam.h"
#include "adrelay/sim/settings_store.h"
#include "adrelay/sim/trace.h"
#include "adrelay/sim/trace_recorder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
    void run_for(double seconds) { run_until(frames_.now_us() + to_us(seconds)); }
    [[nodiscard]] std::int64_t now_us() const { return frames_.now_us(); }
    [[nodiscard]] bool ended() const { return frames_.ended(); }
    [[nodiscard]] std::uint64_t seed() const { return options_.seed; }
    [[nodiscard]] bool keyed_draws() const { return options_.keyed_draws; }
    // Frames reached so far, run or skipped.
    [[nodiscard]] std::uint64_t frames() const { return frames_.frames(); }
    // Steps of the main loop begun so far: frames that ran a hook, and
    // delayed calls. What a recording places same-instant inputs by.
    [[nodiscard]] std::uint64_t steps() const { return frames_.steps(); }
    // What crosses the layer's boundary goes through `seam` too (a
    // recording, a replay); null, the world runs alone. Set before boot.
    void set_seam(Seam* seam) { frames_.set_seam(seam); }
    [[nodiscard]] Seam* seam() const { return frames_.seam(); }
    static std::int64_t to_us(double seconds) { return FrameSequence::to_us(seconds); }

    // --- the outside world ------------------------------------------------------
    // A timed action of the world itself (scenario script, SDK answers).
    void at(std::int64_t t_us, WorldAction action);
    void after(double seconds, WorldAction action) { at(now_us() + to_us(seconds), std::move(action)); }
    // A timed action that brings something from outside the process (a
    // script step, a network's answer, the viewer, a fault): it is no step
    // of the main loop, as a replay gives it back between the same steps
    // without running it.
    void input_at(std::int64_t t_us, WorldAction action);
    void input_after(double seconds, WorldAction action) { input_at(now_us() + to_us(seconds), std::move(action)); }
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
    Trace& trace() { return recorder_.trace(); }
    [[nodiscard]] const Trace& trace() const { return recorder_.trace(); }
    SettingsStore& settings_store() { return settings_; }
    FakeSdks& fakes() { return *fakes_; }
    // Effects, messages, delayed calls and callbacks dropped for want of a
    // live target.
    [[nodiscard]] std::uint64_t dropped() const { return recorder_.dropped(); }
    [[nodiscard]] std::vector<platform::ObjectHandle> objects() const;
    [[nodiscard]] const std::vector<MachineInput>* machine(platform::ObjectHandle object) const;
    // Writes a trace record at the current time and nesting. Always inline,
    // so that a literal kind is told by a sweep's interest without a call.
    [[gnu::always_inline]] void record(std::string_view kind, std::string_view subject, std::string_view details = {}) {
        recorder_.record(kind, subject, details);
    }
    // A `drop` record, counted: something found no live receiver.
    void drop(std::string_view what, std::string_view details) { recorder_.drop(what, details); }
    // Whether the trace's reader reads records of `kind` (and their
    // details): what it does not read need not be built.
    [[nodiscard, gnu::always_inline]] bool wants(std::string_view kind) const { return recorder_.trace().wants(kind); }
    [[nodiscard, gnu::always_inline]] bool wants_details(std::string_view kind) const {
        return recorder_.trace().wants_details(kind);
    }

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
    void set_world_position(platform::ObjectHandle object, platform::Vec3 position) override {
        graph_.set_world_position(object, position);
    }
    platform::Quat world_rotation(platform::ObjectHandle object) const override;
    void set_world_rotation(platform::ObjectHandle object, platform::Quat rotation) override {
        graph_.set_world_rotation(object, rotation);
    }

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
        Seam* seam = frames_.seam();
        return seam == nullptr ? own : seam->draw(min, max_exclusive, own);
    }
    std::int64_t utc_now_ticks() const override { return options_.start_utc_ticks + frames_.now_us() * 10; }
    void log(std::string_view text) override { recorder_.log(text); }
    void report_state(std::string_view subject, std::string_view details) override {
        recorder_.record("state", subject, details);
    }
    [[nodiscard]] bool reads_state() const override { return wants("state"); }
    platform::Process& process() override { return *process_; }
    const platform::Configuration& configuration() const override { return *configuration_; }
    platform::Sdks& sdks() override;

private:
    friend class FrameSequence; // runs the steps advance() comes to
    using Due = FrameSequence::Due;
    // Counts nested entries into layer code; objects and behaviours destroyed
    // meanwhile are freed only when the outermost entry returns.
    // Both counters are put back on the way out to what they were on the way
    // in, so whatever ran inside, and however it left, they come out right.
    struct Entry {
        [[gnu::always_inline]] explicit Entry(World& w)
            : world(w), depth(w.depth_), message_depth(w.recorder_.depth()) {
            world.depth_ = depth + 1;
        }
        [[gnu::always_inline]] ~Entry() {
            world.depth_ = depth;
            world.recorder_.set_depth(message_depth);
            if (depth == 0 && !world.graveyard_.empty()) [[unlikely]]
                world.bury();
        }
        // What runs inside is nested one level deeper in the trace.
        void nest() const { world.recorder_.set_depth(message_depth + 1); }
        World& world;
        const int depth;
        const int message_depth;
    };

    [[gnu::noinline]] void bury() { graveyard_.clear(); }
    void end() {
        frames_.end();
        routes_.upheave();
    }
    // The live object an effect goes to; null, and the effect dropped, when
    // there is none.
    ObjectRec* effect_target(platform::ObjectHandle object, std::string_view effect);
    std::uint32_t build(const ObjectSpec& spec, std::uint32_t parent);
    void apply_fields(const ObjectSpec& spec, std::uint32_t slot, std::uint32_t root);
    platform::ObjectHandle instantiate(const ObjectSpec& spec);
    void activate_tree(std::uint32_t slot);
    void deactivate_tree(std::uint32_t slot);
    void enable_behaviour(std::uint32_t b);
    void disable_behaviour(std::uint32_t b);
    void destroy_tree(std::uint32_t slot);
    void invalidate_tree(std::uint32_t slot);
    void advance(std::int64_t t_us, bool frame_at_end);

    // The steps of the main loop, as advance() comes to them.
    [[nodiscard]] bool scene_pending() const { return scene_pending_; }
    [[gnu::always_inline]] inline void run_frame();
    // Each live GUI behaviour draws its pass; a pass that draws something
    // other than its behaviour's previous one is recorded.
    void run_gui_passes();
    void run_due(Due& item);
    // Runs the answers posted so far, in posting order; false when there
    // were none. The main loop calls it only once something is posted.
    bool run_posted();
    // The seam's next input, when it is due before `next_us`.
    bool run_input(std::int64_t next_us);
    void do_scene_load();
    // Runs an SDK callback's effects nested under it, as a message's are, so
    // a reader sees which answer caused them; `subject()` names its owner.
    template <class Subject, class Run> void run_callback(Subject&& subject, std::string_view what, Run&& run);
    // Out of line, so that a delivery nobody traces keeps a small frame.
    [[gnu::noinline]] void record_callback_run(const std::string& subject, std::string_view what);
    template <class F> void for_each_live_behaviour(F&& f);

    // StateMachines
    void send_event(platform::ObjectHandle target, std::string_view event) override;
    void set_int(platform::ObjectHandle target, std::string_view variable, int value) override;

    const platform::ClassRegistry& classes_;
    std::shared_ptr<GameSpec> game_;
    WorldOptions options_;
    std::shared_ptr<const platform::Configuration> configuration_;
    std::vector<std::shared_ptr<const void>> held_;
    SceneGraph graph_;
    FrameSequence frames_;
    TraceRecorder recorder_;
    MessageRoutes routes_;
    SettingsStore settings_;
    Random random_;
    std::unique_ptr<platform::Process> process_;
    std::unique_ptr<FakeSdks> fakes_;

    SimGui gui_;
    std::map<std::uint32_t, GuiPass> gui_passes_; // the last of each GUI behaviour, by slot
    std::uint32_t latest_gui_slot_ = 0;
    bool polling_ = false;
    std::vector<std::unique_ptr<platform::Behaviour>> graveyard_;
    int depth_ = 0;
    std::string scene_name_;
    std::string pending_scene_;
    bool scene_pending_ = false;
};

} // namespace adrelay::sim
