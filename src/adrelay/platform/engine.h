#pragma once

#include "adrelay/platform/configuration.h"
#include "adrelay/platform/gui.h"
#include "adrelay/platform/handle.h"
#include "adrelay/platform/settings.h"
#include "adrelay/platform/state_machine.h"
#include "adrelay/platform/symbol.h"
#include "adrelay/platform/types.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace adrelay::platform {

class Behaviour;
class Process;
class Sdks;

// Everything the layer needs of the game engine. A port implements this once;
// the simulator implements it in-process.
//
// Sends, events and destroys through an empty or stale handle do nothing and
// write one log line; the caller goes on with its remaining steps.
class Engine {
public:
    virtual ~Engine() = default;

    // --- scene objects -----------------------------------------------------
    // The earliest made live object of that name that is active in the
    // hierarchy, or empty. Hidden objects (switched off themselves or under a
    // switched-off parent) are not found: reach them through a handle kept
    // from before, or through a field naming them.
    [[nodiscard]] virtual ObjectHandle find(std::string_view name) = 0;
    // A new object from a template, in the template's own active state: when
    // active, its behaviours' creation (and enable) hooks run before this
    // returns. An empty template gives an empty handle.
    virtual ObjectHandle create(TemplateHandle tmpl) = 0;
    [[nodiscard]] virtual bool alive(ObjectHandle object) const = 0;
    [[nodiscard]] virtual std::string_view name(ObjectHandle object) const = 0;
    virtual void set_name(ObjectHandle object, std::string_view name) = 0;
    // Re-parents `child`, keeping its world position and rotation. An empty
    // parent makes it a root object.
    virtual void set_parent(ObjectHandle child, ObjectHandle parent) = 0;
    [[nodiscard]] virtual ObjectHandle parent(ObjectHandle object) const = 0;
    virtual void set_active(ObjectHandle object, bool active) = 0;
    [[nodiscard]] virtual bool active_self(ObjectHandle object) const = 0;
    [[nodiscard]] virtual bool active_in_hierarchy(ObjectHandle object) const = 0;
    // Destroys the object and its children at once: handles turn stale, their
    // delayed calls and callbacks are dropped. A behaviour destroying its own
    // object finishes its current method; the object's remaining behaviours
    // do not receive the message in progress.
    virtual void destroy(ObjectHandle object) = 0;
    // The object (and its children) survive scene loads.
    virtual void keep_alive(ObjectHandle object) = 0;
    [[nodiscard]] virtual Vec3 world_position(ObjectHandle object) const = 0;
    virtual void set_world_position(ObjectHandle object, Vec3 position) = 0;
    [[nodiscard]] virtual Quat world_rotation(ObjectHandle object) const = 0;
    virtual void set_world_rotation(ObjectHandle object, Quat rotation) = 0;

    // --- behaviours ---------------------------------------------------------
    // The behaviour, or null once it is destroyed.
    [[nodiscard]] virtual Behaviour* resolve(BehaviourRef ref) = 0;
    virtual void set_enabled(BehaviourRef ref, bool enabled) = 0;
    [[nodiscard]] virtual bool enabled(BehaviourRef ref) const = 0;
    // Runs an SDK callback on its behaviour: `call(context, behaviour)` when
    // the behaviour still exists, else the drop is counted and logged with
    // `what`. The behaviour stays valid until the call returns, even if it
    // destroys itself.
    virtual void deliver(BehaviourRef ref, std::string_view what, void (*call)(void* context, Behaviour&),
                         void* context) = 0;
    // Runs a callback owned by the process (`Callback::process_wide`): there
    // is no behaviour to check, so it always runs; `owner` names it in the
    // trace. As with `deliver`, behaviours destroyed during the call stay
    // valid until it returns.
    virtual void deliver_to_process(std::string_view owner, std::string_view what, void (*call)(void* context),
                                    void* context) = 0;

    // The one call that is safe from any thread: SDKs answer on threads of
    // their own, and this is how an answer reaches the layer. `answer` runs
    // later on the main loop, once, never inside a layer call (not even when
    // posted from the main loop itself); answers posted by one thread run in
    // the order that thread posted them, before any delayed call or frame
    // due at the instant they are taken in, and they see that instant as the
    // current time. An answer still waiting when the process ends never runs.
    // Everything else in this interface belongs to the main loop: an answer
    // reaches a behaviour through `deliver`, which drops it once the
    // behaviour is gone.
    virtual void post_to_main_loop(std::function<void()> answer) = 0;

    // --- named messages and delayed calls ----------------------------------
    // Runs the method `name` on every behaviour of `target` that has one, in
    // order, synchronously. `arg` is passed to methods that take a text.
    virtual void send(ObjectHandle target, Symbol name, std::string_view arg = {}) = 0;
    // Runs the behaviour's own method `name` once, `seconds` from now.
    virtual void invoke(BehaviourRef self, Symbol name, float seconds) = 0;

    // --- scenes --------------------------------------------------------------
    [[nodiscard]] virtual std::string_view scene_name() const = 0;
    // Takes effect at the start of the next frame: every object not kept
    // alive is destroyed, then the scene's objects are made.
    virtual void load_scene(std::string_view name) = 0;

    // --- device ----------------------------------------------------------------
    // In pixels.
    [[nodiscard]] virtual ScreenSize screen_size() const = 0;
    // The immediate-mode GUI; drawing through it outside `on_gui` draws nothing.
    virtual Gui& gui() = 0;
    virtual void set_orientation(Orientation orientation) = 0;
    virtual void set_sleep_timeout(int timeout) = 0;
    virtual void open_url(std::string_view url) = 0;
    // Ends the own process at once.
    virtual void end_process() = 0;
    [[nodiscard]] virtual bool in_authoring_tool() const = 0;

    // --- services ----------------------------------------------------------------
    virtual Settings& settings() = 0;
    virtual StateMachines& state_machines() = 0;
    // Uniform integer in [min, max_exclusive).
    virtual int random_range(int min, int max_exclusive) = 0;
    // Current UTC time in ticks (see clock.h).
    [[nodiscard]] virtual std::int64_t utc_now_ticks() const = 0;
    virtual void log(std::string_view text) = 0;
    // Diagnostic only: the layer reports a change of its shared state (for
    // example the interstitial mode). A port may ignore it.
    virtual void report_state(std::string_view subject, std::string_view details) = 0;
    // Whether anyone reads those reports: the layer builds none when not.
    [[nodiscard]] virtual bool reads_state() const { return true; }
    virtual Process& process() = 0;
    [[nodiscard]] virtual const Configuration& configuration() const = 0;
    virtual Sdks& sdks() = 0;
};

} // namespace adrelay::platform
