/*
 * Runs one scenario many times over, each time with a seed of its own, and boils the runs down to
 * summed figures. Worker threads claim session indices from a shared counter; an observer reads
 * each session's trace records as they are written and, once the session is over, adds what it saw
 * to the figures of its thread. Those are merged when the threads have joined, and become a JSON
 * or text report. The figures merge by adding, so a sweep can also be run in slices, whose JSON
 * reports are read back and merged into one, with quantiles worked out afresh from the merged
 * counts.
 */
#include "adrelay/sim/sessions.h"

#include "adrelay/layer.h"
#include "adrelay/platform/memory.h"
#include "adrelay/sim/arena.h"
#include "adrelay/sim/json_input.h"
#include "adrelay/sim/random.h"
#include "adrelay/sim/runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace adrelay::sim {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// The ad kinds that are a network's interstitial (Zanth Ads calls its
// interstitial placement "video").
bool is_interstitial(std::string_view kind) { return kind == "interstitial" || kind == "video"; }

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A key that `into` lacks starts from zero, so merging into an empty map copies `from`, entries
// with a count of 0 included.
template <class Map> void add_counts(Map& into, const Map& from) {
    for (const auto& [k, v] : from)
        into[k] += v;
}

// Padded to five places so that a column of shares lines up: 1 of 8 gives " 12.5 %". A whole of 0
// gives 0.0, not a division by zero.
std::string share_text(std::uint64_t part, std::uint64_t whole) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5.1f %%", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / whole);
    return buf;
}

// A fraction from 0 to 1, for the JSON report: 1 of 8 is 0.125. With no sessions it is 0, since
// JSON has no way to write the NaN of 0 / 0.
double share(std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

// Paired by index with kQuantileNames: a quantile added to one needs its name in the other.
// nearest_rank() rounds a quantile to four decimals.
constexpr double kQuantiles[] = {0.5, 0.9, 0.99};
constexpr const char* kQuantileNames[] = {"p50", "p90", "p99"};

// Only "never" and "counts" are read back by ReportReader. The quantiles are there for people:
// they cannot be added up, so a merged report works them out again from the counts. A quantile of
// no samples is -1 inside and null here.
ojson histogram_json(const MillisHistogram& h) {
    ojson j;
    const auto ms = [](std::int64_t v) { return v < 0 ? ojson(nullptr) : ojson(v); };
    for (std::size_t i = 0; i < std::size(kQuantiles); ++i)
        j[kQuantileNames[i]] = ms(h.quantile(kQuantiles[i]));
    j["max"] = ms(h.quantile(1.0));
    j["never"] = h.never;
    // Made an object at once: a plain ojson with nothing put into it would be written as null,
    // which ReportReader refuses.
    ojson counts = ojson::object();
    for (const auto& [t, c] : h.counts)
        counts[std::to_string(t)] = c;
    j["counts"] = std::move(counts);
    return j;
}

// The samples are milliseconds, while format_seconds() is given microseconds, hence the factor of
// 1000. No samples show as "-".
std::string histogram_text(const MillisHistogram& h) {
    std::string out;
    const auto secs = [](std::int64_t ms) { return ms < 0 ? std::string("-") : format_seconds(ms * 1000) + " s"; };
    for (std::size_t i = 0; i < std::size(kQuantiles); ++i)
        out += std::string(kQuantileNames[i]) + " " + secs(h.quantile(kQuantiles[i])) + "  ";
    out += "max " + secs(h.quantile(1.0)) + "  never " + std::to_string(h.never);
    return out;
}

// Reads back what to_json wrote; every problem is named with its position.
class ReportReader {
public:
    ReportReader(const std::string& text, const std::string& source) : doc_(text, source) {}

    // Shares, quantiles and "load_never_removed" are passed over, as they follow from the counts.
    // The first field found wrong throws, so a report is read whole or not at all.
    SessionsReport read() {
        const json& r = checked_root();
        SessionsReport out;
        out.scenario_digest = string_at(r, "", "scenario");
        out.seed = count_at(r, "", "seed");
        out.n = count_at(r, "", "sessions");
        // to_json() leaves "shard" out when every slice is in, so a sweep merged from all its
        // slices reads back as the single slice 1.
        if (r.contains("shard")) {
            const json& s = r["shard"];
            // Read before the slices, whose numbers are checked against it.
            out.shards = count_at(s, "/shard", "of");
            if (!s.contains("slices") || !s["slices"].is_array()) fail("/shard/slices", "expected an array of slices");
            for (std::size_t i = 0; i < s["slices"].size(); ++i) {
                const auto k = integer_in(s["slices"][i], 1, static_cast<std::int64_t>(out.shards));
                if (!k) fail("/shard/slices/" + std::to_string(i), expected_integer(1, out.shards));
                out.slices.push_back(static_cast<std::uint64_t>(*k));
            }
        } else {
            out.slices = {1};
        }
        SessionFigures& f = out.figures;
        // "run" counts the sessions in this report, "sessions" those of the whole sweep: one slice
        // of four of a sweep of 1000 has 250 and 1000.
        f.sessions = count_at(r, "", "run");
        f.first_interstitial = histogram(r, "first_interstitial_ms");
        f.load_gone = histogram(r, "load_gone_ms");
        // Each step holds an object with its count and its share; only the count, under
        // "sessions", is taken.
        f.startup_end = counts(r, "/startup_end", "startup_end", "sessions");
        f.waterfall_finds = counts(r, "/waterfall_finds", "waterfall_finds", nullptr);
        const json& rewards = member(r, "", "rewards_placed");
        if (!rewards.is_object()) fail("/rewards_placed", "expected an object of networks");
        for (const auto& [net, slots] : rewards.items()) {
            const std::string at = child("/rewards_placed", net);
            if (!slots.is_object()) fail(at, "expected an object of slots");
            for (const auto& [slot, c] : slots.items())
                f.rewards_placed[net][slot] = count(c, child(at, slot));
        }
        policies(r, f.policies);
        return out;
    }

    // The figures of the policies that were on: those a report holds.
    void policies(const json& r, PolicyFigures& p) const {
        // The assignment inside the condition is meant: whether the field is there both sets the
        // switch and decides if the figure is read.
        if ((p.on.timeouts = r.contains("timeouts"))) p.timeouts = counts(r, "/timeouts", "timeouts", nullptr);
        if ((p.on.pacing = r.contains("paced"))) p.paced = count_at(r, "", "paced");
        if ((p.on.cap = r.contains("capped"))) p.capped = count_at(r, "", "capped");
        if ((p.on.one_reward = r.contains("rewards_dropped")))
            p.rewards_dropped = counts(r, "/rewards_dropped", "rewards_dropped", nullptr);
        // Revenue comes last because it leaves early: anything read below this line would be
        // skipped for a report without revenue.
        if (!(p.on.revenue = r.contains("revenue"))) return;
        const json& revenue = member(r, "", "revenue");
        p.revenue = histogram(revenue, "/revenue", "per_session");
        const json& nets = member(revenue, "/revenue", "per_network");
        if (!nets.is_object()) fail("/revenue/per_network", "expected an object of networks");
        for (const auto& [net, e] : nets.items()) {
            const std::string at = child("/revenue/per_network", net);
            PolicyFigures::Earned& earned = p.revenue_by_network[net];
            earned.impressions = count_at(e, at, "impressions");
            const json& total = member(e, at, "total");
            // Written as a negated >= so that a NaN would be refused too, which a test for < 0
            // would let through.
            if (!total.is_number() || !(total.get<double>() >= 0)) fail(at + "/total", "expected an amount");
            // The report holds an amount, the figures a whole number of units. Rounding to the
            // nearest gets that number back where the division lands a hair below it; truncating
            // would lose a unit.
            earned.units = std::llround(total.get<double>() / kRevenueUnit);
        }
    }

private:
    [[noreturn]] void fail(const std::string& at, const std::string& what) const {
        throw InputError(doc_.message(at, what));
    }
    const json& checked_root() const {
        if (!doc_.root().is_object()) fail("", "expected the JSON object of an \"adrelay sessions --json\" run");
        return doc_.root();
    }
    // Both tests must come before the lookup: operator[] on a const json has no defined result for
    // a missing key. The reference points into doc_, and so is good for as long as the reader.
    const json& member(const json& o, const std::string& at, const char* key) const {
        if (!o.is_object()) fail(at, "expected an object");
        if (!o.contains(key)) fail(at, std::string("expected a field \"") + key + "\"");
        return o[key];
    }
    // The parser stores an integer without a minus sign as unsigned, so this one test refuses -1
    // as well as 2.0 and "2".
    std::uint64_t count(const json& v, const std::string& at) const {
        if (!v.is_number_unsigned()) fail(at, "expected a count (an integer of 0 or more)");
        return v.get<std::uint64_t>();
    }
    std::uint64_t count_at(const json& o, const std::string& at, const char* key) const {
        return count(member(o, at, key), at + "/" + key);
    }
    std::string string_at(const json& o, const std::string& at, const char* key) const {
        const json& v = member(o, at, key);
        if (!v.is_string()) fail(at + "/" + key, "expected a string");
        return v.get<std::string>();
    }
    MillisHistogram histogram(const json& r, const char* key) const { return histogram(r, "", key, true); }
    // A histogram of amounts has no "never".
    MillisHistogram histogram(const json& r, const std::string& parent, const char* key, bool never = false) const {
        const std::string at = parent + "/" + key;
        const json& h = member(r, parent, key);
        MillisHistogram out;
        if (never) out.never = count_at(h, at, "never");
        const json& c = member(h, at, "counts");
        if (!c.is_object()) fail(at + "/counts", "expected an object of counts per millisecond");
        for (const auto& [ms, n] : c.items()) {
            const std::string cat = child(at + "/counts", ms);
            std::size_t used = 0;
            std::int64_t v = -1;
            // stoll throws on "abc" and on a number too large for 64 bits. Both are turned into
            // used == 0, so that the message below can name the position.
            try {
                v = std::stoll(ms, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // `used` is how far the number went: "12x" stops at 2 of 3 characters and is refused.
            // "-5" is read whole but is negative.
            if (used == 0 || used != ms.size() || v < 0) fail(cat, "expected a key of whole units");
            // Added rather than assigned, since two different keys can be the same number, such as
            // "5" and "05".
            out.counts[v] += count(n, cat);
        }
        return out;
    }
    // An object of counts, or of objects holding a count under `inner`.
    std::map<std::string, std::uint64_t> counts(const json& r, const std::string& at, const char* key,
                                                const char* inner) const {
        // Looked up at the root whatever `at` says; `at` has to name the same field, as it is what
        // the messages show.
        const json& o = member(r, "", key);
        if (!o.is_object()) fail(at, "expected an object of counts");
        std::map<std::string, std::uint64_t> out;
        for (const auto& [k, v] : o.items())
            out[k] = inner == nullptr ? count(v, child(at, k)) : count_at(v, child(at, k), inner);
        return out;
    }

    JsonText doc_;
};

} // namespace

// --- histograms and figures ------------------------------------------------------------

std::uint64_t nearest_rank(std::uint64_t n, double q) {
    // The quantile becomes a whole number of ten-thousandths, so that the rounding up below is
    // exact: 0.99 of 200 is (200 * 9900 + 9999) / 10000 = 198. The 0.5 guards against a product
    // just under the whole number. Ranks count from 1, hence the floor of 1.
    const auto per_10k = static_cast<std::uint64_t>(q * 10000 + 0.5);
    return std::max<std::uint64_t>(1, (n * per_10k + 9999) / 10000);
}

void MillisHistogram::merge(const MillisHistogram& other) {
    add_counts(counts, other.counts);
    never += other.never;
}

std::uint64_t MillisHistogram::samples() const {
    std::uint64_t n = 0;
    for (const auto& [t, c] : counts)
        n += c;
    return n;
}

// Over the samples alone: sessions counted in `never` do not take part, so with 10 samples and 90
// never, p50 is the middle of the 10. -1 stands for no samples.
std::int64_t MillisHistogram::quantile(double q) const {
    const std::uint64_t n = samples();
    if (n == 0) return -1;
    const std::uint64_t rank = nearest_rank(n, q);
    std::uint64_t seen = 0;
    for (const auto& [t, c] : counts) {
        // Adds up counts from the smallest time until the rank is reached. With 3 at 100, 5 at 200
        // and 2 at 900, p50 has rank 5 and stops at 200 (3, then 8); p90 has rank 9 and goes on to
        // 900.
        seen += c;
        if (seen >= rank) return t;
    }
    // Reached only for a q above 1: otherwise the rank is at most n, which `seen` has come to by
    // the last entry.
    return counts.rbegin()->first;
}

// Threads' parts and slices' reports are both joined here, so a field added to the figures needs a
// line here too, and must give the same result in whatever order parts are merged.
void SessionFigures::merge(const SessionFigures& other) {
    sessions += other.sessions;
    first_interstitial.merge(other.first_interstitial);
    load_gone.merge(other.load_gone);
    add_counts(startup_end, other.startup_end);
    add_counts(waterfall_finds, other.waterfall_finds);
    for (const auto& [net, slots] : other.rewards_placed)
        add_counts(rewards_placed[net], slots);
    policies.merge(other.policies);
}

// A kind's position here is the `place` that read() switches on, so the two change together. The
// static is made on first use, which in a sweep is a thread's first session, run outside any
// arena.
const TraceInterest& SessionObserver::interest() {
    // Every kind read() and the policy figures look at, in the order of
    // Kind; details only where they read them.
    static const TraceInterest reads{{"sdk", "callback", "create", "destroy", "deactivate", "end"},
                                     {"ad", "impression", "log"}};
    return reads;
}

// Records must come in the order they happened: created() credits whichever network was named
// last, and gone() looks at the ad on screen at that moment.
void SessionObserver::read(unsigned place, const TraceRecord& r) {
    // Hundreds of records a session, most of them an actor's name: only that
    // is done here, the rest out of line, so that this stays a leaf.
    switch (place) {
    case kSdk:
    case kCallback: last_actor_.assign(r.subject); return;
    case kAd: ad(r); return;
    case kCreate: created(r); return;
    case kDestroy:
    case kDeactivate: gone(r); return;
    case kEnd:
        // The first end stands; a later one does not move it.
        if (end_us_ < 0) end_us_ = r.time_us;
        return;
    case kImpression:
    case kLog: policies_.see(r); return;
    default: return;
    }
}

// A linear search, as the list has one entry per network seen. The reference is good only until
// the next network is added, which may move the list, so callers use it at once.
SessionObserver::PerNetwork& SessionObserver::of(std::vector<PerNetwork>& list, std::string_view network) {
    for (PerNetwork& p : list)
        if (p.network.view() == network) return p;
    list.emplace_back().network.assign(network);
    return list.back();
}

// The record names the object made, not the network behind it: that is taken from the latest sdk,
// callback or ad record. A find uses counts[0]; a reward uses its last letter as index, so
// "RewardB" goes to 'B' - 'A' = 1.
void SessionObserver::created(const TraceRecord& r) {
    if (r.subject == "more game")
        ++of(finds_, last_actor_.view()).counts[0];
    else if (r.subject == "RewardA" || r.subject == "RewardB")
        ++of(rewards_, last_actor_.view()).counts[r.subject.back() - 'A'];
}

// Destroying and deactivating both lead here, and only the first of them for "Load" counts, so a
// cover hidden and later destroyed keeps its earlier time. The start-up step is the network whose
// interstitial is up at that moment, or kNoAd.
void SessionObserver::gone(const TraceRecord& r) {
    if (r.subject == "Load" && load_gone_us_ < 0) {
        load_gone_us_ = r.time_us;
        startup_end_ = on_screen_.empty() ? SessionFigures::kNoAd : on_screen_.view();
    }
}

// The kind is the first word of the details: "video on screen" gives "video", an interstitial.
// Details without a space are taken whole, as substr() accepts npos.
void SessionObserver::ad(const TraceRecord& r) {
    last_actor_.assign(r.subject);
    const auto space = r.details.find(' ');
    const bool interstitial = is_interstitial(r.details.substr(0, space));
    if (ends_with(r.details, " on screen")) {
        // Holds a network's name only while its interstitial is up. An ad of another kind coming
        // on screen clears it, as does every ad record that does not end in " on screen", yet the
        // former still counts as an impression.
        on_screen_.assign(interstitial ? r.subject : std::string_view());
        ++of(impressions_, r.subject).counts[0];
        if (interstitial) {
            ++interstitials_;
            if (first_interstitial_us_ < 0) first_interstitial_us_ = r.time_us;
        }
    } else {
        on_screen_.assign({});
    }
}

// Adds this session to the running sums and leaves the observer unchanged. Times go from
// microseconds to whole milliseconds, rounded down (1999 us is 1 ms); a negative time means it did
// not happen and counts as never.
void SessionObserver::finish(SessionFigures& into) const {
    ++into.sessions;
    const auto time = [](MillisHistogram& h, std::int64_t us) {
        if (us < 0)
            ++h.never;
        else
            h.add(us / 1000);
    };
    time(into.first_interstitial, first_interstitial_us_);
    time(into.load_gone, load_gone_us_);
    // Exactly one step is counted per session, kNever included, so the counts of startup_end add
    // up to the number of sessions.
    ++into.startup_end[load_gone_us_ < 0 ? SessionFigures::kNever : startup_end_];
    for (const PerNetwork& p : finds_)
        into.waterfall_finds[std::string(p.network.view())] += p.counts[0];
    for (const PerNetwork& p : rewards_) {
        auto& slots = into.rewards_placed[std::string(p.network.view())];
        // A slot is told only where a reward was placed.
        for (const char slot : {'A', 'B'})
            if (const std::uint64_t n = p.counts[slot - 'A']) slots[std::string(1, slot)] += n;
    }
    policies_.finish(into.policies);
}

// The same session as separate named values, for comparing sessions rather than summing them.
// `out` is emptied first, so one vector can serve many sessions.
void SessionObserver::values(std::vector<SessionValue>& out) const {
    out.clear();
    // NaN marks an interstitial that was not shown; a 0 would pass for one shown at the very
    // start.
    out.push_back({"first_interstitial_ms", Measure::Time,
                   first_interstitial_us_ < 0 ? std::numeric_limits<double>::quiet_NaN()
                                              : static_cast<double>(first_interstitial_us_ / 1000)});
    const auto count = [&out](std::string name, std::uint64_t n) {
        out.push_back({std::move(name), Measure::Count, static_cast<double>(n)});
    };
    // A session without an end time gets length 0, not a negative one.
    out.push_back({"session_ms", Measure::Length, static_cast<double>(std::max<std::int64_t>(end_us_, 0) / 1000)});
    count("interstitials_shown", interstitials_);
    // Summed over networks, and both slots are given even at 0, while the values per network below
    // appear only for networks this session saw.
    std::uint64_t per_slot[2] = {};
    for (const PerNetwork& p : rewards_)
        for (int slot = 0; slot < 2; ++slot)
            per_slot[slot] += p.counts[slot];
    count("rewards_placed.A", per_slot[0]);
    count("rewards_placed.B", per_slot[1]);
    for (const PerNetwork& p : finds_)
        count("waterfall_finds." + std::string(p.network.view()), p.counts[0]);
    for (const PerNetwork& p : impressions_)
        count("impressions." + std::string(p.network.view()), p.counts[0]);
    // The policies' figures, each only where it happened: a name that no
    // session of a sweep gave makes no figure.
    const PolicyFigures p = policies_.figures();
    for (const auto& [net, n] : p.timeouts)
        count("timeouts." + net, n);
    if (p.paced > 0) count("paced", p.paced);
    if (p.capped > 0) count("capped", p.capped);
    for (const auto& [net, n] : p.rewards_dropped)
        count("rewards_dropped." + net, n);
    // Divides by the whole number of units in 1 of the currency. That number is exact in a double,
    // where kRevenueUnit, a fraction, may not be, so the result is rounded just once.
    const auto currency = [](std::int64_t units) {
        return static_cast<double>(units) / static_cast<double>(std::llround(1 / kRevenueUnit));
    };
    if (!p.revenue_by_network.empty()) out.push_back({"revenue", Measure::Amount, currency(policies_.revenue())});
    for (const auto& [net, earned] : p.revenue_by_network)
        out.push_back({"revenue." + net, Measure::Count, currency(earned.units)});
}

// --- running ---------------------------------------------------------------------------

std::uint64_t session_seed(std::uint64_t seed, std::uint64_t index) {
    // Depends on nothing but the sweep's seed and the index, so a session is the same in any slice
    // and on any thread. The index is mixed before the XOR because a plain one would make
    // neighbouring sweeps share sessions: 4 ^ 1 equals 5 ^ 0.
    return Random::mix(seed ^ Random::mix(index + 0x9e3779b97f4a7c15ULL));
}

// Slice k of m, counted from 1, as a half-open range; k must be from 1 to m. Each slice ends where
// the next begins, so none overlap and none leave a gap: 10 sessions in 3 slices are [0, 3), [3,
// 6) and [6, 10).
IndexRange shard_range(std::uint64_t n, std::uint64_t k, std::uint64_t m) {
    // In 128 bits: n * k overflows 64 for the largest sweeps.
    const auto at = [n, m](std::uint64_t i) {
        return static_cast<std::uint64_t>(static_cast<unsigned __int128>(n) * i / m);
    };
    return {at(k - 1), at(k)};
}

// No more threads than sessions, and at least one even for an empty slice or a setting of 0.
// run_sessions() sizes its parts with this too, so every thread number has a part.
unsigned session_threads(const SessionsRun& run) {
    const IndexRange range = shard_range(run.n, run.shard, run.shards);
    return static_cast<unsigned>(std::clamp<std::uint64_t>(run.threads == 0 ? 1 : run.threads, 1,
                                                           std::max<std::uint64_t>(range.end - range.begin, 1)));
}

// Calls `done_with` on the thread that ran the session, so calls for different thread numbers
// overlap and indices come in no fixed order; calls with one thread number never do. Returns or
// throws only after all threads have joined.
std::shared_ptr<const PreparedScenario> for_each_session(const Scenario& scenario,
                                                         const platform::ClassRegistry& classes, const SessionsRun& run,
                                                         const SessionDone& done_with) {
    const IndexRange range = shard_range(run.n, run.shard, run.shards);
    const std::uint64_t total = range.end - range.begin;
    const unsigned threads = session_threads(run);

    std::atomic<std::uint64_t> next{range.begin};
    std::atomic<std::uint64_t> done{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    std::mutex failure_mutex;

    // Every session is its own device: none shares a stored-settings file
    // with another. Everything else of the scenario is made once and read
    // by all of them.
    Scenario mine = scenario;
    mine.settings_file.reset();
    const std::shared_ptr<const PreparedScenario> prepared = prepare(mine);

    // Sessions are claimed a batch at a time, so the threads meet at the
    // shared counters once per batch rather than once per session; a
    // session's seed is its index, so who runs it changes nothing.
    constexpr std::uint64_t kBatch = 16;
    const auto worker = [&](unsigned t) {
        // Outside the try block, so that the catch clause can still reach it.
        SessionArena arena;
        try {
            // Each thread reads a prepared scenario of its own: a world holds
            // its parts by shared pointers, and their counts, shared, would
            // be one cache line every thread writes twice a session.
            const std::shared_ptr<const PreparedScenario> own = t == 0 ? prepared : prepare(mine);
            bool first = true;
            // The last claims run past the end, which the test turns away. For [0, 40) the batches
            // start at 0, 16 and 32, the last cut short at 40, and a claim of 48 ends the loop.
            for (std::uint64_t from = next.fetch_add(kBatch); from < range.end; from = next.fetch_add(kBatch)) {
                const std::uint64_t to = std::min(from + kBatch, range.end);
                for (std::uint64_t i = from; i < to; ++i) {
                    {
                        // The thread's first session runs on the heap: what
                        // the process makes once, on first use, is made then
                        // and outlives every arena.
                        std::optional<SessionScope> scope;
                        // Declared before the observer and the world, so it is destroyed after
                        // them: what they allocated in the arena is given back while the scope
                        // still holds.
                        if (!first) scope.emplace(arena);
                        SessionObserver observer;
                        RunOptions options;
                        options.seed = session_seed(scenario.options.seed, i);
                        // The observer takes each record as it is written, so none need be kept.
                        options.keep_records = false;
                        options.keyed_draws = run.keyed_draws;
                        options.reader = &observer;
                        options.interest = &SessionObserver::interest();
                        const auto world = run_scenario(own, classes, options);
                        observer.stopped_at(world->now_us());
                        const platform::ProcessWideMemory kept; // what is told outlives the session
                        done_with(t, i, observer);
                    }
                    // Only after the inner block has closed, when the session's world, observer
                    // and scope are gone; any sooner and the arena's memory would be reused under
                    // them.
                    arena.rewind();
                    first = false;
                }
                // Counted by whole batches, once they are finished; a batch that throws is not
                // counted.
                done += to - from;
            }
        } catch (...) {
            // What was thrown may point into the arena: it stays.
            arena.abandon();
            const platform::ProcessWideMemory kept;
            const std::lock_guard lock(failure_mutex);
            // The first failure is the one reported; those of other threads are dropped.
            if (!failure) failure = std::current_exception();
            failed = true;
            // Leaves nothing more to claim: another thread finishes the batch it has and then
            // stops. A claim made after this gets range.end or more.
            next = range.end;
        }
    };
    std::vector<std::thread> pool;
    // With a progress report the calling thread only watches.
    for (unsigned t = run.progress ? 0 : 1; t < threads; ++t)
        pool.emplace_back(worker, t);
    if (run.progress) {
        // `failed` has to be tested as well: after a failure `done` stays short of `total`, and
        // this loop would not end.
        while (done < total && !failed) {
            run.progress(done, total);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    } else {
        worker(0);
    }
    for (auto& p : pool)
        p.join();
    // The loop stops without telling the final count, so it is told here, for an empty slice too.
    if (run.progress && !failed) run.progress(done, total);
    // Read without the mutex, as every thread that could write it has been joined.
    if (failure) std::rethrow_exception(failure);
    return prepared;
}

// Taken from the configuration, not from the counts, since a policy that was on may have found
// nothing to do. The values are matched to the fields of `on` by position. Revenue is on when at
// least one policy entry gives an ecpm.
void tell_policies_on(SessionFigures& figures, const PreparedScenario& prepared) {
    const policies::Switches on = policy_switches(*prepared.configuration);
    figures.policies.on = {on.load_timeouts, on.pacing, on.cap, on.one_reward_per_show,
                           std::any_of(prepared.scenario.policies.begin(), prepared.scenario.policies.end(),
                                       [](const PolicyEntry& e) { return !e.policy.ecpm.empty(); })};
}

SessionFigures run_sessions(const Scenario& scenario, const platform::ClassRegistry& classes, const SessionsRun& run) {
    // One part per thread, so that finish() can add to it without a lock; the parts are read only
    // after the threads have joined.
    std::vector<OwnLines<SessionFigures>> parts(session_threads(run));
    const auto prepared =
        for_each_session(scenario, classes, run,
                         [&parts](unsigned t, std::uint64_t, const SessionObserver& s) { s.finish(parts[t].value); });
    // Sums are the same in any order, so the figures do not depend on which
    // thread ran which session.
    SessionFigures all;
    for (const auto& p : parts)
        all.merge(p.value);
    tell_policies_on(all, *prepared);
    return all;
}

// --- reports ---------------------------------------------------------------------------

std::string scenario_digest(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ULL; // FNV-1a
    for (const char c : text) {
        // Through unsigned char: where char is signed, a byte above 127 would otherwise be widened
        // as a negative number and flip the upper bits as well.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    // Sixteen hex digits, zeros in front kept, and the terminator.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, h);
    return buf;
}

// ReportReader reads this back by field name, so a field renamed or dropped here has to follow
// there.
ojson to_json(const SessionsReport& report) {
    const SessionFigures& f = report.figures;
    ojson j;
    j["scenario"] = report.scenario_digest;
    j["seed"] = report.seed;
    j["sessions"] = report.n;
    // Written only when slices are missing, and then names the slices held, so that a partial
    // report can still be merged with the rest.
    if (report.slices.size() != report.shards) j["shard"] = {{"of", report.shards}, {"slices", report.slices}};
    j["run"] = f.sessions;
    j["first_interstitial_ms"] = histogram_json(f.first_interstitial);
    j["load_gone_ms"] = histogram_json(f.load_gone);
    ojson ends = ojson::object();
    for (const auto& [step, c] : f.startup_end)
        ends[step] = {{"sessions", c}, {"share", share(c, f.sessions)}};
    j["startup_end"] = std::move(ends);
    // Repeats the kNever step of startup_end under its own name, and is written even at 0, where
    // startup_end has no such entry.
    const auto never = f.startup_end.find(SessionFigures::kNever);
    const std::uint64_t never_count = never == f.startup_end.end() ? 0 : never->second;
    j["load_never_removed"] = {{"sessions", never_count}, {"share", share(never_count, f.sessions)}};
    j["waterfall_finds"] = f.waterfall_finds.empty() ? ojson::object() : ojson(f.waterfall_finds);
    ojson rewards = ojson::object();
    for (const auto& [net, slots] : f.rewards_placed)
        rewards[net] = slots;
    j["rewards_placed"] = std::move(rewards);
    add_json(j, f.policies);
    return j;
}

std::string to_text(const SessionsReport& report) {
    const SessionFigures& f = report.figures;
    std::string out = std::to_string(f.sessions) + " sessions";
    if (report.slices.size() != report.shards) {
        out += " (slices";
        for (auto k : report.slices)
            out += " " + std::to_string(k);
        out += " of " + std::to_string(report.shards) + ", " + std::to_string(report.n) + " in all)";
    }
    out += ", seed " + std::to_string(report.seed) + ", scenario " + report.scenario_digest + "\n";
    out += "first interstitial on screen  " + histogram_text(f.first_interstitial) + "\n";
    out += "loading cover \"Load\" gone     " + histogram_text(f.load_gone) + "\n";
    // Names are filled up to 12 columns, and one of 12 or more gets a single space, so that it
    // does not run into its figure; the subtraction is made only below 12, as it would wrap round
    // above.
    out += "start-up ended at\n";
    for (const auto& [step, c] : f.startup_end)
        out += "  " + step + std::string(step.size() < 12 ? 12 - step.size() : 1, ' ') + share_text(c, f.sessions) +
               "  " + std::to_string(c) + (step == SessionFigures::kNever ? "  (\"Load\" never removed)" : "") + "\n";
    out += "waterfall finds\n";
    for (const auto& [net, c] : f.waterfall_finds)
        out += "  " + net + std::string(net.size() < 12 ? 12 - net.size() : 1, ' ') + std::to_string(c) + "\n";
    out += "rewards placed\n";
    for (const auto& [net, slots] : f.rewards_placed) {
        out += "  " + net + std::string(net.size() < 12 ? 12 - net.size() : 1, ' ');
        for (const auto& [slot, c] : slots)
            out += " " + slot + " " + std::to_string(c);
        out += "\n";
    }
    add_text(out, f.policies);
    return out;
}

SessionsReport report_from_json(const std::string& text, const std::string& source) {
    return ReportReader(text, source).read();
}

SessionsReport merge_reports(const std::vector<SessionsReport>& reports, const std::vector<std::string>& sources) {
    if (reports.empty()) throw InputError("adrelay merge: expected at least one report");
    // The first report lends the scenario, seed and sizes that the others must match. Its figures
    // and slices are cleared because the loop goes over it as well and would count it twice.
    SessionsReport out = reports.front();
    out.figures = {};
    out.slices.clear();
    // Spans all the reports, so a slice given twice is caught whether in two reports or within
    // one. Being ordered, it also yields the merged slices in ascending order.
    std::set<std::uint64_t> seen;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const SessionsReport& r = reports[i];
        const auto differs = [&](const char* what) {
            throw InputError(sources[i] + ": " + what + " differs from that of " + sources[0] +
                             "; only slices of one sweep can be merged");
        };
        if (r.scenario_digest != out.scenario_digest) differs("the scenario");
        if (r.seed != out.seed) differs("the seed");
        if (r.n != out.n) differs("the number of sessions");
        if (r.shards != out.shards) differs("the number of slices");
        for (auto k : r.slices)
            if (!seen.insert(k).second)
                throw InputError(sources[i] + ": slice " + std::to_string(k) + " of " + std::to_string(r.shards) +
                                 " is merged twice");
        out.figures.merge(r.figures);
    }
    // Not all slices need be there: slices 1 and 3 of 4 make a report that names those two and can
    // be merged with the others later.
    out.slices.assign(seen.begin(), seen.end());
    return out;
}

} // namespace adrelay::sim
