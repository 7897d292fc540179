#pragma once

#include "adrelay/platform/registry.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/world.h"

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
    std::optional<double> until; // overrides the scenario's run length
    bool messages = false;       // trace named messages and delayed calls
    std::function<void(const TraceRecord&)> sink;
    bool keep_records = true;
};

// Runs one script action now, as the script does from the main loop.
void perform(World& world, const ScriptAction& action);

// Builds the world a scenario describes, with its script scheduled, booted at
// time zero. Throws ScenarioError when the configuration cannot be read.
std::unique_ptr<World> make_world(const Scenario& scenario, const platform::ClassRegistry& classes,
                                  const RunOptions& options = {});
// Runs a scenario to its end; returns the world for inspection.
std::unique_ptr<World> run_scenario(const Scenario& scenario, const platform::ClassRegistry& classes,
                                    const RunOptions& options = {});

} // namespace adrelay::sim
