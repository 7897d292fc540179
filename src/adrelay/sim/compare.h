#pragma once

#include "adrelay/platform/registry.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/sessions.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace adrelay::sim {

// --- per-session values ------------------------------------------------------------------

// One value per session, in session order; NaN where a time never came.
struct SampleColumn {
    Measure measure = Measure::Count;
    std::vector<double> values;
};

// The values of consecutive sessions (`first`, `first` + 1, ...), a column
// per name. A name missing from some sessions is zero there (a time: never).
struct Samples {
    std::uint64_t first = 0;
    std::uint64_t sessions = 0;
    std::map<std::string, SampleColumn> columns;

    // Adds the sessions that follow these.
    void append(const Samples& later);
    // The column of `name` over these sessions, with its default where absent.
    [[nodiscard]] SampleColumn column(const std::string& name, Measure measure) const;
};

// "time", "count", "amount" or "length", as reports write a column's measure.
const char* measure_name(Measure measure);
// A value as JSON: a whole number as an integer, so times and counts read as
// they are; NaN as null.
nlohmann::ordered_json json_number(double value);

// The column of each session's length (Measure::Length).
inline constexpr const char* kSessionLength = "session_ms";

// The value a column holds where a session did not give one.
double absent_value(Measure measure);

// Runs the sessions of `run`'s slice as run_sessions does, and keeps each
// one's values. The same for every number of threads; `figures`, when
// given, receives what run_sessions would return.
Samples run_samples(const Scenario& scenario, const platform::ClassRegistry& classes, const SessionsRun& run,
                    SessionFigures* figures = nullptr);

// --- intervals ---------------------------------------------------------------------------

struct Interval {
    double low = 0, high = 0;
    [[nodiscard]] bool excludes_zero() const { return low > 0 || high < 0; }
};

// The mean of the values that are not NaN; NaN when there are none.
double mean_of(const std::vector<double>& values);
// The nearest-rank quantile of the values that are not NaN; NaN when none.
double quantile_of(const std::vector<double>& values, double q);
// The share of the values that are NaN; NaN when there are none.
double never_share_of(const std::vector<double>& values);

// The 95 % normal interval of mean_of(b) - mean_of(a), for a and b of the
// same sessions. Each mean is a ratio (the sum of the values that are there
// over how many are), so the interval is that of its linearisation; paired,
// from the per-session differences of the linearised values, else as of two
// independent samples. None for fewer than two sessions, or no mean.
std::optional<Interval> mean_interval(const std::vector<double>& a, const std::vector<double>& b, bool paired);

// What a bootstrap interval is of.
struct Statistic {
    enum Kind { Quantile, NeverShare } kind = Quantile;
    double q = 0.5;
};
double statistic_of(const std::vector<double>& values, const Statistic& s);

inline constexpr std::uint64_t kBootstrapResamples = 1000;
inline constexpr std::uint64_t kBootstrapSeed = 0x626f6f7473747261ULL;

// The 95 % percentile-bootstrap intervals of statistic(b) - statistic(a),
// one per statistic, over kBootstrapResamples resamples drawn from
// kBootstrapSeed: the same for every number of threads. Paired, session i
// of a and of b are drawn together; else each side is resampled on its own.
// None where the statistic has no value in either side.
std::vector<std::optional<Interval>> bootstrap_intervals(const std::vector<double>& a, const std::vector<double>& b,
                                                         const std::vector<Statistic>& statistics, bool paired,
                                                         unsigned threads);

// --- figures -----------------------------------------------------------------------------

struct Figure {
    std::string name;
    std::optional<double> a, b, difference;
    std::optional<Interval> ci95;
    bool significant = false;
    const char* interval = "normal"; // or "bootstrap"
};

// The figures of two sweeps of the same session indices, each with the
// interval of its difference. Every column of either makes figures: a time
// its mean, p50, p90 and p99, with a session where it never came counted
// at the session's length, and its share of nevers; a count its mean per
// session; an amount its mean, p50, p90 and p99.
std::vector<Figure> compare_figures(const Samples& a, const Samples& b, unsigned threads);
// The same figures of one sweep alone, with no difference or interval.
std::vector<Figure> sample_figures(const Samples& a);

// {"name", "a", "b", "difference", "ci95", "significant", "interval"}
nlohmann::ordered_json to_json(const Figure& figure);

// --- reports -----------------------------------------------------------------------------

struct SweepId {
    std::string scenario_digest;
    std::uint64_t seed = 1;
};

struct ComparisonSlice {
    std::uint64_t slice = 1;
    Samples a, b;
};

// What `adrelay compare` ran: both scenarios, and the values of each
// session of the slices it holds.
struct ComparisonReport {
    SweepId a, b;
    std::uint64_t n = 0;
    std::uint64_t shards = 1;
    std::vector<ComparisonSlice> slices; // in slice order; all of them: the whole run

    [[nodiscard]] bool whole() const { return slices.size() == shards; }
    // The sessions of every slice held, in order.
    [[nodiscard]] Samples joined_a() const;
    [[nodiscard]] Samples joined_b() const;
};

// Runs the sessions of `run`'s slice of both scenarios under keyed draws,
// session i of `a` beside session i of `b`: each pair meets the same answers
// wherever the two scenarios ask the same thing. `run.progress` hears of
// both sweeps as one. Throws ScenarioError as make_world.
ComparisonReport run_comparison(const Scenario& a, const SweepId& a_id, const Scenario& b, const SweepId& b_id,
                                const platform::ClassRegistry& classes, const SessionsRun& run);

// The report with its figures. A report of part of a sweep also holds the
// values of its sessions, so it can be merged with the rest.
nlohmann::ordered_json to_json(const ComparisonReport& report, const std::vector<Figure>& figures);
// to_json as text, indented but for the sessions' values, which stay one
// line per slice and side: a part of a large sweep holds many.
std::string json_text(const ComparisonReport& report, const std::vector<Figure>& figures);
// A table: each figure with A, B, B - A, its interval and a mark where the
// interval excludes zero. A name may be empty.
std::string comparison_text(const ComparisonReport& report, const std::vector<Figure>& figures,
                            const std::string& a_name, const std::string& b_name);
// Reads a report written by to_json. Throws InputError naming `source`.
ComparisonReport comparison_from_json(const std::string& text, const std::string& source);
// Whether a parsed --json output is a comparison's rather than a sweep's.
bool is_comparison_json(const nlohmann::json& root);
// Combines reports of disjoint slices of one comparison. Throws InputError
// when they belong to different comparisons or share a slice.
ComparisonReport merge_comparisons(std::vector<ComparisonReport> reports, const std::vector<std::string>& sources);

} // namespace adrelay::sim
