/*
 * Runs a scenario while recording it to a file, and replays such a file, turning both sessions
 * into text with the same formatter so that they can be compared line by line. A scenario file is
 * read as text, parsed, then run in a world whose trace goes to a string while a recording
 * attached as its seam writes the file. A replay needs only that file's path and gives back its
 * own trace and the divergence, if there was one. The files live in a folder that belongs to the
 * test process.
 */
#include "record_fixture.h"

#include "adrelay/sim/trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace adrelay::testing {

// One folder per test process: CTest runs the cases of a suite side by side,
// and several do record the same scenario under the same name.
std::string temp_path(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("adrelay_record_tests." + std::to_string(static_cast<long long>(getpid())));
    std::filesystem::create_directories(dir);
    // Gone with the process, whichever way its tests ended.
    static const struct Remove {
        std::filesystem::path dir;
        ~Remove() {
            // The overload taking an error code reports failure without throwing; an exception
            // leaving a destructor would terminate the process.
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    } remove{dir};
    return (dir / name).string();
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

RecordedRun record(const sim::Scenario& scenario, const std::string& name, std::optional<double> until,
                   const std::string& game) {
    RecordedRun run;
    run.recording = temp_path(name + ".jsonl");
    std::FILE* file = std::fopen(run.recording.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    platform::FileSink sink(file);
    // Declared out here because before_boot fills it while make_world runs, and it has to last
    // until the run is over. Attaching it before boot puts the start-up calls into the recording
    // too.
    std::unique_ptr<sim::Recording> recording;
    auto prepared = sim::prepare(scenario);
    sim::RunOptions options;
    options.keep_records = false;
    options.sink = [&run](const sim::TraceRecord& r) { run.trace += sim::format_text(r) + "\n"; };
    options.before_boot = [&](sim::World& world) {
        recording = std::make_unique<sim::Recording>(world, sink);
        recording->start(scenario, game);
        world.set_seam(recording.get());
    };
    auto world = sim::make_world(prepared, sim::all_classes(), options);
    world->run_until(sim::World::to_us(until.value_or(scenario.run_seconds)));
    // Finish first, while the file is still open to take the last lines; then detach the recording
    // from the world and close the file.
    recording->finish();
    world->set_seam(nullptr);
    std::fclose(file);
    return run;
}

RecordedRun record_text(const std::string& scenario_json, const std::string& name, std::optional<double> until) {
    const sim::Scenario scenario = sim::parse_scenario(scenario_json, name, sim::all_classes());
    const auto j = nlohmann::json::parse(scenario_json);
    return record(scenario, name, until, j.contains("game") ? j["game"].dump() : std::string());
}

RecordedRun record_file(const std::string& path) {
    return record_text(read_text(path), std::filesystem::path(path).stem().string());
}

Replayed replay(const std::string& recording, const sim::ReplayOptions& options) {
    Replayed out;
    // A copy keeps the caller's seed and configuration file, but the sink and keep_records are
    // replaced.
    sim::ReplayOptions o = options;
    o.keep_records = false;
    o.sink = [&out](const sim::TraceRecord& r) { out.trace += sim::format_text(r) + "\n"; };
    out.divergence = sim::replay_recording(recording, sim::all_classes(), o).divergence;
    return out;
}

} // namespace adrelay::testing

namespace adrelay::testing {

void expect_same_trace(const std::string& expected, const std::string& got) {
    if (expected == got) return;
    std::istringstream a(expected), b(got);
    std::string la, lb;
    for (int line = 1;; ++line) {
        const bool more_a = static_cast<bool>(std::getline(a, la));
        const bool more_b = static_cast<bool>(std::getline(b, lb));
        if (!more_a && !more_b) break;
        // The flags are compared as well as the text: a trace that has ended leaves an empty
        // string, which would equal a blank line in the other.
        if (la != lb || more_a != more_b) {
            ADD_FAILURE() << "the traces part at line " << line << ":\n  recorded: " << (more_a ? la : "(end)")
                          << "\n  replayed: " << (more_b ? lb : "(end)");
            return;
        }
    }
}

} // namespace adrelay::testing
