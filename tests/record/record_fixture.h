#pragma once

// Recording a session and replaying it, for the tests: traces as the text
// `adrelay run` prints.
#include "adrelay/sim/recording.h"
#include "adrelay/sim/replay.h"
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace adrelay::testing {

struct RecordedRun {
    std::string trace;     // as text
    std::string recording; // the path of the recording written
};

// Runs a scenario to its end (or `until` seconds) with a recording, into a
// file of the test's temporary folder named after `name`.
RecordedRun record(const sim::Scenario& scenario, const std::string& name, std::optional<double> until = {},
                   const std::string& game = {});
RecordedRun record_file(const std::string& path);
RecordedRun record_text(const std::string& scenario_json, const std::string& name, std::optional<double> until = {});

struct Replayed {
    std::string trace;
    std::optional<std::string> divergence;
};
Replayed replay(const std::string& recording, const sim::ReplayOptions& options = {});

// Fails with the first line where the traces part.
void expect_same_trace(const std::string& expected, const std::string& got);

// A file of the test's temporary folder.
std::string temp_path(const std::string& name);
std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);

} // namespace adrelay::testing
