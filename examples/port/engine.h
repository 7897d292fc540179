#pragma once

// A port of adrelay's platform to a plain main loop: scene objects and their
// behaviours, named messages, delayed calls, scene loads, stored settings in a
// file and scene state machines as small tables. A game engine's port does the
// same with the engine's own objects; the rules each call keeps are written in
// adrelay/platform/engine.h and checked by the conformance suite.

#include "adrelay/platform/clock.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/process.h"
#include "adrelay/platform/registry.h"
#include "adrelay/platform/sdk/sdks.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace port {

namespace platform = adrelay::platform;

// --- the game's data, as an authoring tool would hold it ----------------------------

// An object field names an object made together with its behaviour (in the same
// template or scene), found by name whether it is shown or not.
struct ObjectNamed {
    std::string name = {};
};
// A choice field is given by the name of its value, as a text.
using FieldSetting = std::variant<ObjectNamed, platform::TemplateHandle, std::int32_t, float, bool, std::string>;

struct BehaviourSpec {
    std::string class_name = {};
    std::vector<std::pair<std::string, FieldSetting>> fields = {};
};

// A scene state machine: on an event, the state named `from` moves to `to`.
// The layer only feeds the machines; what they then do is the game's.
struct Transition {
    std::string from = {}, event = {}, to = {};
};
struct StateMachineSpec {
    std::string initial = {};
    std::vector<Transition> transitions = {};
};

// Every member has a default, so that designated initialisers may leave any
// out.
struct ObjectSpec {
    std::string name = {};
    bool active = true;
    std::vector<BehaviourSpec> behaviours = {};
    std::vector<ObjectSpec> children = {};
    std::optional<StateMachineSpec> state_machine = {};
};

struct SceneSpec {
    std::string name = {};
    std::vector<ObjectSpec> roots = {};
};

// Classes, templates and scenes: they belong to the game and outlive every
// process of it.
class Game {
public:
    platform::ClassRegistry classes;
    std::string first_scene;

    // Each call gives a new template, even for a name used before.
    platform::TemplateHandle add_template(ObjectSpec spec);
    // Replaces a scene of the same name.
    void add_scene(SceneSpec scene);
    [[nodiscard]] const ObjectSpec* template_of(platform::TemplateHandle handle) const;
    [[nodiscard]] const SceneSpec* scene(std::string_view name) const;

private:
    std::vector<ObjectSpec> templates_;
    std::vector<SceneSpec> scenes_;
};

class Engine;

// What the stand-in SDKs of a run answer; see sdks.h.
using SdksFactory = std::function<std::unique_ptr<platform::Sdks>(Engine&)>;

struct EngineOptions {
    std::filesystem::path settings_file = {};
    platform::Configuration configuration = {};
    SdksFactory sdks = {};
    // Where every line the platform shows goes: log lines, SDK calls, state
    // machines. Nowhere when empty.
    std::function<void(std::string_view line)> print = {};
    int frame_rate = 60;
    std::int64_t start_utc_ticks = platform::ticks_of(2024, 1, 1);
    unsigned seed = 1;
    platform::ScreenSize screen = {1080, 1920};
};

// One process of the game. Everything but post_to_main_loop belongs to the
// thread that runs the main loop (run_until and the calls below it).
class Engine final : public platform::Engine {
public:
    Engine(const Game& game, EngineOptions options);
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- the main loop ------------------------------------------------------------------
    // Runs, in time order, every posted answer, delayed call and frame due at
    // or before `time_us` (virtual microseconds since the process began).
    void run_until(std::int64_t time_us);
    void run_for(double seconds);
    // Runs everything up to and including the next frame.
    void run_next_frame();
    // The app goes to the background and comes back.
    void pause(bool paused);
    // The system asks the app to quit: quit hooks run, then the process ends.
    void quit();
    // The process dies with no notification.
    void kill();
    [[nodiscard]] bool ended() const { return ended_; }
    [[nodiscard]] std::int64_t now_us() const { return now_us_; }

    // The platform's own timer, for the SDK stand-ins: `task` runs from the main
    // loop `seconds` from now, in the same queue as delayed calls.
    void after(double seconds, std::function<void()> task);
    // One line of what happened, stamped with the time.
    void show(std::string_view line);

    // --- platform::Engine ----------------------------------------------------------------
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
    void post_to_main_loop(std::function<void()> answer) override;

    void send(platform::ObjectHandle target, platform::Symbol name, std::string_view arg = {}) override;
    void invoke(platform::BehaviourRef self, platform::Symbol name, float seconds) override;

    std::string_view scene_name() const override { return scene_name_; }
    void load_scene(std::string_view name) override;

    platform::ScreenSize screen_size() const override { return options_.screen; }
    platform::Gui& gui() override;
    void set_orientation(platform::Orientation orientation) override;
    void set_sleep_timeout(int timeout) override;
    void open_url(std::string_view url) override;
    void end_process() override;
    bool in_authoring_tool() const override { return false; }

    platform::Settings& settings() override;
    platform::StateMachines& state_machines() override;
    int random_range(int min, int max_exclusive) override;
    std::int64_t utc_now_ticks() const override;
    void log(std::string_view text) override;
    void report_state(std::string_view subject, std::string_view details) override;
    platform::Process& process() override { return *process_; }
    const platform::Configuration& configuration() const override { return options_.configuration; }
    platform::Sdks& sdks() override { return *sdks_; }

private:
    struct StateMachine {
        std::string state;
        std::vector<Transition> transitions;
        std::map<std::string, int, std::less<>> variables;
    };
    // Slots are never reused, so a handle's generation is always 1; an engine
    // that reuses slots bumps the generation instead, and a stale handle still
    // finds nothing.
    struct Object {
        std::string name;
        bool alive = true;
        bool active_self = true;
        bool kept = false;
        std::uint32_t parent = 0;
        std::vector<std::uint32_t> children;
        std::vector<std::uint32_t> behaviours; // fixed once made
        platform::Vec3 position;               // relative to the parent
        platform::Quat rotation;
        std::optional<StateMachine> machine;
    };
    struct BehaviourSlot {
        std::unique_ptr<platform::Behaviour> instance;
        std::uint32_t object = 0;
        bool alive = true;
        bool created = false; // its creation hook has run
        bool enabled = true;  // as set_enabled left it
        bool on = false;      // between its enable and disable hooks
        bool started = false;
    };
    struct Due {
        std::int64_t at;
        std::uint64_t order;
        platform::BehaviourRef owner; // empty for the platform's own tasks
        platform::Symbol name;
        std::function<void()> task;
    };
    struct Later {
        bool operator()(const Due& a, const Due& b) const { return a.at != b.at ? a.at > b.at : a.order > b.order; }
    };
    class FileSettings;
    class Machines;
    class NoGui;

    // Objects made together, whose object fields name one another.
    struct Batch {
        std::vector<std::uint32_t> objects;
        std::vector<std::pair<std::uint32_t, const BehaviourSpec*>> behaviours;
    };

    Object* live(platform::ObjectHandle h);
    const Object* live(platform::ObjectHandle h) const;
    BehaviourSlot* live(platform::BehaviourRef ref);
    const BehaviourSlot* live(platform::BehaviourRef ref) const;
    static platform::ObjectHandle handle(std::uint32_t slot) { return {slot, 1}; }
    bool shown(std::uint32_t slot) const; // alive and active in the hierarchy
    void dropped(std::string_view what);

    std::uint32_t build(const ObjectSpec& spec, std::uint32_t parent, Batch& batch);
    void set_fields(const Batch& batch);
    void activate(std::uint32_t slot);
    void deactivate(std::uint32_t slot);
    void switch_on(BehaviourSlot& b, std::uint32_t slot);
    void switch_off(BehaviourSlot& b);
    void mark_dead(std::uint32_t slot);
    void run_destroy_hooks(std::uint32_t slot);
    void bury(std::uint32_t slot);
    std::pair<platform::Vec3, platform::Quat> world_of(std::uint32_t slot) const;
    void place(std::uint32_t slot, platform::Vec3 position, platform::Quat rotation);

    bool take_in_answers();
    void run_due(Due& due);
    void run_frame();
    void load_pending_scene();
    void machine_event(platform::ObjectHandle target, std::string_view event);
    void machine_variable(platform::ObjectHandle target, std::string_view variable, int value);

    const Game& game_;
    EngineOptions options_;

    // Declared first, so destroyed last: behaviours and process-wide fields
    // hold subscriptions to the SDKs' events.
    std::unique_ptr<platform::Sdks> sdks_;
    std::unique_ptr<FileSettings> settings_;
    std::unique_ptr<Machines> machines_;
    std::unique_ptr<NoGui> gui_;
    std::unique_ptr<platform::Process> process_;

    std::deque<Object> objects_;           // by slot; slot 0 is the empty handle
    std::deque<BehaviourSlot> behaviours_; // by slot; deque: references stay put
    std::vector<std::uint32_t> to_start_;  // switched on, maybe not started yet
    // Destroyed behaviours, kept until the main loop's next step: a method
    // that destroys its own object is still running in it.
    std::vector<std::unique_ptr<platform::Behaviour>> graveyard_;

    std::priority_queue<Due, std::vector<Due>, Later> queue_;
    std::uint64_t scheduled_ = 0;
    std::int64_t now_us_ = 0;
    std::uint64_t next_frame_ = 0;
    std::string scene_name_;
    std::optional<std::string> pending_scene_;
    bool ended_ = false;
    std::mt19937 random_;

    std::mutex inbox_mutex_;
    std::vector<std::function<void()>> inbox_;
};

} // namespace port
