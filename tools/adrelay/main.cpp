// adrelay: runs the mediation layer on the simulated platform and prints the
// trace of everything it does.
#include "adrelay/sim/compare.h"
#include "adrelay/sim/gui.h"
#include "adrelay/sim/json_input.h"
#include "adrelay/sim/plots.h"
#include "adrelay/sim/recording.h"
#include "adrelay/sim/replay.h"
#include "adrelay/sim/report.h"
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/sessions.h"
#include "adrelay/sim/summary.h"
#include "adrelay/sim/trace.h"

#include <CLI/CLI.hpp>

#include <charconv>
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

// Exit status for refused options, input that can't be read or doesn't parse, and an output file
// that can't be written: run_command maps both ParseError and InputError to it, and run_bench
// returns it when the suite doesn't start.
constexpr int kBadInput = 2;
// A replay that met something its recording does not hold.
constexpr int kDiverged = 3;
// A fault of adrelay itself, not of its input (as sysexits' EX_SOFTWARE).
constexpr int kInternalError = 70;

// A bar on standard error while a sweep runs, for runs over a second, and
// only on a terminal: piped or redirected output stays clean.
class ProgressBar {
public:
    // The clock starts at construction, so a bar is built right before its sweep; made earlier,
    // the time spent loading scenarios would count towards the one-second delay.
    ProgressBar() : on_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}
    // Called with the sessions done so far and the total, not with increments. The bar keeps no
    // count of its own, so the sweep has to pass running figures.
    void operator()(std::uint64_t done, std::uint64_t total) {
        if (!on_ || std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) return;
        constexpr int kWidth = 40;
        // Multiplies before dividing to keep the fraction: 250 of 1000 gives 250 * 40 / 1000 = 10
        // marks. With -n capped at 2^40 the product stays far below 64 bits. A total of zero is
        // drawn as a full bar instead of dividing by zero.
        const int filled = total == 0 ? kWidth : static_cast<int>(done * kWidth / total);
        // The carriage return redraws over the same terminal line, and marks plus spaces add up to
        // 40, so the closing bracket stays in place.
        std::fprintf(stderr, "\r[%s%s] %llu/%llu", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(),
                     static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
        // Only a finished sweep ends the line, so that what is printed next starts on a fresh one.
        // A sweep done within the first second has already returned above and leaves no blank line
        // behind.
        if (done == total) std::fputc('\n', stderr);
    }

private:
    bool on_;
    std::chrono::steady_clock::time_point start_;
};

// "K/M" with 1 <= K <= M.
std::string check_shard(std::string& text) {
    // Splits at the first slash, so a second one lands in the M part and fails the digit test:
    // "1/2/3" leaves "2/3".
    const auto slash = text.find('/');
    // At most nine digits, so each part is below 10^9 and std::stoull can neither throw here nor
    // later in sweep_of, which parses the same text again without checks.
    const auto digits = [](const std::string& t) {
        return !t.empty() && t.size() < 10 && t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (slash == std::string::npos || !digits(text.substr(0, slash)) || !digits(text.substr(slash + 1)))
        return "expected K/M, the K-th of M slices, got \"" + text + "\"";
    const auto k = std::stoull(text.substr(0, slash)), m = std::stoull(text.substr(slash + 1));
    // M needs no test of its own against zero: K is at least 1 by then, so "1/0" fails as K > M.
    if (k < 1 || k > m) return "expected 1 <= K <= M in K/M, got \"" + text + "\"";
    return {};
}

// A whole number from `min` to `max`, as written in decimal: the value is
// passed on without its leading zeros, since the parser would read "010" as
// octal.
CLI::Validator whole_number(std::uint64_t min, std::uint64_t max) {
    return CLI::Validator(
        [min, max](std::string& text) -> std::string {
            const std::string range = std::to_string(min) + " to " + std::to_string(max);
            // Digits only, so a sign, a space, a fraction or an "0x" prefix is refused before any
            // conversion.
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                return "\"" + text + "\" is not a whole number; expected one from " + range;
            std::uint64_t value = 0;
            // A number too large for 64 bits comes back from from_chars as an error code and gets
            // the same message as one outside the range.
            if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc() || value < min ||
                value > max)
                return "expected a whole number from " + range + ", got " + text;
            // Changes the caller's text, so this validator has to be attached with transform();
            // check() would discard the change. "010" becomes "10" and is then read as ten.
            text = std::to_string(value);
            return {};
        },
        "");
}

// A number of seconds of virtual time.
std::string check_seconds(std::string& text) {
    std::size_t used = 0;
    // Starts out of range so that a failed conversion is refused. For empty text, used and the
    // size are both 0 and the length test alone would let it through; the -1 is what catches it.
    double value = -1;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The length test refuses trailing text: "5s" converts one character of two. Writing !(value
    // >= 0) instead of value < 0 also refuses NaN, which compares false with everything, and the
    // upper bound refuses infinity.
    if (used != text.size() || !(value >= 0) || value > 1e9)
        return "expected a number of seconds from 0 to 1e9, got \"" + text + "\"";
    return {};
}

// 123456 as "123,456".
std::string with_commas(std::size_t n) {
    std::string digits = std::to_string(n);
    // Works from the right, so an insertion never shifts a position still to be used: 1234567 gets
    // a comma at 4, then at 1, giving "1,234,567". Stopping at 3 keeps a comma from the front of
    // "123456".
    for (std::size_t i = digits.size(); i > 3; i -= 3)
        digits.insert(i - 3, 1, ',');
    return digits;
}

// Writes a command's output file and says so: its output is the file, so
// nothing else would show that it worked.
void write(const std::string& path, const std::string& text) {
    // Binary mode writes the bytes as given, so the size reported below is the size of the file;
    // an existing file is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check because buffered text may reach the disk only now; a full disk would
    // otherwise go unnoticed until the destructor, which reports nothing. A failed open also shows
    // in the test below.
    out.close();
    if (!out) throw adrelay::sim::InputError(path + ": cannot write the file");
    std::cerr << "adrelay: wrote " << path << " (" << with_commas(text.size()) << " bytes)\n";
}

// The text is built whole and written to standard output in one call. This JSON form is what the
// merge command reads back.
void print_report(const adrelay::sim::SessionsReport& report, bool json) {
    const std::string out = json ? adrelay::sim::to_json(report).dump(2) + "\n" : adrelay::sim::to_text(report);
    std::fwrite(out.data(), 1, out.size(), stdout);
}

// The options more than one command takes, each declared here once. A
// command takes only those it acts on, so that a --messages given to
// `sessions` is refused rather than ignored.
struct Common {
    bool json = false;
    bool messages = false;
    // Empty when the option is not given, which differs from an explicit 0: run_run then falls
    // back on the scenario's own run_seconds.
    std::optional<double> until;
};

// Bits to be combined, so one add_common call can declare any subset; a new option needs the next
// free power of two, 8.
enum Shared : unsigned { kJson = 1, kMessages = 2, kUntil = 4, kTraceOptions = kJson | kMessages | kUntil };

// Binds the options to the caller's Common. The top-level app and the commands all pass the same
// one, so --json lands in one field whether it stands before or after the command name. json_help
// exists because for sessions, compare and merge the flag means figures, not a trace.
void add_common(CLI::App& app, Common& common, unsigned shared,
                const std::string& json_help = "Print the trace as JSON Lines") {
    if (shared & kJson) app.add_flag("--json", common.json, json_help);
    if (shared & kMessages) app.add_flag("--messages", common.messages, "Also trace named messages and delayed calls");
    if (shared & kUntil)
        app.add_option("--until", common.until, "Stop after this many seconds of virtual time")
            ->check(CLI::Validator(check_seconds, ""))
            ->type_name("SECONDS");
}

// The shared options before a command name are the command's own; one it
// does not take is refused there too.
void check_taken(const CLI::App& app, const CLI::App& command) {
    // Looks up each option that was given by name in the command. For `adrelay --messages sessions
    // FILE` the sessions command has no such option, so this throws a ParseError, which
    // run_command reports like any other usage error.
    for (const CLI::Option* option : app.get_options())
        if (option->count() > 0 && command.get_option_no_throw(option->get_name()) == nullptr)
            throw CLI::ParseError(command.get_name() + " takes no " + option->get_name(), CLI::ExitCodes::ExtrasError);
}

struct RunArgs {
    std::string file, record;
};

// Empty strings and an empty seed mean "not given"; run_replay passes on only a config that was
// given.
struct ReplayArgs {
    std::string file, scenario, config;
    std::optional<std::uint64_t> seed;
};

// What every sweep of many sessions takes.
struct SweepArgs {
    std::uint64_t n = 0;
    // hardware_concurrency() may return 0 when the count is unknown, hence the floor of one
    // thread.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    // The whole sweep written as a slice, so sweep_of needs no separate case for an unsplit run.
    std::string shard = "1/1";
    std::string html;
};

// Derives from SweepArgs so that add_sweep can fill, and sweep_of can read, the arguments of
// sessions and compare alike.
struct SessionsArgs : SweepArgs {
    std::string file;
};

struct CompareArgs : SweepArgs {
    std::vector<std::string> files; // A and B
};

// file may stay empty, which picks the built-in scenario; of html and perfetto at least one is
// required, a rule run_report enforces since the parser does not.
struct ReportArgs {
    std::string file, html, perfetto;
};

struct PanelArgs {
    std::string file, svg, panel;
};

// The bracketed name takes the place of a file path as the scenario's source.
adrelay::sim::Scenario default_scenario() {
    using namespace adrelay;
    return sim::parse_scenario(sim::default_scenario_text(), "<default scenario>", sim::all_classes());
}

// For commands that need only the parsed scenario. run, sessions and compare call load_scenario
// themselves because they also need the file's text, for the recording or the digest.
adrelay::sim::Scenario load(const std::string& file) {
    return adrelay::sim::load_scenario(file, adrelay::sim::all_classes());
}

// Where a trace goes: standard output, a record a line, with the summary
// read off it.
class TracePrinter {
public:
    explicit TracePrinter(bool json) : json_(json) {}
    std::function<void(const adrelay::sim::TraceRecord&)> sink() {
        // Captures this, so the printer must stay where it is and outlive the world that calls the
        // sink; callers declare it before the world for that reason.
        return [this](const adrelay::sim::TraceRecord& r) {
            // clear() keeps the capacity, which is what lets the next record reuse the buffer.
            line_.clear();
            if (json_)
                adrelay::sim::append_json(r, line_);
            else
                adrelay::sim::append_text(r, line_);
            line_ += '\n';
            std::fwrite(line_.data(), 1, line_.size(), stdout);
            summary_.see(r);
        };
    }
    // Standard output holds the trace alone, in either form, so it can be
    // piped or compared; the summary is for the person at the terminal.
    void summary(std::int64_t stopped_us) const {
        // Standard output is buffered and standard error is not; without the flush the summary
        // could appear in the middle of the trace on a terminal.
        std::fflush(stdout);
        std::cerr << '\n' << summary_.text(stopped_us);
    }

private:
    bool json_;
    // One line buffer for the whole run: a record, text or JSON, costs no
    // allocation once it has grown to the longest line.
    std::string line_;
    adrelay::sim::RunSummary summary_;
};

// Plays the scenario with its trace on standard output, then the summary;
// with `record`, records it the way a port would.
int run_run(const adrelay::sim::Scenario& scenario, const Common& common, const std::string& record = {},
            const std::string& scenario_text = {}) {
    using namespace adrelay;
    sim::RunOptions options;
    options.until = common.until;
    options.messages = common.messages;
    // Records go to the sink as they happen and are not needed afterwards, so the run doesn't hold
    // them in memory.
    options.keep_records = false;
    TracePrinter printer(common.json);
    options.sink = printer.sink();
    std::optional<sim::RecordingFile> recording;
    // The hook has to be in the options before make_world sees them. The recording is declared
    // before the world, so it is destroyed after it.
    if (!record.empty()) options.before_boot = recording.emplace(record).attach(scenario, scenario_text);
    auto world = sim::make_world(scenario, sim::all_classes(), options);
    world->run_until(sim::World::to_us(common.until.value_or(scenario.run_seconds)));
    // Finished once the run is over and before the summary, so a failure that throws here is
    // reported without a summary suggesting success.
    if (recording) recording->finish();
    printer.summary(world->now_us());
    return 0;
}

// Plays a recording with its trace on standard output, as run prints one;
// or writes it as a scenario.
int run_replay(const ReplayArgs& args, const Common& common) {
    using namespace adrelay;
    // Runs first in both modes: it yields the truncated and dropped counts. Those two only cause
    // warnings, and the replay goes on.
    const sim::RecordingSummary checked = sim::check_recording(args.file);
    // With --scenario nothing is played, so --json, --messages, --until, --config and --seed have
    // no effect in this mode.
    if (!args.scenario.empty()) {
        write(args.scenario, sim::recording_to_scenario(args.file).dump(2) + "\n");
        return 0;
    }
    if (checked.truncated)
        std::cerr << "adrelay: " << args.file << ":" << checked.lines
                  << ": the last line is cut short (the app stopped while recording); replaying what comes before it\n";
    if (checked.dropped != 0)
        std::cerr << "adrelay: " << args.file << ": " << checked.dropped
                  << " records were dropped while recording (the recorder's buffer was full); the replay may differ\n";
    sim::ReplayOptions options;
    options.until = common.until;
    options.messages = common.messages;
    options.seed = args.seed;
    // Left alone when no --config is given, so that the default in ReplayOptions stands.
    if (!args.config.empty()) options.config_file = args.config;
    TracePrinter printer(common.json);
    options.sink = printer.sink();
    options.keep_records = false;
    const sim::ReplayResult result = sim::replay_recording(args.file, sim::all_classes(), options);
    // Tested before the world is used. The trace up to the difference has already been printed; it
    // is flushed ahead of the message, and no summary follows because the run is not a complete
    // replay.
    if (result.divergence) {
        std::fflush(stdout);
        std::cerr << "adrelay: " << *result.divergence << '\n';
        return kDiverged;
    }
    printer.summary(result.world->now_us());
    return 0;
}

// Expects a shard that check_shard has accepted: "2/8" gives shard 2 of 8 shards. The returned
// sweep refers to the bar instead of copying it, so the bar must outlive the sweep.
adrelay::sim::SessionsRun sweep_of(const SweepArgs& args, ProgressBar& bar) {
    adrelay::sim::SessionsRun sweep;
    sweep.n = args.n;
    sweep.threads = args.threads;
    const auto slash = args.shard.find('/');
    sweep.shard = std::stoull(args.shard.substr(0, slash));
    sweep.shards = std::stoull(args.shard.substr(slash + 1));
    sweep.progress = std::ref(bar);
    return sweep;
}

int run_sessions(const SessionsArgs& args, const Common& common) {
    using namespace adrelay;
    std::string text;
    const sim::Scenario scenario = sim::load_scenario(args.file, sim::all_classes(), &text);
    ProgressBar bar;
    const sim::SessionsRun sweep = sweep_of(args, bar);
    sim::SessionsReport report;
    report.scenario_digest = sim::scenario_digest(text);
    report.seed = scenario.options.seed;
    // The size of the whole sweep, not of this slice; which slice was run is recorded separately
    // in slices.
    report.n = args.n;
    report.shards = sweep.shards;
    report.slices = {sweep.shard};
    if (args.html.empty()) {
        report.figures = sim::run_sessions(scenario, sim::all_classes(), sweep);
    } else {
        // The figures are filled in by the same call that collects the samples, so asking for a
        // page doesn't run the sessions twice. The page is written before the report is printed:
        // if the file can't be written, standard output stays empty.
        const sim::Samples samples = sim::run_samples(scenario, sim::all_classes(), sweep, &report.figures);
        write(args.html, sim::plots_html("adrelay sessions: " + args.file, {{"A", args.file, &samples}},
                                         sim::sample_figures(samples)));
    }
    print_report(report, common.json);
    return 0;
}

// Prints a comparison and returns its figures.
std::vector<adrelay::sim::Figure> print_comparison(const adrelay::sim::ComparisonReport& report, bool json,
                                                   unsigned threads, const std::string& a, const std::string& b) {
    using namespace adrelay;
    // Computed once and returned, so the page that run_compare writes shows the same figures as
    // the printed text.
    const auto figures = sim::compare_figures(report.joined_a(), report.joined_b(), threads);
    const std::string out = json ? sim::json_text(report, figures) : sim::comparison_text(report, figures, a, b);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return figures;
}

int run_compare(const CompareArgs& args, const Common& common) {
    using namespace adrelay;
    sim::Scenario scenarios[2];
    sim::SweepId ids[2];
    for (int i = 0; i < 2; ++i) {
        std::string text;
        scenarios[i] = sim::load_scenario(args.files[i], sim::all_classes(), &text);
        // Each scenario is identified by the digest of its text and its own seed; index 0 is A and
        // index 1 is B throughout.
        ids[i] = {sim::scenario_digest(text), scenarios[i].options.seed};
    }
    ProgressBar bar;
    const sim::ComparisonReport report =
        sim::run_comparison(scenarios[0], ids[0], scenarios[1], ids[1], sim::all_classes(), sweep_of(args, bar));
    const auto figures = print_comparison(report, common.json, args.threads, args.files[0], args.files[1]);
    if (!args.html.empty()) {
        // Kept in named variables because plots_html is given pointers to them. The comparison has
        // been printed by now, so a page that can't be written doesn't lose it.
        const sim::Samples a = report.joined_a(), b = report.joined_b();
        write(args.html, sim::plots_html("adrelay compare: " + args.files[0] + " against " + args.files[1],
                                         {{"A", args.files[0], &a}, {"B", args.files[1], &b}}, figures));
    }
    return 0;
}

// Slices of a sweep, or of a comparison: the first file says which.
int run_merge(const std::vector<std::string>& files, const Common& common) {
    using namespace adrelay;
    std::vector<std::string> texts;
    for (const std::string& f : files) {
        // The reference holds only until the next emplace_back, which may move the strings; it is
        // not used beyond this pass of the loop.
        std::string& text = texts.emplace_back();
        if (const auto err = sim::read_whole_file(f, text))
            throw sim::InputError(f + ": cannot read the file: " + err.message());
    }
    // All files are then parsed as the kind the first one is. front() is valid because the parser
    // requires at least one file.
    if (sim::is_comparison_json(sim::JsonText(texts.front(), files.front()).root())) {
        std::vector<sim::ComparisonReport> reports;
        for (std::size_t i = 0; i < texts.size(); ++i)
            reports.push_back(sim::comparison_from_json(texts[i], files[i]));
        print_comparison(sim::merge_comparisons(std::move(reports), files), common.json,
                         std::max(1u, std::thread::hardware_concurrency()), "", "");
        return 0;
    }
    std::vector<sim::SessionsReport> reports;
    for (std::size_t i = 0; i < texts.size(); ++i)
        reports.push_back(sim::report_from_json(texts[i], files[i]));
    print_report(sim::merge_reports(reports, files), common.json);
    return 0;
}

int run_report(const ReportArgs& args, const Common& common) {
    using namespace adrelay;
    // Checked before anything is run, so a forgotten option costs no simulation.
    if (args.html.empty() && args.perfetto.empty()) {
        std::cerr << "adrelay: report: expected --html OUT.html, --perfetto OUT.json or both\n";
        return kBadInput;
    }
    std::unique_ptr<sim::World> world;
    // The extension alone decides: a recording under another name is read as a scenario.
    if (args.file.ends_with(".jsonl")) {
        // A recording's timeline is that of its replay.
        sim::ReplayOptions options;
        options.until = common.until;
        options.messages = true;
        sim::ReplayResult result = sim::replay_recording(args.file, sim::all_classes(), options);
        if (result.divergence) {
            std::cerr << "adrelay: " << *result.divergence << '\n';
            return kDiverged;
        }
        // Takes the world out of the result, which ends with this block; the records read below
        // belong to it.
        world = std::move(result.world);
    } else {
        const sim::Scenario scenario = args.file.empty() ? default_scenario() : load(args.file);
        sim::RunOptions options;
        options.until = common.until;
        // The waterfall runs are read off the named messages.
        options.messages = true;
        world = sim::run_scenario(scenario, sim::all_classes(), options);
    }
    // A reference into the world, which must live until both files are written. Neither branch
    // turns keep_records off, unlike run_run, because the timeline is built from these stored
    // records.
    const auto& records = world->trace().records();
    const std::string title = "adrelay: " + (args.file.empty() ? std::string("the default scenario") : args.file);
    if (!args.html.empty()) write(args.html, sim::html_report(records, title));
    if (!args.perfetto.empty()) write(args.perfetto, sim::trace_events(records).dump() + "\n");
    return 0;
}

int run_panel(const PanelArgs& args, const Common& common) {
    using namespace adrelay;
    const sim::Scenario scenario = load(args.file);
    sim::RunOptions options;
    options.until = common.until;
    // Only the last GUI pass is wanted, so the trace is not stored.
    options.keep_records = false;
    const auto world = sim::run_scenario(scenario, sim::all_classes(), options);
    // An empty panel name asks for the panel that drew last. The pass is used while the world is
    // still alive.
    const sim::GuiPass* pass = world->last_gui_pass(args.panel);
    if (pass == nullptr)
        throw sim::InputError(args.file + ": " +
                              (args.panel.empty() ? std::string("no test panel drew anything")
                                                  : "the panel " + args.panel + " drew nothing") +
                              " in the run");
    write(args.svg, sim::to_svg(*pass));
    return 0;
}

// Replaces this process with the benchmark binary built beside it.
int run_bench(const std::vector<std::string>& extra) {
#ifdef ADRELAY_BENCH_PATH
    // --table comes first and the user's own options follow it.
    std::vector<std::string> args{ADRELAY_BENCH_PATH, "--table"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here on: growing
    // the vector would move the strings and leave argv dangling.
    for (std::string& a : args)
        argv.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    // A successful execv discards whatever is still in this process's stdio buffers.
    std::fflush(stdout);
    // Returns only on failure; on success the suite's exit status becomes the command's.
    execv(argv[0], argv.data());
    std::perror("adrelay: bench: cannot run " ADRELAY_BENCH_PATH);
#else
    (void)extra;
    std::cerr << "adrelay: bench: this build has no benchmark suite (ADRELAY_BUILD_BENCH is off)\n";
#endif
    return kBadInput;
}

// A help line reads "FILE", not "FILE TEXT": the name says what it is.
CLI::Option* add_scenario_file(CLI::App& command, std::string& file) {
    // Hands back the option so that callers can add what differs: run, sessions and panel make it
    // required, report changes its description and leaves it optional.
    return command.add_option("FILE", file, "Scenario file (JSON)")->type_name("");
}

CLI::App* add_run(CLI::App& app, Common& common, RunArgs& args) {
    CLI::App* run = app.add_subcommand("run", "Run a scenario file");
    add_scenario_file(*run, args.file)->required();
    run->add_option("--record", args.record, "Record the session as a port records one (docs/recording.md)")
        ->type_name("REC.jsonl");
    add_common(*run, common, kTraceOptions);
    return run;
}

CLI::App* add_replay(CLI::App& app, Common& common, ReplayArgs& args) {
    CLI::App* replay = app.add_subcommand("replay", "Play a recording and print its trace (exit 3 where it differs)");
    replay->add_option("REC", args.file, "Recording (JSON Lines)")->type_name("")->required();
    replay->add_option("--scenario", args.scenario, "Write the recording as a scenario instead")->type_name("OUT.json");
    replay->add_option("--config", args.config, "The identifier configuration (default: config/sample.json)")
        ->type_name("FILE");
    // Any 64-bit value is accepted, 0 included; "not given" is held by the optional, not by a
    // special number.
    replay->add_option("--seed", args.seed, "Replace the recorded seed of the platform's random integers")
        ->type_name("N")
        ->transform(whole_number(0, UINT64_MAX));
    add_common(*replay, common, kTraceOptions);
    return replay;
}

void add_sweep(CLI::App& command, SweepArgs& args, const char* n_help) {
    // Explicit zeros are refused both here and for --threads, so a sweep has at least one session
    // and one thread.
    command.add_option("-n", args.n, n_help)
        ->required()
        ->type_name("N")
        ->transform(whole_number(1, std::uint64_t{1} << 40));
    command.add_option("--threads", args.threads, "Threads to spread them over (default: every core)")
        ->type_name("N")
        ->transform(whole_number(1, 4096));
    command.add_option("--shard", args.shard, "Run only the K-th of M slices of the session indices")
        ->type_name("K/M")
        ->check(CLI::Validator(check_shard, ""));
    command.add_option("--html", args.html, "Also write the figures and their plots as one HTML page")
        ->type_name("OUT.html");
}

CLI::App* add_sessions(CLI::App& app, Common& common, SessionsArgs& args) {
    CLI::App* sessions =
        app.add_subcommand("sessions", "Run many independent sessions of a scenario and print their figures");
    add_scenario_file(*sessions, args.file)->required();
    add_sweep(*sessions, args, "Number of sessions");
    add_common(*sessions, common, kJson, "Print the figures as JSON");
    return sessions;
}

CLI::App* add_compare(CLI::App& app, Common& common, CompareArgs& args) {
    CLI::App* compare = app.add_subcommand("compare", "Run N sessions of each of two scenarios, paired, and print "
                                                      "each figure's difference with its 95 % interval");
    // Exactly two files, which is what lets run_compare index files[0] and files[1] unchecked.
    compare->add_option("A B", args.files, "Scenario files (JSON): A, then B")->type_name("")->required()->expected(2);
    add_sweep(*compare, args, "Number of sessions of each");
    add_common(*compare, common, kJson, "Print the figures as JSON");
    return compare;
}

CLI::App* add_merge(CLI::App& app, Common& common, std::vector<std::string>& files) {
    CLI::App* merge = app.add_subcommand("merge", "Combine the --json outputs of slices of one sweep or comparison");
    merge
        ->add_option("FILES", files,
                     "Outputs of 'adrelay sessions --json --shard K/M' or of 'adrelay compare --json --shard K/M'")
        ->type_name("")
        ->required();
    add_common(*merge, common, kJson, "Print the figures as JSON");
    return merge;
}

CLI::App* add_report(CLI::App& app, Common& common, ReportArgs& args) {
    CLI::App* report =
        app.add_subcommand("report", "Run a scenario (default: the built-in one) and write its timeline");
    add_scenario_file(*report, args.file)->description("Scenario file (JSON), or a recording (REC.jsonl)");
    report->add_option("--html", args.html, "Write the timeline as one self-contained HTML page")
        ->type_name("OUT.html");
    report->add_option("--perfetto", args.perfetto, "Write the timeline in the Trace Event Format")
        ->type_name("OUT.json");
    add_common(*report, common, kUntil);
    return report;
}

CLI::App* add_panel(CLI::App& app, Common& common, PanelArgs& args) {
    CLI::App* panel =
        app.add_subcommand("panel", "Run a scenario and draw the last GUI pass of a test panel as an SVG picture");
    add_scenario_file(*panel, args.file)->required();
    panel->add_option("--svg", args.svg, "Write the picture here")->type_name("OUT.svg")->required();
    panel
        ->add_option("--panel", args.panel,
                     "The panel as the trace names it (Panel/ogury2); by default the one that drew last")
        ->type_name("OBJECT/CLASS");
    add_common(*panel, common, kUntil);
    return panel;
}

CLI::App* add_bench(CLI::App& app) {
    CLI::App* bench = app.add_subcommand(
        "bench", "Run the benchmark suite and print its costs as ratios of a virtual call measured in the same "
                 "run (further options go to the suite, e.g. --benchmark_filter=Session)");
    // Without this an option unknown to this parser would be an error; with it, such arguments are
    // collected in remaining(), which run_command passes to run_bench.
    bench->allow_extras();
    return bench;
}

// Declares the commands, parses, then runs the one that was named. The argument structs are bound
// to the options by reference, so they live here beside the app and are filled by parse().
int run_command(int argc, char** argv) {
    CLI::App app{"adrelay: run the ad mediation layer on the simulated platform and print its trace.\n"
                 "With no command, runs the built-in default scenario."};
    app.set_version_flag("--version", "adrelay " ADRELAY_VERSION_TEXT);
    Common common;
    add_common(app, common, kTraceOptions);
    RunArgs run_args;
    CLI::App* run = add_run(app, common, run_args);
    ReplayArgs replay_args;
    CLI::App* replay = add_replay(app, common, replay_args);
    SessionsArgs sessions_args;
    CLI::App* sessions = add_sessions(app, common, sessions_args);
    CompareArgs compare_args;
    CLI::App* compare = add_compare(app, common, compare_args);
    std::vector<std::string> merge_files;
    CLI::App* merge = add_merge(app, common, merge_files);
    ReportArgs report_args;
    CLI::App* report = add_report(app, common, report_args);
    PanelArgs panel_args;
    CLI::App* panel = add_panel(app, common, panel_args);
    CLI::App* bench = add_bench(app);
    // At most one command; with none, control falls through the tests below to the default
    // scenario.
    app.require_subcommand(0, 1);

    try {
        app.parse(argc, argv);
        for (const CLI::App* command : app.get_subcommands())
            check_taken(app, *command);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // Holds the command if one was recognised before the error, so the hint can name it, as in
        // 'adrelay sessions --help'.
        const auto commands = app.get_subcommands();
        std::cerr << "adrelay: " << e.what() << "\n(run 'adrelay "
                  << (commands.empty() ? "" : commands.front()->get_name() + " ") << "--help' for usage)\n";
        return kBadInput;
    }

    // Only InputError is turned into a message about the input here; any other exception passes on
    // to main and exits with 70.
    try {
        if (bench->parsed()) return run_bench(bench->remaining());
        if (run->parsed()) {
            // The text is kept beside the parsed scenario because a recording is given both.
            std::string text;
            const adrelay::sim::Scenario scenario =
                adrelay::sim::load_scenario(run_args.file, adrelay::sim::all_classes(), &text);
            return run_run(scenario, common, run_args.record, text);
        }
        if (replay->parsed()) return run_replay(replay_args, common);
        if (sessions->parsed()) return run_sessions(sessions_args, common);
        if (compare->parsed()) return run_compare(compare_args, common);
        if (merge->parsed()) return run_merge(merge_files, common);
        if (report->parsed()) return run_report(report_args, common);
        if (panel->parsed()) return run_panel(panel_args, common);
        return run_run(default_scenario(), common);
    } catch (const adrelay::sim::InputError& e) {
        std::cerr << "adrelay: " << e.what() << '\n';
        return kBadInput;
    }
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
    // Reached only through one of the handlers, as the try block returns.
    return kInternalError;
}
