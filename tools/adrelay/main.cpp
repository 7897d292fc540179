// adrelay: runs the mediation layer on the simulated platform and prints the
// trace of everything it does.
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/trace.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBadInput = 2;
// A fault of adrelay itself, not of its input (as sysexits' EX_SOFTWARE).
constexpr int kInternalError = 70;

// Replaces this process with the benchmark binary built beside it.
int run_bench(const std::vector<std::string>& extra) {
#ifdef ADRELAY_BENCH_PATH
    std::vector<std::string> args{ADRELAY_BENCH_PATH, "--table"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    execv(argv[0], argv.data());
    std::perror("adrelay: bench: cannot run " ADRELAY_BENCH_PATH);
#else
    (void)extra;
    std::cerr << "adrelay: bench: this build has no benchmark suite (ADRELAY_BUILD_BENCH is off)\n";
#endif
    return kBadInput;
}

int run_command(int argc, char** argv) {
    using namespace adrelay;

    CLI::App app{"adrelay: run the ad mediation layer on the simulated platform and print its trace.\n"
                 "With no command, runs the built-in default scenario."};
    app.set_version_flag("--version", "adrelay 0.1.0");
    bool json_lines = false;
    bool messages = false;
    std::optional<double> until;
    std::string file;
    app.add_flag("--json", json_lines, "Print the trace as JSON Lines");
    app.add_flag("--messages", messages, "Also trace named messages and delayed calls");
    app.add_option("--until", until, "Stop after this many seconds of virtual time")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                std::size_t used = 0;
                double value = -1;
                try {
                    value = std::stod(text, &used);
                } catch (const std::exception&) {
                    used = 0;
                }
                if (used != text.size() || !(value >= 0) || value > 1e9)
                    return "expected a number of seconds from 0 to 1e9, got \"" + text + "\"";
                return {};
            },
            "SECONDS", "seconds"))
        ->type_name("SECONDS");
    CLI::App* run = app.add_subcommand("run", "Run a scenario file");
    run->add_option("FILE", file, "Scenario file (JSON)")->required();
    run->fallthrough(); // the options above may follow the file too
    CLI::App* bench = app.add_subcommand(
        "bench", "Run the benchmark suite and print its costs as ratios of a virtual call measured in the same "
                 "run (further options go to the suite, e.g. --benchmark_filter=Session)");
    bench->allow_extras();
    app.require_subcommand(0, 1);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "adrelay: " << e.what() << "\n(run 'adrelay --help' for usage)\n";
        return kBadInput;
    }

    if (bench->parsed()) return run_bench(bench->remaining());

    const auto& classes = sim::all_classes();
    sim::Scenario scenario;
    try {
        scenario = run->parsed() ? sim::load_scenario(file, classes)
                                 : sim::parse_scenario(sim::default_scenario_text(), "<default scenario>", classes);
    } catch (const sim::ScenarioError& e) {
        std::cerr << "adrelay: " << e.what() << '\n';
        return kBadInput;
    }

    sim::RunOptions options;
    options.until = until;
    options.messages = messages;
    options.keep_records = false;
    options.sink = [json_lines](const sim::TraceRecord& r) {
        const std::string line = json_lines ? sim::format_json(r) : sim::format_text(r);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    };
    try {
        auto world = sim::make_world(scenario, classes, options);
        world->run_until(sim::World::to_us(until.value_or(scenario.run_seconds)));
    } catch (const sim::ScenarioError& e) {
        std::cerr << "adrelay: " << e.what() << '\n';
        return kBadInput;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Whatever escapes is reported on one line; the process never aborts.
    try {
        return run_command(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "adrelay: internal error: " << e.what() << '\n';
    } catch (...) {
        std::cerr << "adrelay: internal error: an unknown exception\n";
    }
    return kInternalError;
}
