// The browser's way into the simulator: scenario text in, the trace as
// `adrelay --json` prints it (or the error with its line and column) out, and
// the figures of many sessions as `adrelay sessions` prints them. Everything
// else is the simulator itself, compiled unchanged.
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/sessions.h"
#include "adrelay/sim/trace.h"

#include <emscripten/bind.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using namespace adrelay;

// What a run gave: the output, or the error as the command line prints it
// after "adrelay: ", with its position when it is in the scenario text.
struct Outcome {
    bool ok = false;
    std::string text;
    std::string error;
    int line = 0, column = 0;
};

Outcome failed(const std::string& message, const std::string& source) {
    Outcome out;
    out.error = message;
    // Messages about the text itself begin "<source>:<line>:<column>: "; one
    // about the configuration file names that file instead.
    const std::string prefix = source + ":";
    if (message.starts_with(prefix)) {
        int line = 0, column = 0;
        if (std::sscanf(message.c_str() + prefix.size(), "%d:%d:", &line, &column) == 2) {
            out.line = line;
            out.column = column;
        }
    }
    return out;
}

Outcome internal_error(const std::exception& e) {
    Outcome out;
    out.error = std::string("internal error: ") + e.what();
    return out;
}

// The JSON Lines `adrelay run FILE --json [--messages]` prints.
Outcome run(const std::string& text, const std::string& source, bool messages) {
    try {
        const sim::Scenario scenario = sim::parse_scenario(text, source, sim::all_classes());
        sim::RunOptions options;
        options.messages = messages;
        options.keep_records = false;
        Outcome out;
        options.sink = [&out](const sim::TraceRecord& r) {
            sim::append_json(r, out.text);
            out.text += '\n';
        };
        sim::run_scenario(scenario, sim::all_classes(), options);
        out.ok = true;
        return out;
    } catch (const sim::ScenarioError& e) {
        return failed(e.what(), source);
    } catch (const std::exception& e) {
        return internal_error(e);
    }
}

// Mean milliseconds of one whole run with its trace kept in memory, as the
// benchmark suite's `Session` times it natively; -1 for a scenario that
// does not run.
double time_runs(const std::string& text, int count) try {
    // Read and prepared once, as the suite's Session and `adrelay sessions`
    // do: what is timed is the session.
    const auto prepared = sim::prepare(sim::parse_scenario(text, "<timed scenario>", sim::all_classes()));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        sim::run_scenario(prepared, sim::all_classes());
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / std::max(count, 1);
} catch (const std::exception&) {
    return -1;
}

// A sweep of `adrelay sessions`, run a slice at a time so that the page can
// show its progress; the slices' figures add up to the unsplit run's.
class Sweep {
public:
    Sweep(const std::string& text, const std::string& source, double n, int slices) {
        try {
            if (!(n >= 1 && n <= 1e9)) throw sim::InputError("sessions: expected -n from 1 to 1000000000");
            report_.n = static_cast<std::uint64_t>(n);
            slices_ = static_cast<std::uint64_t>(std::clamp<double>(slices, 1, n));
            scenario_ = sim::parse_scenario(text, source, sim::all_classes());
            report_.scenario_digest = sim::scenario_digest(text);
            report_.seed = scenario_.options.seed;
            report_.slices = {1};
        } catch (const sim::ScenarioError& e) {
            error_ = failed(e.what(), source);
        }
    }

    // Runs the next slice; returns the sessions done so far.
    double step() {
        if (finished()) return static_cast<double>(report_.figures.sessions);
        try {
            sim::SessionsRun slice;
            slice.n = report_.n;
            slice.shard = ++slice_;
            slice.shards = slices_;
            report_.figures.merge(sim::run_sessions(scenario_, sim::all_classes(), slice));
        } catch (const sim::ScenarioError& e) {
            error_ = failed(e.what(), scenario_.source);
        } catch (const std::exception& e) {
            error_ = internal_error(e);
        }
        return static_cast<double>(report_.figures.sessions);
    }

    [[nodiscard]] bool finished() const { return !error_.error.empty() || slice_ == slices_; }
    [[nodiscard]] Outcome error() const { return error_; }
    // What `adrelay sessions FILE -n N --json` prints.
    [[nodiscard]] std::string json() const { return sim::to_json(report_).dump(2) + "\n"; }
    // What it prints without --json.
    [[nodiscard]] std::string text() const { return sim::to_text(report_); }

private:
    sim::Scenario scenario_;
    sim::SessionsReport report_;
    std::uint64_t slices_ = 1, slice_ = 0;
    Outcome error_;
};

} // namespace

EMSCRIPTEN_BINDINGS(adrelay) {
    emscripten::value_object<Outcome>("Outcome")
        .field("ok", &Outcome::ok)
        .field("text", &Outcome::text)
        .field("error", &Outcome::error)
        .field("line", &Outcome::line)
        .field("column", &Outcome::column);
    emscripten::function("run", &run);
    emscripten::function("timeRuns", &time_runs);
    emscripten::function(
        "defaultScenario", +[] { return sim::default_scenario_text(); });
    emscripten::class_<Sweep>("Sweep")
        .constructor<std::string, std::string, double, int>()
        .function("step", &Sweep::step)
        .function("finished", &Sweep::finished)
        .function("error", &Sweep::error)
        .function("json", &Sweep::json)
        .function("text", &Sweep::text);
}
