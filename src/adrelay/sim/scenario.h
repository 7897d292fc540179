#pragma once

#include "adrelay/platform/configuration.h"
#include "adrelay/platform/registry.h"
#include "adrelay/sim/fakes.h"
#include "adrelay/sim/game.h"
#include "adrelay/sim/json_input.h"
#include "adrelay/sim/world.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace adrelay::sim {

// Bad scenario input: the message names the file, the line and column, and
// what was expected. The configuration and stored-settings readers throw
// the same error.
using ScenarioError = InputError;

struct ScriptAction {
    std::int64_t at_us = 0;
    std::string action; // see docs/scenario.md
    std::string target; // scene, template, object, network or button
    std::string name;   // message or callback
    CallbackArgs args;
};

struct Scenario {
    std::string source = "<default>";
    WorldOptions options;
    double run_seconds = 120.0;
    std::map<std::string, int> settings;
    std::optional<std::string> settings_file;
    std::optional<std::string> config_file; // resolved against the scenario's folder
    platform::Configuration config;         // each key with its place in the scenario
    // The mediation policies (the layer's "policies." keys), replacing those
    // of the configuration file as a whole when the scenario gives them.
    std::optional<std::map<std::string, std::string>> mediation_policies;
    std::vector<PolicyEntry> policies;
    Viewer viewer;
    Faults faults;
    bool trace_messages = false;
    // Scene data replacing or adding to the reference game.
    std::vector<ObjectSpec> templates;
    std::vector<SceneSpec> scenes;
    std::optional<std::string> first_scene;
    std::vector<ScriptAction> script;
};

// Parses scenario text; `source` names it in error messages. Classes and
// fields named by scene data are checked against `classes`.
Scenario parse_scenario(const std::string& text, const std::string& source, const platform::ClassRegistry& classes);
// Reads and parses a file. Throws ScenarioError for every kind of bad input.
// `text`, when given, receives what was read, so a caller that needs the
// bytes too (a digest) reads the file once and sees what was parsed.
Scenario load_scenario(const std::string& path, const platform::ClassRegistry& classes, std::string* text = nullptr);

// Reads a configuration file: a JSON object of strings. Throws ScenarioError.
platform::Configuration load_configuration(const std::string& path);
// The same from text; `source` names it in error messages.
platform::Configuration parse_configuration(std::string text, const std::string& source);

} // namespace adrelay::sim
