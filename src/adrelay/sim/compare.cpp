/*
 * Runs two scenarios over the same session indices and reports, figure by figure, how far B lies
 * from A with a 95 % interval. run_samples gathers the values each thread saw into dense columns,
 * one slot per session, and run_comparison does that for both sides of one slice. figures_of then
 * reads means, quantiles and never-shares off the columns, taking intervals from mean_interval or
 * bootstrap_intervals. A slice can go out as JSON with its columns, come back through
 * ComparisonReader and be joined by merge_comparisons. All of this rests on position i of an A
 * column and of a B column being the same session.
 */
#include "adrelay/sim/compare.h"

#include "adrelay/sim/json_input.h"
#include "adrelay/sim/random.h"
#include "adrelay/sim/runner.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <thread>
#include <utility>

namespace adrelay::sim {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Marks a session without a value in the columns. Every ordering comparison with it is false, so
// code that sorts drops it first. In JSON it is null.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kZ95 = 1.959963984540054; // the normal distribution's 97.5th percentile

// --- per-session values ---

// Sessions as one thread saw them, column by column, only where a value
// was given.
struct SparseColumn {
    // Set again with each value, so the default lasts only until the first one arrives.
    Measure measure = Measure::Count;
    // In the order the thread happened to run its sessions. run_samples places each value by its
    // index, so this order does not matter.
    std::vector<std::pair<std::uint64_t, double>> values; // session index, value
};
using SparseColumns = std::map<std::string, SparseColumn>;

// --- intervals ---

// The terms whose mean is the linearisation of mean_of(values) about its
// value: (x - mean) / share present where a value is, 0 where none is.
std::vector<double> linearised(const std::vector<double>& values) {
    // For {2, none, 4} the mean is 3 and the share present 2/3, which gives {-1.5, 0, 1.5}. At
    // least one value must be present, or the share is 0; mean_interval returns before calling
    // this when a mean is NaN.
    const double mean = mean_of(values);
    std::uint64_t present = 0;
    for (const double v : values)
        present += std::isnan(v) ? 0 : 1;
    // Dividing by the share widens the terms as values get rarer: the mean of few values is less
    // certain than the number of sessions alone suggests.
    const double share = static_cast<double>(present) / static_cast<double>(values.size());
    std::vector<double> out(values.size(), 0.0);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!std::isnan(values[i])) out[i] = (values[i] - mean) / share;
    return out;
}

// The sample variance, with n - 1 below the line: {-1.5, 0, 1.5} gives 4.5 / 2 = 2.25. It needs
// two elements or more, which mean_interval checks.
double variance(const std::vector<double>& x) {
    double mean = 0;
    for (const double v : x)
        mean += v;
    mean /= static_cast<double>(x.size());
    double sum = 0;
    for (const double v : x)
        sum += (v - mean) * (v - mean);
    return sum / static_cast<double>(x.size() - 1);
}

// One side of a bootstrap: the sessions with a value in ascending order of
// it, so a weighted quantile is one walk.
struct Ordered {
    // Positions in `values`, not the values themselves, because the weights of a resample are
    // indexed by session too.
    std::vector<std::uint32_t> order;
    std::vector<double> values;

    // Sessions without a value are left out before sorting, since NaN would break the ordering the
    // sort relies on. Sorting once here spares every resample a sort of its own.
    explicit Ordered(const std::vector<double>& v) : values(v) {
        for (std::uint32_t i = 0; i < v.size(); ++i)
            if (!std::isnan(v[i])) order.push_back(i);
        std::stable_sort(order.begin(), order.end(), [&v](std::uint32_t x, std::uint32_t y) { return v[x] < v[y]; });
    }

    // The statistics of the resample that holds session i w[i] times.
    void evaluate(const std::vector<std::uint32_t>& w, const std::vector<Statistic>& stats,
                  std::vector<double>& out) const {
        // Draws that hit a session with a value. With values {5, none, 3} and w = {1, 2, 0},
        // `order` is {2, 0} and present is 0 + 1 = 1, so the never-share is (3 - 1) / 3.
        std::uint64_t present = 0;
        for (const std::uint32_t i : order)
            present += w[i];
        // Also the sum of the weights, as a resample draws as many sessions as there are. That is
        // why n - present counts the draws without a value.
        const auto n = static_cast<std::uint64_t>(values.size());
        // The quantiles in ascending order of q, in one walk.
        std::vector<std::size_t> by_q;
        // `out` is written by index and must already have a slot for each statistic. A resample
        // that drew no value at all has no quantile and yields NaN, which bootstrap_intervals
        // later leaves out.
        for (std::size_t s = 0; s < stats.size(); ++s) {
            if (stats[s].kind == Statistic::NeverShare)
                out[s] = static_cast<double>(n - present) / static_cast<double>(n);
            else if (present == 0)
                out[s] = kNaN;
            else
                by_q.push_back(s);
        }
        // Sorting positions rather than the statistics keeps `out` in the caller's order while the
        // cursor `at` below only moves forward.
        std::stable_sort(by_q.begin(), by_q.end(),
                         [&stats](std::size_t x, std::size_t y) { return stats[x].q < stats[y].q; });
        // The weighted rank reached so far: after a session it counts every draw up to and
        // including that session's value.
        std::uint64_t seen = 0;
        std::size_t at = 0;
        for (const std::uint32_t i : order) {
            seen += w[i];
            // A loop, not a single test, because one heavily drawn session can carry `seen` past
            // the ranks of several quantiles. If all draws with a value fell on one session, its
            // value answers them all.
            while (at < by_q.size() && seen >= nearest_rank(present, stats[by_q[at]].q))
                out[by_q[at++]] = values[i];
            // Once the highest quantile is answered, the rest of the walk changes nothing.
            if (at == by_q.size()) break;
        }
    }
};

// --- figures ---

// Families in the order a reader looks for them; any other after these,
// by name.
int family_rank(const std::string& column) {
    static const char* const kFamilies[] = {
        "first_interstitial_ms",
        "interstitials_shown",
        "rewards_placed",
        "waterfall_finds",
        "impressions",
        "timeouts",
        "paced",
        "capped",
        "rewards_dropped",
        "revenue",
    };
    // The part before the first dot, or the whole name if there is none, so "revenue.x" ranks with
    // "revenue" at 9.
    const std::string family = column.substr(0, column.find('.'));
    for (std::size_t i = 0; i < std::size(kFamilies); ++i)
        if (family == kFamilies[i]) return static_cast<int>(i);
    // One past the last known family, here 10. All unknown families share it, and the stable sort
    // in columns_of leaves them by name.
    return static_cast<int>(std::size(kFamilies));
}

// One figure to be made from a column: its full name and the way to its value and interval.
// Without `bootstrap` it is a mean with a normal interval, and `statistic` is not read.
struct Planned {
    std::string name;
    bool bootstrap;
    Statistic statistic; // when bootstrap
    // Read off the times as they came, not with the nevers counted at the
    // session's end.
    bool as_they_came = false;
};

// The figures a column of `measure` makes.
std::vector<Planned> plan(const std::string& column, Measure measure) {
    // A count column "x" makes the single figure "x", its mean. A time makes x.mean, x.p50, x.p90,
    // x.p99 and x.never, an amount the same without x.never. figures_of collects the bootstrap
    // statistics in this order and reads their intervals back in it.
    std::vector<Planned> out;
    const auto quantiles = [&] {
        static constexpr std::pair<const char*, double> kQuantiles[] = {{".p50", 0.5}, {".p90", 0.9}, {".p99", 0.99}};
        for (const auto& [suffix, q] : kQuantiles)
            out.push_back({column + suffix, true, {Statistic::Quantile, q}});
    };
    switch (measure) {
    case Measure::Count: out.push_back({column, false, {}}); break;
    case Measure::Time:
        out.push_back({column + ".mean", false, {}});
        quantiles();
        // Read as the times came: once at_the_latest has put the session's end in place of the
        // missing times, no gap is left to count.
        out.push_back({column + ".never", true, {Statistic::NeverShare, 0}, true});
        break;
    case Measure::Amount:
        out.push_back({column + ".mean", false, {}});
        quantiles();
        break;
    // A session's length makes no figure of its own; at_the_latest uses it to fill in missing
    // times.
    case Measure::Length: break;
    }
    return out;
}

// A time that never came counted at the end of its session, so that a
// change that loses some sessions' times reads as later, not as fewer.
std::vector<double> at_the_latest(const Samples& s, const SampleColumn& c) {
    // Other measures hold 0 where nothing happened and have no gaps to fill.
    if (c.measure != Measure::Time) return c.values;
    const auto length = s.columns.find(kSessionLength);
    // Without the lengths the gaps stay, and the mean and the quantiles pass over them.
    if (length == s.columns.end()) return c.values;
    std::vector<double> out = c.values;
    // Times {100, none} in sessions of length {900, 800} become {100, 800}: the mean is 450, where
    // dropping the second session would leave 100. The length column needs an entry for each
    // session, as the columns of one Samples have.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (std::isnan(out[i])) out[i] = length->second.values[i];
    return out;
}

// Turns the in-memory NaN into an empty optional, which the reports print as null or "-".
std::optional<double> value_of(double v) { return std::isnan(v) ? std::nullopt : std::optional<double>(v); }

// Every column of either side, in the order figures are listed.
std::vector<std::pair<std::string, Measure>> columns_of(const Samples& a, const Samples* b) {
    // The map lists each name once and in order. emplace keeps the first entry, so a column both
    // sides have takes its measure from A.
    std::map<std::string, Measure> all;
    for (const Samples* s : {&a, b})
        if (s != nullptr)
            for (const auto& [name, c] : s->columns)
                all.emplace(name, c.measure);
    std::vector<std::pair<std::string, Measure>> out(all.begin(), all.end());
    // Stable, so that columns of the same family keep the name order they got from the map.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& x, const auto& y) { return family_rank(x.first) < family_rank(y.first); });
    return out;
}

// Makes the figures of every column, with B, differences and intervals when `b` is given. A null
// `b` gives figures of A alone and runs no bootstrap.
std::vector<Figure> figures_of(const Samples& a, const Samples* b, unsigned threads) {
    std::vector<Figure> out;
    for (const auto& [name, measure] : columns_of(a, b)) {
        // A column that one side lacks comes back filled with the measure's absent value, so a
        // thing that happened on one side only is still compared over all sessions.
        const SampleColumn ca = a.column(name, measure);
        const SampleColumn cb = b != nullptr ? b->column(name, measure) : SampleColumn{};
        // [0]: with the nevers at the session's end; [1]: as they came.
        const std::vector<double> va[2] = {at_the_latest(a, ca), ca.values};
        // Both entries are empty without a B; at_the_latest needs the Samples themselves for their
        // lengths and so is reached only with one.
        const std::vector<double> vb[2] = {b != nullptr ? at_the_latest(*b, cb) : cb.values, cb.values};
        const std::vector<Planned> planned = plan(name, measure);
        // The bootstrap intervals of each reading, all from the same resamples.
        std::vector<std::optional<Interval>> boot[2];
        // Two calls at most, one per reading, because a call takes one pair of value vectors. The
        // draws depend on the resample's number and the session count, so both calls see the same
        // resamples.
        if (b != nullptr)
            for (int how = 0; how < 2; ++how) {
                // Gathered in the order of `planned`; next_boot relies on that to match intervals
                // to figures.
                std::vector<Statistic> wanted;
                for (const Planned& p : planned)
                    if (p.bootstrap && p.as_they_came == (how == 1)) wanted.push_back(p.statistic);
                if (!wanted.empty()) boot[how] = bootstrap_intervals(va[how], vb[how], wanted, true, threads);
            }
        // For each reading, the position in boot[how] of the next bootstrap figure's interval.
        std::size_t next_boot[2] = {0, 0};
        for (const Planned& p : planned) {
            const int how = p.as_they_came ? 1 : 0;
            Figure f;
            f.name = p.name;
            f.interval = p.bootstrap ? "bootstrap" : "normal";
            const auto point = [&p](const std::vector<double>& v) {
                return p.bootstrap ? statistic_of(v, p.statistic) : mean_of(v);
            };
            f.a = value_of(point(va[how]));
            if (b != nullptr) {
                f.b = value_of(point(vb[how]));
                // A figure that one side cannot give, such as a quantile of a column without
                // values, gets no difference and no interval.
                if (f.a && f.b) {
                    f.difference = *f.b - *f.a;
                    // boot[how] has an entry here, since this very figure put its statistic among
                    // those wanted.
                    f.ci95 = p.bootstrap ? boot[how][next_boot[how]] : mean_interval(va[how], vb[how], true);
                    f.significant = f.ci95 && f.ci95->excludes_zero();
                }
                // Moves on even when the figure had no value on one side. Otherwise each later
                // figure of this reading would take its predecessor's interval.
                if (p.bootstrap) ++next_boot[how];
            }
            out.push_back(std::move(f));
        }
    }
    return out;
}

// --- reports ---

ojson number(double v) { return json_number(v); }
// An empty optional and a NaN both end up as null in the JSON.
ojson number(const std::optional<double>& v) { return v ? number(*v) : ojson(nullptr); }

ojson sweep_json(const SweepId& id) { return {{"scenario", id.scenario_digest}, {"seed", id.seed}}; }

ojson samples_json(const Samples& s) {
    ojson columns = ojson::object();
    for (const auto& [name, c] : s.columns) {
        ojson values = ojson::array();
        // number() writes a missing time as null, which the reader accepts back for times alone.
        for (const double v : c.values)
            values.push_back(number(v));
        columns[name] = {{"measure", measure_name(c.measure)}, {"values", std::move(values)}};
    }
    return {{"first", s.first}, {"sessions", s.sessions}, {"columns", std::move(columns)}};
}

// Puts one side of the slices end to end; `side` picks A or B. The slices must be in ascending
// order for the values to follow the session indices, and both the reader and merge_comparisons
// sort them.
Samples joined(const std::vector<ComparisonSlice>& slices, Samples ComparisonSlice::*side) {
    Samples out;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        // append() adds sessions and leaves `first` alone, so it is taken from the first slice
        // here.
        if (i == 0) out.first = (slices[i].*side).first;
        out.append(slices[i].*side);
    }
    return out;
}

std::string number_text(const std::optional<double>& v) {
    if (!v) return "-";
    char buf[48];
    // Two decimals from 1 upwards and for 0, four significant digits below 1, where two decimals
    // would hide small shares and differences.
    std::snprintf(buf, sizeof buf, std::fabs(*v) >= 1 || *v == 0 ? "%.2f" : "%.4g", *v);
    std::string s = buf;
    // Trims 12.50 to 12.5 and 3.00 to 3. Text with an exponent is left alone, as trimming would
    // turn 1.5e-10 into 1.5e-1, and text without a point has no decimals to trim.
    if (s.find('.') != std::string::npos && s.find('e') == std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return s;
}

// `right` sets the text flush right, with the padding in front. Text already as wide as the column
// is returned whole, not cut.
std::string padded(std::string s, std::size_t width, bool right = true) {
    if (s.size() >= width) return s;
    const std::string pad(width - s.size(), ' ');
    return right ? pad + s : s + pad;
}

// Reads back what to_json wrote; every problem is named with its position.
class ComparisonReader {
public:
    ComparisonReader(const std::string& text, const std::string& source) : doc_(text, source) {}

    ComparisonReport read() {
        // Checks the outer shape first, then each field before using it, so that bad input ends in
        // an InputError naming the place.
        const json& r = doc_.root();
        if (!is_comparison_json(r)) fail("", "expected the JSON object of an \"adrelay compare --json\" run");
        ComparisonReport out;
        // Reading r["a"] directly relies on the check above: operator[] on a const JSON object
        // must not be given a key it lacks.
        out.a = sweep(r["a"], "/a");
        out.b = sweep(r["b"], "/b");
        out.n = count_at(r, "", "n");
        // to_json writes "shard" and "samples" only for a report that is not whole, so a whole one
        // is turned away here.
        if (!r.contains("shard"))
            fail("", "expected a field \"shard\": only a part of a comparison holds the sessions to merge");
        out.shards = count_at(member(r, "", "shard"), "/shard", "of");
        // Must come before the slices are read: a slice number is checked against the range 1 to
        // `shards`, which would be empty.
        if (out.shards == 0) fail("/shard/of", "expected a number of slices of 1 or more");
        const json& slices = member(r, "", "samples");
        if (!slices.is_array()) fail("/samples", "expected an array of slices");
        for (std::size_t i = 0; i < slices.size(); ++i) {
            const std::string at = "/samples/" + std::to_string(i);
            ComparisonSlice s;
            const auto k = integer_in(member(slices[i], at, "slice"), 1, static_cast<std::int64_t>(out.shards));
            if (!k) fail(at + "/slice", expected_integer(1, static_cast<std::int64_t>(out.shards)));
            s.slice = static_cast<std::uint64_t>(*k);
            s.a = samples(member(slices[i], at, "a"), at + "/a");
            s.b = samples(member(slices[i], at, "b"), at + "/b");
            // The range follows from n, the slice number and the number of slices, so it is worked
            // out again and held against what both sides claim. This also ensures that A and B
            // hold the same sessions, as pairing needs.
            const IndexRange range = shard_range(out.n, s.slice, out.shards);
            for (const Samples* side : {&s.a, &s.b})
                if (side->first != range.begin || side->sessions != range.end - range.begin)
                    fail(at, "expected the sessions " + std::to_string(range.begin) + " to " +
                                 std::to_string(range.end) + " of slice " + std::to_string(s.slice));
            out.slices.push_back(std::move(s));
        }
        // A file may list its slices in any order; joined() needs them ascending. A slice listed
        // twice passes here and is refused by merge_comparisons.
        std::sort(out.slices.begin(), out.slices.end(),
                  [](const ComparisonSlice& x, const ComparisonSlice& y) { return x.slice < y.slice; });
        return out;
    }

private:
    // `at` is the path of the offending value, such as /samples/0/slice. As it does not return,
    // callers go on as if their check had passed.
    [[noreturn]] void fail(const std::string& at, const std::string& what) const {
        throw InputError(doc_.message(at, what));
    }
    // Both checks come before operator[], which on a const object requires that the key exists.
    const json& member(const json& o, const std::string& at, const char* key) const {
        if (!o.is_object()) fail(at, "expected an object");
        if (!o.contains(key)) fail(at, std::string("expected a field \"") + key + "\"");
        return o[key];
    }
    // Refuses negative numbers and also fractions such as 3.0, which the parser keeps as floating
    // point.
    std::uint64_t count_at(const json& o, const std::string& at, const char* key) const {
        const json& v = member(o, at, key);
        if (!v.is_number_unsigned()) fail(at + "/" + key, "expected a count (an integer of 0 or more)");
        return v.get<std::uint64_t>();
    }
    SweepId sweep(const json& o, const std::string& at) const {
        const json& d = member(o, at, "scenario");
        if (!d.is_string()) fail(at + "/scenario", "expected a string");
        return {d.get<std::string>(), count_at(o, at, "seed")};
    }
    // Reads one side of a slice and keeps the rule that each column has exactly `sessions` values;
    // code that walks two columns by one index depends on it.
    Samples samples(const json& o, const std::string& at) const {
        Samples s;
        s.first = count_at(o, at, "first");
        s.sessions = count_at(o, at, "sessions");
        const json& columns = member(o, at, "columns");
        if (!columns.is_object()) fail(at + "/columns", "expected an object of columns");
        for (const auto& [name, c] : columns.items()) {
            const std::string cat = child(at + "/columns", name);
            const json& m = member(c, cat, "measure");
            SampleColumn col;
            if (m == "time")
                col.measure = Measure::Time;
            else if (m == "count")
                col.measure = Measure::Count;
            else if (m == "amount")
                col.measure = Measure::Amount;
            else if (m == "length")
                col.measure = Measure::Length;
            else
                fail(cat + "/measure", "expected one of: \"time\", \"count\", \"amount\", \"length\"");
            const json& values = member(c, cat, "values");
            if (!values.is_array() || values.size() != s.sessions)
                fail(cat + "/values", "expected an array of " + std::to_string(s.sessions) + " values");
            for (std::size_t i = 0; i < values.size(); ++i) {
                // Null stands for a time that never came. The other measures have 0 for absence,
                // so a null there is an error.
                if (values[i].is_null() && col.measure == Measure::Time)
                    col.values.push_back(kNaN);
                else if (values[i].is_number())
                    col.values.push_back(values[i].get<double>());
                else
                    fail(cat + "/values/" + std::to_string(i),
                         col.measure == Measure::Time ? "expected a number or null" : "expected a number");
            }
            s.columns.emplace(name, std::move(col));
        }
        return s;
    }

    JsonText doc_;
};

} // namespace

// --- per-session values --------------------------------------------------------------------

const char* measure_name(Measure m) {
    // ComparisonReader::samples matches these same words, so a name changed here must change there
    // too.
    switch (m) {
    case Measure::Time: return "time";
    case Measure::Count: return "count";
    case Measure::Amount: return "amount";
    case Measure::Length: return "length";
    }
    // Reached only by a value that is none of the enumerators.
    return "count";
}

ojson json_number(double v) {
    // NaN comes first, as JSON has no number for it. Whole values below 2^53 are written as
    // integers, 3 rather than 3.0; under that bound a double holds them exactly and the cast
    // cannot overflow.
    if (std::isnan(v)) return nullptr;
    if (v == std::floor(v) && std::fabs(v) < 0x1.0p53) return static_cast<std::int64_t>(v);
    return v;
}

// No event means a count or an amount of 0, but a time of 0 would read as "at once", so a missing
// time is NaN.
double absent_value(Measure measure) { return measure == Measure::Time ? kNaN : 0.0; }

// Adds the sessions of `later` after these and keeps each column at one value per session. A count
// column new in `later`, joined after 3 sessions, first gets {0, 0, 0}; a column `later` lacks is
// filled up at its end.
void Samples::append(const Samples& later) {
    for (const auto& [name, c] : later.columns)
        if (!columns.contains(name))
            columns[name] = {c.measure, std::vector<double>(sessions, absent_value(c.measure))};
    for (auto& [name, c] : columns) {
        const auto it = later.columns.find(name);
        if (it == later.columns.end())
            c.values.resize(sessions + later.sessions, absent_value(c.measure));
        else
            c.values.insert(c.values.end(), it->second.values.begin(), it->second.values.end());
    }
    // Last, because both loops above need the number of sessions from before the join.
    sessions += later.sessions;
}

// Returns a copy. `measure` matters only when the column is missing, where it decides between NaN
// and 0 as the filling.
SampleColumn Samples::column(const std::string& name, Measure measure) const {
    const auto it = columns.find(name);
    if (it != columns.end()) return it->second;
    return {measure, std::vector<double>(sessions, absent_value(measure))};
}

// Each thread writes to its own lane, so the callback takes no lock. The lanes are brought
// together after the run, and when `figures` is given it receives the merged sums.
Samples run_samples(const Scenario& scenario, const platform::ClassRegistry& classes, const SessionsRun& run,
                    SessionFigures* figures) {
    const unsigned threads = session_threads(run);
    struct Lane {
        SparseColumns columns;
        SessionFigures sums;
        std::vector<SessionValue> scratch;
    };
    std::vector<OwnLines<Lane>> lanes(threads);
    const auto prepared =
        for_each_session(scenario, classes, run, [&](unsigned t, std::uint64_t index, const SessionObserver& session) {
            Lane& lane = lanes[t].value;
            if (figures != nullptr) session.finish(lane.sums);
            session.values(lane.scratch);
            for (const SessionValue& v : lane.scratch) {
                // Creates the column at its first value, so a column no session gave a value for
                // does not appear in the result.
                SparseColumn& c = lane.columns[v.name];
                c.measure = v.measure;
                c.values.emplace_back(index, v.value);
            }
        });
    const IndexRange range = shard_range(run.n, run.shard, run.shards);
    // From here the sparse lanes become dense columns covering exactly the sessions of this shard.
    Samples out;
    out.first = range.begin;
    out.sessions = range.end - range.begin;
    for (const auto& lane : lanes)
        for (const auto& [name, c] : lane.value.columns) {
            auto [it, added] = out.columns.try_emplace(name);
            // Filled once, by the first lane that has the column. Doing it again for a later lane
            // would wipe the values already placed.
            if (added) it->second = {c.measure, std::vector<double>(out.sessions, absent_value(c.measure))};
            // Indices count over the whole run: in a shard starting at 100, session 130 goes to
            // position 30. The index alone picks the slot, so the result does not depend on which
            // thread ran which session.
            for (const auto& [index, v] : c.values)
                it->second.values[index - range.begin] = v;
        }
    if (figures != nullptr) {
        *figures = {};
        for (const auto& lane : lanes)
            figures->merge(lane.value.sums);
        tell_policies_on(*figures, *prepared);
    }
    return out;
}

// --- intervals ---------------------------------------------------------------------------

double mean_of(const std::vector<double>& values) {
    // Averages over the values present: {2, none, 4} gives 3, not 2. With no value at all the
    // result is NaN, not 0.
    double sum = 0;
    std::uint64_t n = 0;
    for (const double v : values)
        if (!std::isnan(v)) {
            sum += v;
            ++n;
        }
    return n == 0 ? kNaN : sum / static_cast<double>(n);
}

double quantile_of(const std::vector<double>& values, double q) {
    // Absent values are dropped before selecting, because NaN cannot be ordered.
    std::vector<double> present;
    for (const double v : values)
        if (!std::isnan(v)) present.push_back(v);
    if (present.empty()) return kNaN;
    // A rank counted from 1, hence the - 1 below: rank 2 of {30, 10, 20} is position 1 in sorted
    // order, 20. nth_element puts just that one in place, which is cheaper than a full sort.
    const auto rank = static_cast<std::ptrdiff_t>(nearest_rank(present.size(), q));
    std::nth_element(present.begin(), present.begin() + rank - 1, present.end());
    return present[static_cast<std::size_t>(rank - 1)];
}

double never_share_of(const std::vector<double>& values) {
    // {none, 5, none, 7} gives 0.5. No sessions at all give NaN rather than a division by zero.
    if (values.empty()) return kNaN;
    const auto never = std::count_if(values.begin(), values.end(), [](double v) { return std::isnan(v); });
    return static_cast<double>(never) / static_cast<double>(values.size());
}

double statistic_of(const std::vector<double>& values, const Statistic& s) {
    // `q` is not read for a never-share.
    return s.kind == Statistic::NeverShare ? never_share_of(values) : quantile_of(values, s.q);
}

std::optional<Interval> mean_interval(const std::vector<double>& a, const std::vector<double>& b, bool paired) {
    // Sizes must match even when unpaired, since one n serves both sides. Two sessions are the
    // least that variance() can divide for.
    if (a.size() != b.size() || a.size() < 2) return std::nullopt;
    const double ma = mean_of(a), mb = mean_of(b);
    if (std::isnan(ma) || std::isnan(mb)) return std::nullopt;
    const std::vector<double> za = linearised(a), zb = linearised(b);
    const auto n = static_cast<double>(a.size());
    double var = 0;
    if (paired) {
        // Subtracting session by session removes what both sides share. For a = {1, 3} and b = {2,
        // 6} the terms are {-1, 1} and {-2, 2}, the differences {-1, 1}, their variance 2 and var
        // 1, so the interval is 2 ± 1.96. Unpaired, var is 1 + 4 = 5 and the interval 2 ± 4.38.
        std::vector<double> d(za.size());
        for (std::size_t i = 0; i < d.size(); ++i)
            d[i] = zb[i] - za[i];
        var = variance(d) / n;
    } else {
        var = variance(za) / n + variance(zb) / n;
    }
    const double half = kZ95 * std::sqrt(var);
    return Interval{mb - ma - half, mb - ma + half};
}

std::vector<std::optional<Interval>> bootstrap_intervals(const std::vector<double>& a, const std::vector<double>& b,
                                                         const std::vector<Statistic>& statistics, bool paired,
                                                         unsigned threads) {
    // One slot per statistic in the order given, empty where no interval can be had. Unequal or
    // empty sides leave every slot empty.
    std::vector<std::optional<Interval>> out(statistics.size());
    const std::size_t n = a.size();
    if (n == 0 || b.size() != n || statistics.empty()) return out;
    const Ordered oa(a), ob(b);
    // differences[s][r]: statistic s of resample r, B less A.
    std::vector<std::vector<double>> differences(statistics.size(), std::vector<double>(kBootstrapResamples));
    // Hands out the resample numbers. Each goes to one thread, which writes only the elements [r]
    // of `differences`, so the threads need no lock there.
    std::atomic<std::uint64_t> next{0};
    const auto worker = [&] {
        // Buffers of this thread, reused from one resample to the next.
        std::vector<std::uint32_t> wa(n), wb(n);
        std::vector<double> sa(statistics.size()), sb(statistics.size());
        for (std::uint64_t r = next++; r < kBootstrapResamples; r = next++) {
            // Each resample draws from its own generator, whichever thread runs it.
            Random draws(Random::mix(kBootstrapSeed ^ Random::mix(r)));
            // The weights count up from zero, so those of the last resample must go. Drawing
            // sessions 0, 2 and 2 out of three gives {1, 0, 2}.
            std::fill(wa.begin(), wa.end(), 0);
            for (std::size_t j = 0; j < n; ++j)
                ++wa[draws.below(n)];
            // Unpaired, B gets draws of its own, from the same generator after A's.
            if (!paired) {
                std::fill(wb.begin(), wb.end(), 0);
                for (std::size_t j = 0; j < n; ++j)
                    ++wb[draws.below(n)];
            }
            oa.evaluate(wa, statistics, sa);
            // Paired, both sides use A's weights, so a session drawn twice counts twice on both
            // and stays with its partner.
            ob.evaluate(paired ? wa : wb, statistics, sb);
            for (std::size_t s = 0; s < statistics.size(); ++s)
                differences[s][r] = sb[s] - sa[s];
        }
    };
    // At least one and at most 64. The calling thread works too, so the pool gets one thread
    // fewer.
    const unsigned used = std::clamp(threads, 1u, 64u);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < used; ++t)
        pool.emplace_back(worker);
    worker();
    // All resamples must be finished before `differences` is read below.
    for (auto& t : pool)
        t.join();
    for (std::size_t s = 0; s < statistics.size(); ++s) {
        // A statistic the full data cannot give on both sides gets no interval, as figures_of
        // gives it no difference either.
        if (std::isnan(statistic_of(a, statistics[s])) || std::isnan(statistic_of(b, statistics[s]))) continue;
        std::vector<double> d;
        // Leaves out resamples in which one side drew no value. The ranks below then count the
        // remaining ones.
        for (const double v : differences[s])
            if (!std::isnan(v)) d.push_back(v);
        if (d.empty()) continue;
        std::sort(d.begin(), d.end());
        // The percentile interval: the differences at the 2.5 % and 97.5 % ranks of the sorted
        // resamples. Ranks start at 1, positions at 0.
        out[s] = Interval{d[nearest_rank(d.size(), 0.025) - 1], d[nearest_rank(d.size(), 0.975) - 1]};
    }
    return out;
}

// --- figures -----------------------------------------------------------------------------

std::vector<Figure> compare_figures(const Samples& a, const Samples& b, unsigned threads) {
    return figures_of(a, &b, threads);
}

// One thread is enough, as nothing is resampled without a second side.
std::vector<Figure> sample_figures(const Samples& a) { return figures_of(a, nullptr, 1); }

// --- reports -----------------------------------------------------------------------------

ojson to_json(const Figure& f) {
    ojson o;
    o["name"] = f.name;
    o["a"] = number(f.a);
    o["b"] = number(f.b);
    o["difference"] = number(f.difference);
    // Either both bounds or null, never an array with a gap for a missing interval.
    o["ci95"] = f.ci95 ? ojson::array({number(f.ci95->low), number(f.ci95->high)}) : ojson(nullptr);
    o["significant"] = f.significant;
    o["interval"] = f.interval;
    return o;
}

Samples ComparisonReport::joined_a() const { return joined(slices, &ComparisonSlice::a); }
Samples ComparisonReport::joined_b() const { return joined(slices, &ComparisonSlice::b); }

ComparisonReport run_comparison(const Scenario& a, const SweepId& a_id, const Scenario& b, const SweepId& b_id,
                                const platform::ClassRegistry& classes, const SessionsRun& run) {
    ComparisonReport out;
    out.a = a_id;
    out.b = b_id;
    out.n = run.n;
    out.shards = run.shards;
    SessionsRun each = run;
    // Set for both sides whatever the caller chose, as the figures treat session i of A and of B
    // as a pair. Apart from progress, the two sides run with the same settings.
    each.keyed_draws = true;
    ComparisonSlice slice;
    slice.slice = run.shard;
    const IndexRange range = shard_range(run.n, run.shard, run.shards);
    const std::uint64_t per_side = range.end - range.begin;
    for (int side = 0; side < 2; ++side) {
        // Shows the two runs as one: with 500 sessions a side, the 20th of B is reported as 520 of
        // 1000.
        if (run.progress)
            each.progress = [&run, side, per_side](std::uint64_t done, std::uint64_t) {
                run.progress(done + static_cast<std::uint64_t>(side) * per_side, 2 * per_side);
            };
        (side == 0 ? slice.a : slice.b) = run_samples(side == 0 ? a : b, classes, each);
    }
    // The report holds just the slice that was run; the others join it through merge_comparisons.
    out.slices.push_back(std::move(slice));
    return out;
}

ojson to_json(const ComparisonReport& report, const std::vector<Figure>& figures) {
    ojson j;
    j["a"] = sweep_json(report.a);
    j["b"] = sweep_json(report.b);
    j["n"] = report.n;
    // A partial report says which slices it holds and how many sessions a side those make.
    // Counting A's is enough, as B holds the same ones.
    if (!report.whole()) {
        std::vector<std::uint64_t> held;
        std::uint64_t run = 0;
        for (const ComparisonSlice& s : report.slices) {
            held.push_back(s.slice);
            run += s.a.sessions;
        }
        j["shard"] = {{"of", report.shards}, {"slices", held}};
        j["run"] = run;
    }
    ojson list = ojson::array();
    for (const Figure& f : figures)
        list.push_back(to_json(f));
    j["figures"] = std::move(list);
    // The figures of slices cannot be combined into those of the whole, so a part carries its
    // per-session values for the merge.
    if (!report.whole()) {
        ojson slices = ojson::array();
        for (const ComparisonSlice& s : report.slices)
            slices.push_back({{"slice", s.slice}, {"a", samples_json(s.a)}, {"b", samples_json(s.b)}});
        j["samples"] = std::move(slices);
    }
    return j;
}

std::string comparison_text(const ComparisonReport& report, const std::vector<Figure>& figures,
                            const std::string& a_name, const std::string& b_name) {
    // Sessions held by this report, counted on side A; each has its partner on side B.
    std::uint64_t run = 0;
    for (const ComparisonSlice& s : report.slices)
        run += s.a.sessions;
    std::string out = std::to_string(run) + " paired sessions";
    if (!report.whole()) out += " (of " + std::to_string(report.n) + ")";
    out += "\n  A  " + a_name + "  (scenario " + report.a.scenario_digest + ", seed " + std::to_string(report.a.seed) +
           ")\n  B  " + b_name + "  (scenario " + report.b.scenario_digest + ", seed " + std::to_string(report.b.seed) +
           ")\n";
    // The length of the heading "figure", the narrowest the first column can be.
    std::size_t width = 6;
    for (const Figure& f : figures)
        width = std::max(width, f.name.size());
    out +=
        padded("figure", width, false) + padded("A", 12) + padded("B", 12) + padded("B - A", 12) + "  95 % interval\n";
    for (const Figure& f : figures) {
        std::string line = padded(f.name, width, false) + padded(number_text(f.a), 12) + padded(number_text(f.b), 12) +
                           padded(number_text(f.difference), 12);
        // A figure without an interval ends its line after the difference.
        if (f.ci95) line += "  [" + number_text(f.ci95->low) + ", " + number_text(f.ci95->high) + "]";
        if (f.significant) line += "  *";
        out += line + "\n";
    }
    out += "* the interval excludes 0. Means: normal intervals of the paired differences; quantiles and shares: "
           "paired bootstrap\n";
    return out;
}

std::string json_text(const ComparisonReport& report, const std::vector<Figure>& figures) {
    // Indents the report but puts each slice on one line, since indenting would give every single
    // value a line of its own.
    ojson j = to_json(report, figures);
    if (!j.contains("samples")) return j.dump(2) + "\n";
    // Taken out so that dump(2) does not indent it, then written by hand at the end. to_json adds
    // "samples" last, so the order of the fields stays the same.
    ojson samples = std::move(j["samples"]);
    j.erase("samples");
    std::string text = j.dump(2);
    // The fields before it are already in the text, so the comma that follows is valid JSON.
    text.pop_back(); // the closing brace
    text += ",\n  \"samples\": [";
    for (std::size_t i = 0; i < samples.size(); ++i)
        text += std::string(i == 0 ? "" : ",") + "\n    " + samples[i].dump();
    return text + "\n  ]\n}\n";
}

bool is_comparison_json(const json& root) {
    // Looks at the presence of the keys, not at what they hold; ComparisonReader checks the
    // contents.
    return root.is_object() && root.contains("a") && root.contains("b") && root.contains("figures");
}

ComparisonReport comparison_from_json(const std::string& text, const std::string& source) {
    return ComparisonReader(text, source).read();
}

// Joins the slices of several reports on one comparison. `sources` needs a name for each report,
// in the same order, for the messages. A set that lacks some slices is accepted.
ComparisonReport merge_comparisons(std::vector<ComparisonReport> reports, const std::vector<std::string>& sources) {
    if (reports.empty()) throw InputError("adrelay merge: expected at least one report");
    ComparisonReport out;
    out.a = reports.front().a;
    out.b = reports.front().b;
    out.n = reports.front().n;
    out.shards = reports.front().shards;
    // Shared by all reports, so a slice is caught whether it comes twice in one file or in two.
    std::set<std::uint64_t> seen;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        ComparisonReport& r = reports[i];
        const auto differs = [&](const char* what) {
            throw InputError(sources[i] + ": " + what + " differs from that of " + sources[0] +
                             "; only slices of one comparison can be merged");
        };
        // The first report sets what the others must match. The numbers of sessions and slices
        // count too: slice 2 of 4 and slice 2 of 8 cover different sessions.
        if (r.a.scenario_digest != out.a.scenario_digest || r.a.seed != out.a.seed) differs("scenario A");
        if (r.b.scenario_digest != out.b.scenario_digest || r.b.seed != out.b.seed) differs("scenario B");
        if (r.n != out.n) differs("the number of sessions");
        if (r.shards != out.shards) differs("the number of slices");
        for (ComparisonSlice& s : r.slices) {
            if (!seen.insert(s.slice).second)
                throw InputError(sources[i] + ": slice " + std::to_string(s.slice) + " of " + std::to_string(r.shards) +
                                 " is merged twice");
            out.slices.push_back(std::move(s));
        }
    }
    // Reports may come in any order, while joined() needs the slices in order of their sessions.
    std::sort(out.slices.begin(), out.slices.end(),
              [](const ComparisonSlice& x, const ComparisonSlice& y) { return x.slice < y.slice; });
    return out;
}

} // namespace adrelay::sim
