// The sessions figures of the mediation policies and of revenue: read off a
// session's trace, added up, written into a report.
#include "adrelay/sim/sessions.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <string_view>

namespace adrelay::sim {
namespace {

// "<name> ..." of a record's details: the name.
std::string_view first_word(std::string_view text) { return text.substr(0, text.find(' ')); }

// "interstitial ecpm=12.50": 1250.
std::int64_t price_cents(std::string_view details) {
    // The last " ecpm=" counts, and details without one are worth 0.
    const std::size_t at = details.rfind(" ecpm=");
    if (at == std::string_view::npos) return 0;
    std::string_view price = details.substr(at + 6);
    const std::size_t dot = price.find('.');
    // Relies on two decimals, since the digits after the dot are read as a whole number: "12.50"
    // gives 12 * 100 + 50 = 1250. A part that does not parse leaves its 0.
    std::int64_t whole = 0, cents = 0;
    std::from_chars(price.data(), price.data() + (dot == std::string_view::npos ? price.size() : dot), whole);
    if (dot != std::string_view::npos) std::from_chars(price.data() + dot + 1, price.data() + price.size(), cents);
    return whole * 100 + cents;
}

// A key that `into` lacks starts from zero, so the result holds the keys of both maps.
template <class Map> void add_counts(Map& into, const Map& from) {
    for (const auto& [k, v] : from)
        into[k] += v;
}

} // namespace

// Sorts a record by its kind, then a log record by how its details begin. These texts are a
// contract with whatever writes the trace: a reworded log line would simply stop being counted.
void PolicyObserver::see(const TraceRecord& r) {
    if (r.kind == "impression") {
        // An eCPM in hundredths per thousand impressions is, for one
        // impression, that many revenue units.
        const std::int64_t units = price_cents(r.details);
        revenue_ += units;
        PolicyFigures::Earned& e = earned_[std::string(r.subject)];
        ++e.impressions;
        e.units += units;
        return;
    }
    if (r.kind != "log") return;
    const std::string_view d = r.details;
    // The offsets 8 and 16 are the lengths of "timeout " and "reward dropped: ", so the word that
    // follows becomes the key. Change a prefix and its offset together.
    if (d.starts_with("timeout "))
        ++timeouts_[std::string(first_word(d.substr(8)))];
    else if (d.starts_with("paced: "))
        ++paced_;
    else if (d.starts_with("capped: "))
        ++capped_;
    else if (d.starts_with("reward dropped: "))
        ++dropped_[std::string(first_word(d.substr(16)))];
}

// Adds this session's sums to the shared figures. Nothing is reset here, so a second call would
// count the session twice.
void PolicyObserver::finish(PolicyFigures& into) const {
    add_counts(into.timeouts, timeouts_);
    into.paced += paced_;
    into.capped += capped_;
    add_counts(into.rewards_dropped, dropped_);
    // One sample for the whole session, added even when it earned 0, so that sessions without
    // revenue weigh on the mean and the quantiles.
    into.revenue.add(revenue_);
    for (const auto& [net, e] : earned_) {
        PolicyFigures::Earned& sum = into.revenue_by_network[net];
        sum.impressions += e.impressions;
        sum.units += e.units;
    }
}

// A figure is switched on in the result when either part had it on; the counts are added whatever
// the switches say.
void PolicyFigures::merge(const PolicyFigures& other) {
    on.timeouts = on.timeouts || other.on.timeouts;
    on.pacing = on.pacing || other.on.pacing;
    on.cap = on.cap || other.on.cap;
    on.one_reward = on.one_reward || other.on.one_reward;
    on.revenue = on.revenue || other.on.revenue;
    add_counts(timeouts, other.timeouts);
    paced += other.paced;
    capped += other.capped;
    add_counts(rewards_dropped, other.rewards_dropped);
    revenue.merge(other.revenue);
    for (const auto& [net, e] : other.revenue_by_network) {
        Earned& sum = revenue_by_network[net];
        sum.impressions += e.impressions;
        sum.units += e.units;
    }
}

// The mean in revenue units, 0 without samples. `counts` maps a session's revenue to the number of
// sessions that had it, so each value is weighted: 0 twice and 1500 once give 1500 / 3 = 500.
double PolicyFigures::revenue_mean() const {
    const std::uint64_t n = revenue.samples();
    if (n == 0) return 0;
    double total = 0;
    for (const auto& [units, count] : revenue.counts)
        total += static_cast<double>(units) * static_cast<double>(count);
    return total / static_cast<double>(n);
}

// Writes units with integer arithmetic alone, so no digit is lost to rounding: 100000 units make
// 1, and 1250 gives "0.01250".
std::string revenue_text(std::int64_t units) {
    char buf[40];
    // Division truncates toward zero, so both parts carry the sign. For -250000 they are -2 and
    // -50000, printed "-2.50000"; for -1250 the whole part is a plain 0, so the minus is put in by
    // hand: "-0.01250".
    const std::int64_t whole = units / 100000, rest = units % 100000;
    std::snprintf(buf, sizeof buf, "%s%" PRId64 ".%05" PRId64, units < 0 && whole == 0 ? "-" : "", whole,
                  rest < 0 ? -rest : rest);
    return buf;
}

} // namespace adrelay::sim

namespace adrelay::sim {
namespace {

using ojson = nlohmann::ordered_json;

// Paired by index with the names below; both arrays must keep the same length and order.
constexpr double kQuantiles[] = {0.5, 0.9, 0.99};
constexpr const char* kQuantileNames[] = {"p50", "p90", "p99"};

double amount(std::int64_t units) { return static_cast<double>(units) * kRevenueUnit; }

// Names up to 11 characters are filled to 12 columns; longer ones get a single space, so they
// never run into the number.
std::string padded(const std::string& name) {
    return "  " + name + std::string(name.size() < 12 ? 12 - name.size() : 1, ' ');
}

void counts_text(std::string& out, const char* title, const std::map<std::string, std::uint64_t>& counts) {
    out += std::string(title) + (counts.empty() ? " none" : "") + "\n";
    for (const auto& [net, c] : counts)
        out += padded(net) + std::to_string(c) + "\n";
}

} // namespace

// A figure that is switched off leaves no key at all, while one that is on but counted nothing
// gives an empty object or 0, so a reader can tell the two apart.
void add_json(ojson& j, const PolicyFigures& f) {
    if (f.on.timeouts) j["timeouts"] = f.timeouts.empty() ? ojson::object() : ojson(f.timeouts);
    if (f.on.pacing) j["paced"] = f.paced;
    if (f.on.cap) j["capped"] = f.capped;
    if (f.on.one_reward) j["rewards_dropped"] = f.rewards_dropped.empty() ? ojson::object() : ojson(f.rewards_dropped);
    if (!f.on.revenue) return;
    ojson per_session;
    per_session["mean"] = f.revenue_mean() * kRevenueUnit;
    for (std::size_t i = 0; i < std::size(kQuantiles); ++i) {
        const std::int64_t q = f.revenue.quantile(kQuantiles[i]);
        // A negative quantile is written as null instead of as an amount.
        per_session[kQuantileNames[i]] = q < 0 ? ojson(nullptr) : ojson(amount(q));
    }
    const std::int64_t max = f.revenue.quantile(1.0);
    per_session["max"] = max < 0 ? ojson(nullptr) : ojson(amount(max));
    // The keys are the raw units as text, since JSON keys must be strings; unlike the amounts
    // around them they are not scaled.
    ojson counts = ojson::object();
    for (const auto& [units, c] : f.revenue.counts)
        counts[std::to_string(units)] = c;
    per_session["counts"] = std::move(counts);
    ojson per_network = ojson::object();
    for (const auto& [net, e] : f.revenue_by_network)
        per_network[net] = {{"impressions", e.impressions}, {"total", amount(e.units)}};
    j["revenue"] = {{"per_session", std::move(per_session)}, {"per_network", std::move(per_network)}};
}

// Follows the same switches and order as add_json.
void add_text(std::string& out, const PolicyFigures& f) {
    if (f.on.timeouts) counts_text(out, "time-outs fired", f.timeouts);
    if (f.on.pacing) out += "shows paced  " + std::to_string(f.paced) + "\n";
    if (f.on.cap) out += "shows capped  " + std::to_string(f.capped) + "\n";
    if (f.on.one_reward) counts_text(out, "rewards dropped", f.rewards_dropped);
    if (!f.on.revenue) return;
    // The mean can fall between two units, but revenue_text takes whole ones: 833.33 is rounded to
    // 833 and printed "0.00833".
    out += "revenue per session  mean " + revenue_text(std::llround(f.revenue_mean()));
    for (std::size_t i = 0; i < std::size(kQuantiles); ++i)
        out += std::string("  ") + kQuantileNames[i] + " " + revenue_text(f.revenue.quantile(kQuantiles[i]));
    out += "  max " + revenue_text(f.revenue.quantile(1.0)) + "\n";
    out += std::string("revenue per network") + (f.revenue_by_network.empty() ? " none" : "") + "\n";
    for (const auto& [net, e] : f.revenue_by_network)
        out += padded(net) + revenue_text(e.units) + " from " + std::to_string(e.impressions) + " impressions\n";
}

} // namespace adrelay::sim
