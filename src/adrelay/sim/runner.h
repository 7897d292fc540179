#pragma once

#include "adrelay/platform/registry.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/world.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace adrelay::sim {

// Every behaviour class a scene may name.
const platform::ClassRegistry& all_classes();

// The built-in default scenario, as JSON text.
const std::string& default_scenario_text();
// The sample configuration shipped in config/, used when a scenario names none.
std::string default_config_path();

struct RunOptions {
    std::optional<double> until;       // overrides the scenario's run length
    std::optional<std::uint64_t> seed; // overrides the scenario's seed
    bool messages = false;             // trace named messages and delayed calls
    std::function<void(const TraceRecord&)> sink;
    // What the sink reads, when records are not kept (Trace::set_interest).
    const TraceInterest* interest = nullptr;
    // Reads the records `interest` names instead of the sink, none kept
    // (Trace::set_reader); needs an interest.
    TraceReader* reader = nullptr;
    bool keep_records = true;
    bool keyed_draws = false; // WorldOptions::keyed_draws
    // Runs on the world made, before it boots (a recording or a replay
    // joins it here).
    std::function<void(World&)> before_boot;
};

// Runs one script action now, as the script does from the main loop.
void perform(World& world, const ScriptAction& action);

// What every world made from one scenario shares, made once: the scenario
// itself, the reference game with the scenario's scenes and templates, and
// the checked configuration. Many sessions of a scenario read them all and
// copy none.
struct PreparedScenario {
    Scenario scenario;
    std::shared_ptr<GameSpec> game;
    std::shared_ptr<const platform::Configuration> configuration;
    PolicyTable policies; // of scenario.policies
};
// Throws ScenarioError when the configuration cannot be read or is not usable.
std::shared_ptr<const PreparedScenario> prepare(const Scenario& scenario);

// Builds the world a scenario describes, with its script scheduled, booted at
// time zero. The world keeps `prepared` alive. The Scenario forms prepare
// first and throw as prepare does.
std::unique_ptr<World> make_world(std::shared_ptr<const PreparedScenario> prepared,
                                  const platform::ClassRegistry& classes, const RunOptions& options = {});
std::unique_ptr<World> make_world(const Scenario& scenario, const platform::ClassRegistry& classes,
                                  const RunOptions& options = {});
// Runs a scenario to its end; returns the world for inspection.
std::unique_ptr<World> run_scenario(std::shared_ptr<const PreparedScenario> prepared,
                                    const platform::ClassRegistry& classes, const RunOptions& options = {});
std::unique_ptr<World> run_scenario(const Scenario& scenario, const platform::ClassRegistry& classes,
                                    const RunOptions& options = {});

} // namespace adrelay::sim
