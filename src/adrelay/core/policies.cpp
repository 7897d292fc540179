/*
 * Reads the mediation policies from flat configuration keys along two paths that share the same
 * value readers. check() collects a Problem for each policy key it refuses, while the Policies
 * constructor silently leaves off a value that does not read. Time-outs are stored under the text
 * after "load_timeout_seconds.", and load_timeout() searches those texts from the narrowest to the
 * widest.
 */
#include "adrelay/core/policies.h"

#include "adrelay/platform/engine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace adrelay::policies {
namespace {

using K = AdKind;
// TimedNetwork keeps only a span of its kinds, so these arrays must live as long as the program.
// kAll is also what kind_named() searches: a new AdKind has to be added here and in name_of().
constexpr AdKind kAll[] = {K::Interstitial, K::Rewarded, K::Banner};
constexpr AdKind kNoBanner[] = {K::Interstitial, K::Rewarded};
constexpr AdKind kNoRewarded[] = {K::Interstitial, K::Banner};
// IronSource reports its rewarded videos' availability by itself: nothing
// asks for one, so nothing can wait for one.
constexpr TimedNetwork kTimed[] = {
    {"adcolony", kNoBanner},     {"admob", kAll},      {"applovin", kAll},    {"facebook", kAll},
    {"ironsource", kNoRewarded}, {"ogury", kNoBanner}, {"tapjoy", kNoBanner}, {"vungle", kNoBanner},
};

constexpr std::string_view kTimeouts = "load_timeout_seconds";
constexpr std::string_view kPacing = "interstitial_pacing_seconds";
constexpr std::string_view kCap = "interstitials_per_session";
constexpr std::string_view kOneReward = "one_reward_per_show";
// Longer waits are surely a typing error.
constexpr double kMaxSeconds = 86400;

// Null for a name not in the table, and "*" is not in it, so callers must deal with "*" before
// they dereference the result.
const TimedNetwork* timed(std::string_view name) {
    for (const TimedNetwork& n : kTimed)
        if (n.name == name) return &n;
    return nullptr;
}

std::optional<AdKind> kind_named(std::string_view name) {
    for (AdKind k : kAll)
        if (name_of(k) == name) return k;
    return std::nullopt;
}

// A decimal number as JSON writes one ("5", "12.4", "1e-05"), read the same
// whatever the locale says a decimal point is. Up to 18 significant digits.
std::optional<double> decimal(std::string_view text) {
    std::int64_t mantissa = 0;
    int digits = 0, exponent = 0;
    std::size_t i = 0;
    const auto digit = [&text](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    // The text must begin with a digit, which refuses an empty text, a sign and ".5". A point
    // counts only with a digit after it, so "5." is refused as well.
    if (!digit(0)) return std::nullopt;
    for (bool fraction = false; i < text.size(); ++i) {
        if (text[i] == '.' && !fraction && digit(i + 1)) {
            fraction = true;
            continue;
        }
        if (!digit(i)) break;
        // Eighteen digits keep the mantissa below 1e18, which fits 64 bits; one more digit, even a
        // zero, refuses the text.
        if (digits == 18) return std::nullopt;
        // Leading zeros are not counted: "0.005" uses one of the 18 digits.
        if (mantissa != 0 || text[i] != '0') ++digits;
        mantissa = mantissa * 10 + (text[i] - '0');
        // "12.4" ends with mantissa 124 and exponent -1.
        if (fraction) --exponent;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        if (!digit(i)) return std::nullopt;
        int e = 0;
        // Stopping once e reaches 1000 keeps it from overflowing. "1e99999" stops at 9999 with a
        // digit left over, so the check for unread text refuses it.
        for (; digit(i) && e < 1000; ++i)
            e = e * 10 + (text[i] - '0');
        exponent += negative ? -e : e;
    }
    if (i != text.size()) return std::nullopt;
    // Powers of ten up to 1e22 are exact doubles, so each step rounds once.
    double v = static_cast<double>(mantissa);
    // An exponent of 30 is applied as 1e22 and then 1e8.
    for (; exponent > 0; exponent -= std::min(exponent, 22))
        v *= std::pow(10.0, std::min(exponent, 22));
    // Divides by an exact power because 0.1 and its like have no exact double: 124 / 10 gives the
    // double nearest to 12.4.
    for (; exponent < 0; exponent += std::min(-exponent, 22))
        v /= std::pow(10.0, std::min(-exponent, 22));
    return v;
}

std::optional<std::int32_t> whole(std::string_view text) {
    std::int32_t v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Comparing ptr with the end refuses trailing text such as "3x"; ec catches numbers too large
    // for 32 bits.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<double> timeout_value(std::string_view text) {
    const auto v = decimal(text);
    // Zero is refused, and so is a number too small for a double, such as "1e-400", which has
    // become 0 by now.
    if (!v || !(*v > 0) || *v > kMaxSeconds) return std::nullopt;
    return v;
}
std::optional<double> pacing_value(std::string_view text) {
    const auto v = decimal(text);
    // Zero is accepted and still counts as pacing switched on, since the optional then holds a
    // value.
    if (!v || !(*v >= 0) || *v > kMaxSeconds) return std::nullopt;
    return v;
}
std::optional<std::int32_t> cap_value(std::string_view text) {
    const auto v = whole(text);
    if (!v || *v < 1) return std::nullopt;
    return v;
}
std::optional<bool> flag_value(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

std::string list(std::initializer_list<std::string_view> names) {
    std::string out;
    for (std::string_view n : names)
        out += (out.empty() ? "" : ", ") + std::string(n);
    return out;
}
std::string network_list() {
    std::string out = "*";
    for (const TimedNetwork& n : kTimed)
        out += ", " + std::string(n.name);
    return out;
}
std::string kind_list(const TimedNetwork& n) {
    std::string out = "*";
    for (AdKind k : n.kinds)
        out += ", " + std::string(name_of(k));
    return out;
}

// The problem of one key below load_timeout_seconds ("ogury", "vungle.interstitial", "*").
std::optional<Problem> timeout_problem(const std::string& key, std::string_view rest, std::string_view value) {
    // "vungle.interstitial" splits into "vungle" and "interstitial". Without a dot, find gives
    // npos and substr takes the whole text as the network.
    const std::size_t dot = rest.find('.');
    const std::string_view network = rest.substr(0, dot);
    if (network != "*" && timed(network) == nullptr)
        return Problem{key, "unknown network",
                       "; expected one of: " + network_list() +
                           " (Zanth Ads and AppBrain answer at once, Pollfish loads nothing the layer asks for)",
                       true};
    if (dot != std::string_view::npos) {
        const std::string_view kind = rest.substr(dot + 1);
        // Must return before the next line, where timed("*") would give a null pointer to
        // dereference.
        if (network == "*") return Problem{key, "\"*\" takes a number of seconds, for every network", {}, false};
        const TimedNetwork& n = *timed(network);
        const auto k = kind_named(kind);
        bool known = kind == "*";
        // A kind must be one this network loads, not just a known word: "tapjoy.banner" is
        // reported, as tapjoy has no banner in kTimed.
        for (AdKind nk : n.kinds)
            known = known || (k && nk == *k);
        if (!known)
            return Problem{key, "unknown ad kind", " of " + std::string(network) + "; expected one of: " + kind_list(n),
                           true};
    }
    if (!timeout_value(value)) return Problem{key, "expected a time above 0 seconds, at most 86400", {}, false};
    return std::nullopt;
}

} // namespace

// These words are also the last part of the time-out keys that load_timeout() builds, so changing
// one changes which configuration keys are found.
std::string_view name_of(AdKind kind) {
    switch (kind) {
    case AdKind::Interstitial: return "interstitial";
    case AdKind::Rewarded: return "rewarded";
    case AdKind::Banner: return "banner";
    }
    return "?";
}

std::span<const TimedNetwork> timed_networks() { return kTimed; }

std::vector<Problem> check(const platform::Configuration& configuration) {
    std::vector<Problem> problems;
    for (const auto& [full, value] : configuration.values()) {
        if (!full.starts_with(kPrefix)) continue;
        const std::string key = full.substr(kPrefix.size());
        const std::string_view k = key;
        // The length is tested before the character after the name is read. Requiring a dot there
        // sends a key such as "load_timeout_seconds2" on to the unknown policies.
        if (k.starts_with(kTimeouts) && k.size() > kTimeouts.size() && k[kTimeouts.size()] == '.') {
            if (auto p = timeout_problem(key, k.substr(kTimeouts.size() + 1), value)) problems.push_back(*p);
        } else if (k == kTimeouts) {
            problems.push_back(
                {key, "expected an object of networks, each a number of seconds or an object of ad kinds", {}, false});
        } else if (k == kPacing) {
            if (!pacing_value(value))
                problems.push_back({key, "expected a time of 0 seconds or more, at most 86400", {}, false});
        } else if (k == kCap) {
            if (!cap_value(value))
                problems.push_back(
                    {key,
                     "expected an integer from 1 to " + std::to_string(std::numeric_limits<std::int32_t>::max()),
                     {},
                     false});
        } else if (k == kOneReward) {
            if (!flag_value(value)) problems.push_back({key, "expected true or false", {}, false});
        } else {
            problems.push_back(
                {key, "unknown policy", "; expected one of: " + list({kTimeouts, kPacing, kCap, kOneReward}), true});
        }
    }
    return problems;
}

Switches switches(const platform::Configuration& configuration) {
    const Policies p(configuration);
    // Filled by position, so the order must follow the fields of Switches; two swapped flags would
    // still compile.
    return {p.load_timeouts(), p.pacing_seconds().has_value(), p.interstitials_per_session().has_value(),
            p.one_reward_per_show(), p.pacing_seconds().value_or(0)};
}

Policies::Policies(platform::Process& process) : Policies(process.engine().configuration()) {}

Policies::Policies(const platform::Configuration& configuration) {
    const std::string timeouts = std::string(kPrefix) + std::string(kTimeouts) + ".";
    // Keys with a common prefix stand together in sorted order, so the loop starts at the first
    // and ends at the first key without it.
    for (auto it = configuration.values().lower_bound(kPrefix);
         it != configuration.values().end() && it->first.starts_with(kPrefix); ++it) {
        const auto& [key, value] = *it;
        const std::string_view k = std::string_view(key).substr(kPrefix.size());
        if (key.starts_with(timeouts)) {
            // Only the value is tested here. Unknown networks and kinds are found by check(),
            // which has to run beforehand for them to be noticed.
            if (const auto v = timeout_value(value)) timeouts_[key.substr(timeouts.size())] = *v;
        } else if (k == kPacing) {
            pacing_ = pacing_value(value);
        } else if (k == kCap) {
            cap_ = cap_value(value);
        } else if (k == kOneReward) {
            one_reward_ = flag_value(value).value_or(false);
        }
    }
}

// With "vungle" at 10 and "*" at 5, a rewarded vungle load gets 10, because neither
// "vungle.rewarded" nor "vungle.*" exists, and an admob load gets 5.
std::optional<double> Policies::load_timeout(std::string_view network, AdKind kind) const {
    if (timeouts_.empty()) return std::nullopt;
    const std::string net(network);
    // The narrowest key wins: the kind, the network's other kinds, the
    // network, every network.
    for (const std::string& key : {net + "." + std::string(name_of(kind)), net + ".*", net, std::string("*")})
        if (const auto it = timeouts_.find(key); it != timeouts_.end()) return it->second;
    return std::nullopt;
}

std::string seconds_text(double seconds) {
    // Ample for the accepted range: the largest time, 86400, gives the nine characters of
    // "86400.000".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", seconds);
    return buf;
}

} // namespace adrelay::policies
