// adrelay: runs the mediation layer on the simulated platform and prints the
// trace of everything it does.
#include "adrelay/sim/compare.h"
#include "adrelay/sim/gui.h"
#include "adrelay/sim/json_input.h"
#include "adrelay/sim/plots.h"
#include "adrelay/sim/report.h"
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/sessions.h"
#include "adrelay/sim/summary.h"
#include "adrelay/sim/trace.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBadInput = 2;
// A fault of adrelay itself, not of its input (as sysexits' EX_SOFTWARE).
constexpr int kInternalError = 70;

// A bar on standard error while a sweep runs, for runs over a second, and
// only on a terminal: piped or redirected output stays clean.
class ProgressBar {
public:
    ProgressBar() : on_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}
    void operator()(std::uint64_t done, std::uint64_t total) {
        if (!on_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
        constexpr int kWidth = 40;
        const int filled = total == 0 ? kWidth : static_cast<int>(done * kWidth / total);
        std::fprintf(stderr, "\r[%s%s] %llu/%llu", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(),
                     static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
        if (done == total) std::fputc('\n', stderr);
    }

private:
    bool on_;
    std::chrono::steady_clock::time_point start_;
};

// "K/M" with 1 <= K <= M.
std::string check_shard(std::string& text) {
    const auto slash = text.find('/');
    const auto digits = [](const std::string& t) {
        return !t.empty() && t.size() < 10 && t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (slash == std::string::npos || !digits(text.substr(0, slash)) || !digits(text.substr(slash + 1)))
        return "expected K/M, the K-th of M slices, got \"" + text + "\"";
    const auto k = std::stoull(text.substr(0, slash)), m = std::stoull(text.substr(slash + 1));
    if (k < 1 || k > m) return "expected 1 <= K <= M in K/M, got \"" + text + "\"";
    return {};
}

void write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw adrelay::sim::InputError(path + ": cannot write the file");
}

void print_report(const adrelay::sim::SessionsReport& report, bool json) {
    const std::string out = json ? adrelay::sim::to_json(report).dump(2) + "\n" : adrelay::sim::to_text(report);
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// Prints a comparison and returns its figures.
std::vector<adrelay::sim::Figure> print_comparison(const adrelay::sim::ComparisonReport& report, bool json,
                                                   unsigned threads, const std::string& a, const std::string& b) {
    using namespace adrelay;
    const auto figures = sim::compare_figures(report.joined_a(), report.joined_b(), threads);
    const std::string out = json ? sim::json_text(report, figures) : sim::comparison_text(report, figures, a, b);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return figures;
}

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

    CLI::App* sessions = app.add_subcommand("sessions", "Run many independent sessions of a scenario and print "
                                                        "their figures");
    std::string sessions_file;
    std::uint64_t n = 0;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::string shard = "1/1";
    sessions->add_option("FILE", sessions_file, "Scenario file (JSON)")->required();
    // What both sweeps of many sessions take.
    const auto add_sweep = [&](CLI::App* command, const char* n_help, std::string& html) {
        command->add_option("-n", n, n_help)->required()->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 40));
        command->add_option("--threads", threads, "Threads to spread them over (default: every core)")
            ->check(CLI::Range(1u, 4096u));
        command->add_option("--shard", shard, "Run only the K-th of M slices of the session indices")
            ->type_name("K/M")
            ->check(CLI::Validator(check_shard, "K/M", "shard"));
        command->add_option("--html", html, "Also write the figures and their plots as one HTML page")
            ->type_name("OUT.html");
        command->fallthrough();
    };
    std::string sessions_html;
    add_sweep(sessions, "Number of sessions", sessions_html);

    CLI::App* compare = app.add_subcommand("compare", "Run N sessions of each of two scenarios, paired, and print "
                                                      "each figure's difference with its 95 % interval");
    std::vector<std::string> compare_files;
    std::string compare_html;
    compare->add_option("FILES", compare_files, "Scenario files A and B (JSON)")->required()->expected(2);
    add_sweep(compare, "Number of sessions of each", compare_html);

    CLI::App* merge = app.add_subcommand("merge", "Combine the --json outputs of slices of one sweep");
    std::vector<std::string> merge_files;
    merge->add_option("FILES", merge_files, "Outputs of 'adrelay sessions --json --shard K/M'")->required();
    merge->fallthrough();
    CLI::App* report = app.add_subcommand("report", "Run a scenario (default: the built-in one) and write its "
                                                    "timeline");
    std::string report_file, html_out, perfetto_out;
    report->add_option("FILE", report_file, "Scenario file (JSON)");
    report->add_option("--html", html_out, "Write the timeline as one self-contained HTML page")->type_name("OUT.html");
    report->add_option("--perfetto", perfetto_out, "Write the timeline in the Trace Event Format")
        ->type_name("OUT.json");
    report->fallthrough();
    CLI::App* panel = app.add_subcommand("panel", "Run a scenario and draw the last GUI pass of a test panel "
                                                  "as an SVG picture");
    std::string panel_file, svg_out, panel_owner;
    panel->add_option("FILE", panel_file, "Scenario file (JSON)")->required();
    panel->add_option("--svg", svg_out, "Write the picture here")->type_name("OUT.svg")->required();
    panel
        ->add_option("--panel", panel_owner,
                     "The panel as the trace names it (Panel/ogury2); by default the one that drew last")
        ->type_name("OBJECT/CLASS");
    panel->fallthrough();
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
    const auto sweep_of = [&](ProgressBar& bar) {
        sim::SessionsRun sweep;
        sweep.n = n;
        sweep.threads = threads;
        const auto slash = shard.find('/');
        sweep.shard = std::stoull(shard.substr(0, slash));
        sweep.shards = std::stoull(shard.substr(slash + 1));
        sweep.progress = std::ref(bar);
        return sweep;
    };

    if (merge->parsed()) {
        try {
            std::vector<std::string> texts;
            for (const std::string& f : merge_files) {
                std::string& text = texts.emplace_back();
                if (const auto err = sim::read_whole_file(f, text))
                    throw sim::InputError(f + ": cannot read the file: " + err.message());
            }
            if (sim::is_comparison_json(sim::JsonText(texts.front(), merge_files.front()).root())) {
                std::vector<sim::ComparisonReport> reports;
                for (std::size_t i = 0; i < texts.size(); ++i)
                    reports.push_back(sim::comparison_from_json(texts[i], merge_files[i]));
                print_comparison(sim::merge_comparisons(std::move(reports), merge_files), json_lines, threads, "", "");
                return 0;
            }
            std::vector<sim::SessionsReport> reports;
            for (std::size_t i = 0; i < texts.size(); ++i)
                reports.push_back(sim::report_from_json(texts[i], merge_files[i]));
            print_report(sim::merge_reports(reports, merge_files), json_lines);
        } catch (const sim::InputError& e) {
            std::cerr << "adrelay: " << e.what() << '\n';
            return kBadInput;
        }
        return 0;
    }

    if (sessions->parsed()) {
        try {
            std::string text;
            if (const auto err = sim::read_whole_file(sessions_file, text))
                throw sim::InputError(sessions_file + ": cannot read the file: " + err.message());
            const sim::Scenario scenario = sim::load_scenario(sessions_file, classes);
            ProgressBar bar;
            const sim::SessionsRun sweep = sweep_of(bar);
            sim::SessionsReport report;
            report.scenario_digest = sim::scenario_digest(text);
            report.seed = scenario.options.seed;
            report.n = n;
            report.shards = sweep.shards;
            report.slices = {sweep.shard};
            if (sessions_html.empty()) {
                report.figures = sim::run_sessions(scenario, classes, sweep);
            } else {
                const sim::Samples samples = sim::run_samples(scenario, classes, sweep, &report.figures);
                write(sessions_html, sim::plots_html("adrelay sessions: " + sessions_file,
                                                     {{"A", sessions_file, &samples}}, sim::sample_figures(samples)));
            }
            print_report(report, json_lines);
        } catch (const sim::InputError& e) {
            std::cerr << "adrelay: " << e.what() << '\n';
            return kBadInput;
        }
        return 0;
    }

    if (compare->parsed()) {
        try {
            sim::Scenario scenarios[2];
            sim::SweepId ids[2];
            for (int i = 0; i < 2; ++i) {
                std::string text;
                if (const auto err = sim::read_whole_file(compare_files[i], text))
                    throw sim::InputError(compare_files[i] + ": cannot read the file: " + err.message());
                scenarios[i] = sim::load_scenario(compare_files[i], classes);
                ids[i] = {sim::scenario_digest(text), scenarios[i].options.seed};
            }
            ProgressBar bar;
            const sim::SessionsRun sweep = sweep_of(bar);
            const sim::ComparisonReport report =
                sim::run_comparison(scenarios[0], ids[0], scenarios[1], ids[1], classes, sweep);
            const auto figures = print_comparison(report, json_lines, threads, compare_files[0], compare_files[1]);
            if (!compare_html.empty()) {
                const sim::Samples a = report.joined_a(), b = report.joined_b();
                write(compare_html,
                      sim::plots_html("adrelay compare: " + compare_files[0] + " against " + compare_files[1],
                                      {{"A", compare_files[0], &a}, {"B", compare_files[1], &b}}, figures));
            }
        } catch (const sim::InputError& e) {
            std::cerr << "adrelay: " << e.what() << '\n';
            return kBadInput;
        }
        return 0;
    }

    if (report->parsed() && html_out.empty() && perfetto_out.empty()) {
        std::cerr << "adrelay: report: expected --html OUT.html, --perfetto OUT.json or both\n";
        return kBadInput;
    }
    if (report->parsed()) file = report_file;
    if (panel->parsed()) file = panel_file;
    const bool from_file = run->parsed() || panel->parsed() || (report->parsed() && !report_file.empty());

    sim::Scenario scenario;
    try {
        scenario = from_file ? sim::load_scenario(file, classes)
                             : sim::parse_scenario(sim::default_scenario_text(), "<default scenario>", classes);
    } catch (const sim::ScenarioError& e) {
        std::cerr << "adrelay: " << e.what() << '\n';
        return kBadInput;
    }

    if (report->parsed()) {
        sim::RunOptions options;
        options.until = until;
        // The waterfall runs are read off the named messages.
        options.messages = true;
        try {
            const auto world = sim::run_scenario(scenario, classes, options);
            const auto& records = world->trace().records();
            const std::string title = "adrelay: " + (from_file ? file : std::string("the default scenario"));
            if (!html_out.empty()) write(html_out, sim::html_report(records, title));
            if (!perfetto_out.empty()) write(perfetto_out, sim::trace_events(records).dump() + "\n");
        } catch (const sim::InputError& e) {
            std::cerr << "adrelay: " << e.what() << '\n';
            return kBadInput;
        }
        return 0;
    }

    if (panel->parsed()) {
        sim::RunOptions options;
        options.until = until;
        options.keep_records = false;
        try {
            const auto world = sim::run_scenario(scenario, classes, options);
            const sim::GuiPass* pass = world->last_gui_pass(panel_owner);
            if (pass == nullptr)
                throw sim::InputError(file + ": " +
                                      (panel_owner.empty() ? std::string("no test panel drew anything")
                                                           : "the panel " + panel_owner + " drew nothing") +
                                      " in the run");
            write(svg_out, sim::to_svg(*pass));
        } catch (const sim::InputError& e) {
            std::cerr << "adrelay: " << e.what() << '\n';
            return kBadInput;
        }
        return 0;
    }

    sim::RunOptions options;
    options.until = until;
    options.messages = messages;
    options.keep_records = false;
    sim::RunSummary summary;
    // One line buffer for the whole run: a text record costs no allocation
    // once it has grown to the longest line.
    std::string line;
    options.sink = [json_lines, &summary, &line](const sim::TraceRecord& r) {
        if (json_lines) {
            line = sim::format_json(r);
        } else {
            line.clear();
            sim::append_text(r, line);
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        summary.see(r);
    };
    try {
        auto world = sim::make_world(scenario, classes, options);
        world->run_until(sim::World::to_us(until.value_or(scenario.run_seconds)));
        // Standard output holds the trace alone, in either form, so it can be
        // piped or compared; the summary is for the person at the terminal.
        std::fflush(stdout);
        std::cerr << '\n' << summary.text(world->now_us());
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
