/*
 * Turns a scenario into a running world in three stages: prepare settles the game, configuration
 * and policies, make_world wires a world to them and boots it, and run_scenario carries it to its
 * end time. The prepared part is shared and read-only, so several worlds can start from one.
 * Script actions are queued before boot and reach the world through perform when their time comes.
 */
#include "adrelay/sim/runner.h"

#include "adrelay/layer.h"
#include "adrelay/sim/fakes.h"
#include "adrelay/sim/policy_input.h"
#include "adrelay/sim/reference_game.h"

#include <stdexcept>

namespace adrelay::sim {

extern const char* const kDefaultScenarioText; // generated from scenarios/default.json

// Built on the first call and kept for the rest of the process, so references to it stay valid.
const platform::ClassRegistry& all_classes() {
    static const platform::ClassRegistry registry = [] {
        platform::ClassRegistry r;
        register_layer_classes(r);
        return r;
    }();
    return registry;
}

const std::string& default_scenario_text() {
    static const std::string text = kDefaultScenarioText;
    return text;
}

// Joined by the preprocessor's neighbouring literals, so ADRELAY_SOURCE_DIR has to be defined as a
// quoted string.
std::string default_config_path() { return ADRELAY_SOURCE_DIR "/config/sample.json"; }

// The seam, if there is one, hears of the input before it takes effect, so whatever the action
// sets off comes after it. An action that matches no branch is still passed on and recorded, but
// changes nothing.
void perform(World& w, const ScriptAction& a) {
    if (Seam* seam = w.seam()) seam->input(a);
    // A sweep reads no script records: their text is not made for it.
    if (w.wants("script"))
        w.record("script", a.action, a.target.empty() ? a.name : a.target + (a.name.empty() ? "" : " " + a.name));
    if (a.action == "load_scene")
        w.load_scene(a.target);
    else if (a.action == "bring")
        w.spawn(a.target);
    else if (a.action == "activate")
        w.set_active(w.lookup(a.target), true);
    else if (a.action == "deactivate")
        w.set_active(w.lookup(a.target), false);
    else if (a.action == "destroy")
        w.destroy(w.lookup(a.target));
    else if (a.action == "send")
        w.send(w.lookup(a.target), platform::Symbol(a.name));
    else if (a.action == "deliver") {
        // A target that is no known network is passed over without a log line, unlike the ad
        // actions below.
        if (FakeNetwork* n = w.fakes().network(a.target)) n->deliver(a.name, a.args);
    } else if (a.action == "close_ad") {
        if (!w.fakes().end_ad(AdEnd::Closed)) w.log("close: no ad on screen");
    } else if (a.action == "skip_ad") {
        if (!w.fakes().end_ad(AdEnd::Skipped)) w.log("skip: no ad on screen");
    } else if (a.action == "finish_ad") {
        if (!w.fakes().end_ad(AdEnd::Completed)) w.log("finish: no ad on screen");
    } else if (a.action == "pause")
        w.pause(true);
    else if (a.action == "resume")
        w.pause(false);
    else if (a.action == "quit")
        w.quit();
    else if (a.action == "kill")
        w.kill();
    else if (a.action == "press")
        w.press(a.target);
}

// Does the work that doesn't depend on the run options, so a caller with many runs can do it once.
// Throws ScenarioError when the final configuration is not usable.
std::shared_ptr<const PreparedScenario> prepare(const Scenario& scenario) {
    auto prepared = std::make_shared<PreparedScenario>();
    prepared->scenario = scenario;
    if (scenario.templates.empty() && scenario.scenes.empty() && !scenario.first_scene) {
        // With nothing to change, the reference game itself is shared instead of copied.
        prepared->game = reference_game_shared();
    } else {
        // A copy, because the reference game is shared with other scenarios and must not change.
        GameSpec game = *reference_game_shared();
        for (const ObjectSpec& t : scenario.templates)
            game.add_template(t);
        // A scene with the name of an existing one takes its place in the list; a new name goes to
        // the end.
        for (const SceneSpec& s : scenario.scenes) {
            bool replaced = false;
            for (auto& existing : game.scenes)
                if (existing.name == s.name) {
                    existing = s;
                    replaced = true;
                }
            if (!replaced) game.scenes.push_back(s);
        }
        if (scenario.first_scene) game.first_scene = *scenario.first_scene;
        // Has to follow the last change to the game, so that the added templates and scenes are
        // covered too.
        game.intern_names();
        game.resolve(all_classes());
        prepared->game = std::make_shared<GameSpec>(std::move(game));
    }

    const std::string config_path = scenario.config_file.value_or(default_config_path());
    platform::Configuration config = load_configuration(config_path);
    // The scenario's values go over the file's, each with the place it was written. The policies
    // come after them, and the check comes last so that it judges the final result.
    for (const auto& [k, v] : scenario.config.values())
        config.set(k, v, std::string(scenario.config.place(k)));
    if (scenario.mediation_policies) config = with_policies(config, *scenario.mediation_policies);
    // A process with unusable identifiers does not start.
    if (const auto problems = check_configuration(config); !problems.empty()) {
        std::string text = scenario.config.values().empty()
                               ? config_path + ": the configuration is not usable:"
                               : scenario.source + ": the configuration (" + config_path +
                                     " with the scenario's \"config\" values) is not usable:";
        for (const auto& p : problems)
            text += "\n  " + p;
        throw ScenarioError(text);
    }
    prepared->configuration = std::make_shared<const platform::Configuration>(std::move(config));
    // Reads the copy stored in the prepared scenario, which outlives the caller's own object.
    prepared->policies.build(prepared->scenario.policies);
    return prepared;
}

// The order matters: trace, settings and fakes are set up first, then the script is queued, and
// boot comes last so that its first steps already see all of it.
std::unique_ptr<World> make_world(std::shared_ptr<const PreparedScenario> prepared,
                                  const platform::ClassRegistry& classes, const RunOptions& options) {
    // The interest is dereferenced when the reader is set below, so a null one is turned down
    // before anything is built.
    if (options.reader != nullptr && options.interest == nullptr)
        throw std::invalid_argument("a trace reader needs an interest");
    const Scenario& scenario = prepared->scenario;
    WorldOptions world_options = scenario.options;
    // A seed in the run options wins over the scenario's, while messages are on if either of the
    // two asks for them.
    if (options.seed) world_options.seed = *options.seed;
    world_options.keyed_draws = options.keyed_draws;
    auto world = std::make_unique<World>(classes, prepared->game, world_options, prepared->configuration);
    world->trace().set_messages(options.messages || scenario.trace_messages);
    world->trace().set_keep(options.keep_records);
    if (options.sink) world->trace().set_sink(options.sink);
    world->trace().set_interest(options.interest);
    if (options.reader != nullptr) world->trace().set_reader(options.reader, *options.interest);
    for (const auto& [k, v] : scenario.settings)
        world->settings_store().seed(k, v);
    // Throws ScenarioError when the system refuses the path; a bad file or
    // value is a log line in the trace, and the run goes on.
    if (scenario.settings_file) world->settings_store().attach_file(*scenario.settings_file);
    world->fakes().set_policies(prepared->policies);
    world->fakes().set_viewer(scenario.viewer);
    world->fakes().set_faults(scenario.faults);

    // The world holds the prepared scenario, so the script is read in place.
    World* w = world.get();
    // Each queued step holds bare pointers to the world and the action. The world is on the heap,
    // so its address stays the same when the unique_ptr is returned.
    for (const ScriptAction& a : scenario.script) {
        const ScriptAction* action = &a;
        w->input_at(a.at_us, [w, action] { perform(*w, *action); });
    }
    // Moves the pointer away, so prepared is null from here on; the scenario reference still holds
    // because the world now keeps the object alive.
    world->hold(std::move(prepared));
    // The caller's last chance to change the world before it starts, with the script already
    // queued.
    if (options.before_boot) options.before_boot(*world);
    world->boot();
    return world;
}

std::unique_ptr<World> make_world(const Scenario& scenario, const platform::ClassRegistry& classes,
                                  const RunOptions& options) {
    return make_world(prepare(scenario), classes, options);
}

std::unique_ptr<World> run_scenario(std::shared_ptr<const PreparedScenario> prepared,
                                    const platform::ClassRegistry& classes, const RunOptions& options) {
    // Read before the move on the next line, which leaves prepared null. The until option replaces
    // the scenario's own length, whether shorter or longer.
    const double seconds = options.until.value_or(prepared->scenario.run_seconds);
    auto world = make_world(std::move(prepared), classes, options);
    world->run_until(World::to_us(seconds));
    return world;
}

// Prepares afresh on each call; for repeated runs of one scenario, prepare once and use the
// overload above.
std::unique_ptr<World> run_scenario(const Scenario& scenario, const platform::ClassRegistry& classes,
                                    const RunOptions& options) {
    return run_scenario(prepare(scenario), classes, options);
}

} // namespace adrelay::sim
