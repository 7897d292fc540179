#pragma once

#include "adrelay/platform/registry.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/trace.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace adrelay::sim {

struct PreparedScenario;

// The nearest rank of quantile q (0 < q <= 1) among n ordered samples: the
// smallest rank with at least ceil(q n) samples at or below it, in
// integers (q to four decimals). 1 when n is 0.
std::uint64_t nearest_rank(std::uint64_t n, double q);

// Exact counts per virtual millisecond, so histograms of separate runs add
// up to the histogram of the whole run, and every percentile of the sum is
// the percentile the whole run would give.
struct MillisHistogram {
    std::map<std::int64_t, std::uint64_t> counts;
    std::uint64_t never = 0; // sessions where it did not happen

    void add(std::int64_t ms) { ++counts[ms]; }
    void merge(const MillisHistogram& other);
    [[nodiscard]] std::uint64_t samples() const;
    // The nearest-rank quantile (0 < q <= 1) of the samples; -1 when none.
    [[nodiscard]] std::int64_t quantile(double q) const;
};

// Revenue is counted in hundred-thousandths of the currency: an impression
// at an eCPM of 12.50 earns 12.50 / 1000, 1250 of them, so every sum is exact.
inline constexpr double kRevenueUnit = 1e-5;

// What the mediation policies did over many sessions, and what the sessions
// earned, as exact counts (policy_figures.cpp). Each figure is told only
// when its policy is on (revenue: when some ad kind has an eCPM).
struct PolicyFigures {
    struct On {
        bool timeouts = false, pacing = false, cap = false, one_reward = false, revenue = false;
    } on;
    std::map<std::string, std::uint64_t> timeouts;        // time-outs fired, per network
    std::uint64_t paced = 0;                              // show triggers held back by pacing
    std::uint64_t capped = 0;                             // and by the cap
    std::map<std::string, std::uint64_t> rewards_dropped; // per network
    MillisHistogram revenue;                              // per session, in revenue units
    struct Earned {
        std::uint64_t impressions = 0;
        std::int64_t units = 0;
    };
    std::map<std::string, Earned> revenue_by_network;

    void merge(const PolicyFigures& other);
    // The mean revenue per session, in units.
    [[nodiscard]] double revenue_mean() const;
};

// Reads one session's policy figures off its trace: the layer's `timeout`,
// `paced`, `capped` and `reward dropped` records and the fakes'
// `impression` records.
class PolicyObserver {
public:
    void see(const TraceRecord& r);
    void finish(PolicyFigures& into) const;
    // This session so far, as one session's figures.
    [[nodiscard]] PolicyFigures figures() const {
        PolicyFigures f;
        finish(f);
        return f;
    }
    [[nodiscard]] std::int64_t revenue() const { return revenue_; }

private:
    std::map<std::string, std::uint64_t> timeouts_;
    std::uint64_t paced_ = 0, capped_ = 0;
    std::map<std::string, std::uint64_t> dropped_;
    std::int64_t revenue_ = 0;
    std::map<std::string, PolicyFigures::Earned> earned_;
};

// Revenue units as currency, five decimals: "0.03750".
std::string revenue_text(std::int64_t units);
// The figures of the policies that are on, into a report's JSON and text.
void add_json(nlohmann::ordered_json& report, const PolicyFigures& f);
void add_text(std::string& report, const PolicyFigures& f);

// What many sessions of a scenario did, as exact counts.
struct SessionFigures {
    std::uint64_t sessions = 0;
    MillisHistogram first_interstitial; // start until an interstitial is on screen
    MillisHistogram load_gone;          // start until the loading cover is gone
    // The network whose interstitial was on screen when the loading cover
    // went (`kNoAd` when none was), per session; `kNever` where it stayed.
    std::map<std::string, std::uint64_t> startup_end;
    std::map<std::string, std::uint64_t> waterfall_finds;                       // per network
    std::map<std::string, std::map<std::string, std::uint64_t>> rewards_placed; // network -> slot
    PolicyFigures policies;

    static constexpr const char* kNoAd = "(no ad)";
    static constexpr const char* kNever = "(never)";
    void merge(const SessionFigures& other);
};

// How a comparison of many sessions reads a value of one session.
enum class Measure {
    Time,   // milliseconds until something happened, NaN when it never did: mean, quantiles, share of nevers
    Count,  // a number per session: its mean
    Amount, // a number per session: its mean and quantiles
    Length, // the session's own length in milliseconds, at which a time that never came is counted
};

// One figure of one session, by name (`waterfall_finds.admob`), as the
// comparison pairs it with the same session of the other scenario.
struct SessionValue {
    std::string name;
    Measure measure = Measure::Count;
    double value = 0;
};

// Reads the figures of one session off its trace, record by record.
class SessionObserver final : public TraceReader {
public:
    // The records it reads: a session's trace, told this, is built without
    // the rest.
    static const TraceInterest& interest();
    // Any record of a trace.
    void see(const TraceRecord& r) {
        if (const unsigned place = interest().place(r.kind)) read(place, r);
    }
    // A record of a kind interest() names, by the kind's place there.
    void read(unsigned place, const TraceRecord& r) override;
    // Adds this session to `into`.
    void finish(SessionFigures& into) const;
    // This session's values. A count of zero may be left out: the names a
    // sweep never saw are zero wherever they are missing.
    void values(std::vector<SessionValue>& out) const;
    // Where the run was stopped, should the process not have ended by itself.
    void stopped_at(std::int64_t us) {
        if (end_us_ < 0) end_us_ = us;
    }
    // The network of the latest SDK call, callback or ad: what a reward or a
    // find is put down to.
    [[nodiscard]] std::string_view last_actor() const { return last_actor_.view(); }
    [[nodiscard]] const PolicyObserver& policies() const { return policies_; }

private:
    // The kinds interest() names, by their places there.
    enum Kind : unsigned { kSdk = 1, kCallback, kCreate, kDestroy, kDeactivate, kEnd, kAd, kImpression, kLog };
    // A short text copied in place: the actor changes at most records a
    // session makes, and a string's assignment (or a call to copy a few
    // bytes) would cost more than the rest of reading the record.
    class ShortText {
    public:
        void assign(std::string_view text) {
            const std::size_t n = text.size();
            if (n > sizeof own_) return assign_long(text);
            const char* p = text.data();
            // Two overlapping words of the largest size that fits: no loop,
            // and no byte written past the text's own room.
            if (n >= 16) {
                copy<16>(own_, p);
                copy<16>(own_ + n - 16, p + n - 16);
            } else if (n >= 8) {
                copy<8>(own_, p);
                copy<8>(own_ + n - 8, p + n - 8);
            } else if (n >= 4) {
                copy<4>(own_, p);
                copy<4>(own_ + n - 4, p + n - 4);
            } else if (n > 0) {
                own_[0] = p[0];
                own_[n / 2] = p[n / 2];
                own_[n - 1] = p[n - 1];
            }
            size_ = n;
        }
        [[nodiscard]] std::string_view view() const {
            return size_ <= sizeof own_ ? std::string_view(own_, size_) : std::string_view(long_);
        }
        [[nodiscard]] bool empty() const { return size_ == 0; }

    private:
        template <std::size_t N> static void copy(char* to, const char* from) {
            char word[N];
            std::memcpy(word, from, N);
            std::memcpy(to, word, N);
        }
        // Out of line, so that the short copy saves no registers.
        [[gnu::noinline, gnu::cold]] void assign_long(std::string_view text) {
            long_.assign(text);
            size_ = text.size();
        }
        char own_[32] = {};
        std::size_t size_ = 0;
        std::string long_; // a text longer than own_
    };
    // Counts per network, for the handful of networks a session names:
    // searched in place, and made into the figures' maps by finish().
    struct PerNetwork {
        ShortText network;
        std::uint64_t counts[2] = {}; // by what is counted: a reward's slot A and B; else the first
    };
    static PerNetwork& of(std::vector<PerNetwork>& list, std::string_view network);
    [[gnu::noinline]] void ad(const TraceRecord& r);
    [[gnu::noinline]] void created(const TraceRecord& r);
    [[gnu::noinline]] void gone(const TraceRecord& r);
    ShortText last_actor_; // network of the latest SDK call, callback or ad
    ShortText on_screen_;  // network of the interstitial on screen
    std::int64_t first_interstitial_us_ = -1;
    std::int64_t load_gone_us_ = -1;
    std::string startup_end_;
    std::vector<PerNetwork> finds_;
    std::vector<PerNetwork> rewards_;     // slot A and B
    std::vector<PerNetwork> impressions_; // ads on screen
    std::uint64_t interstitials_ = 0;     // interstitials on screen
    std::int64_t end_us_ = -1;            // when the process ended
    PolicyObserver policies_;
};

// What one thread of a sweep writes after each session, on cache lines of
// its own: beside a neighbour's, every write would take the line from the
// other core.
template <typename T> struct alignas(64) OwnLines { T value; };

// The seed of session `index` of a scenario seeded `seed`.
std::uint64_t session_seed(std::uint64_t seed, std::uint64_t index);

// The session indices of slice `k` (1-based) of `m` over `n` sessions.
struct IndexRange {
    std::uint64_t begin = 0, end = 0;
};
IndexRange shard_range(std::uint64_t n, std::uint64_t k, std::uint64_t m);

struct SessionsRun {
    std::uint64_t n = 1;
    unsigned threads = 1;
    std::uint64_t shard = 1, shards = 1;
    bool keyed_draws = false; // WorldOptions::keyed_draws
    // Called now and then from the calling thread with the sessions done.
    std::function<void(std::uint64_t done, std::uint64_t total)> progress;
};

// Runs the sessions of `run`'s slice, each its own world. The figures are
// the same for every number of threads. Throws ScenarioError as make_world.
SessionFigures run_sessions(const Scenario& scenario, const platform::ClassRegistry& classes, const SessionsRun& run);

// The threads for_each_session spreads `run` over.
unsigned session_threads(const SessionsRun& run);
// Runs the sessions of `run`'s slice, each its own world, and hands each
// finished one to `done` on the thread that ran it (`thread` below
// session_threads(run)), in no particular order. `done` allocates from the
// heap even where the session ran in its thread's arena: what it keeps
// outlives the session.
using SessionDone = std::function<void(unsigned thread, std::uint64_t index, const SessionObserver& session)>;
// Returns what the sessions were made from.
std::shared_ptr<const PreparedScenario> for_each_session(const Scenario& scenario,
                                                         const platform::ClassRegistry& classes, const SessionsRun& run,
                                                         const SessionDone& done);
// Which policies' figures a sweep of `prepared` tells: those that are on.
void tell_policies_on(SessionFigures& figures, const PreparedScenario& prepared);

// The figures with what identifies the sweep they belong to.
struct SessionsReport {
    std::string scenario_digest;
    std::uint64_t seed = 1;
    std::uint64_t n = 0;
    std::uint64_t shards = 1;
    std::vector<std::uint64_t> slices; // the slices covered, 1-based; all of them: the whole run
    SessionFigures figures;
};

// A digest of a scenario's text, to tell sweeps apart.
std::string scenario_digest(std::string_view text);

nlohmann::ordered_json to_json(const SessionsReport& report);
std::string to_text(const SessionsReport& report);
// Reads a report written by to_json. Throws InputError naming `source`.
SessionsReport report_from_json(const std::string& text, const std::string& source);
// Combines reports of disjoint slices of one sweep. Throws InputError when
// they belong to different sweeps or share a slice.
SessionsReport merge_reports(const std::vector<SessionsReport>& reports, const std::vector<std::string>& sources);

} // namespace adrelay::sim
