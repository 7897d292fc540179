#include "adrelay/sim/invariants.h"

#include "adrelay/sim/fakes.h"
#include "adrelay/sim/world.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

namespace adrelay::sim {
namespace {

// A behaviour's label without the "#2" that tells same-named objects apart:
// an object is "loadReward5" while it is alone and "loadReward5#1" once a
// second one comes, and what it scheduled before is still its own.
std::string without_indices(std::string_view label) {
    std::string out;
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '#' && i + 1 < label.size() && std::isdigit(static_cast<unsigned char>(label[i + 1]))) {
            while (i + 1 < label.size() && std::isdigit(static_cast<unsigned char>(label[i + 1])))
                ++i;
            continue;
        }
        out += label[i];
    }
    return out;
}

// The flags that only move forward, with the value each process starts from.
struct Flag {
    std::string_view owner, name;
    bool initial;
};
constexpr Flag kForwardFlags[] = {
    // The rewarded fallback chains: set when a network gives up its slot.
    {"zanthadsload", "StartappRewardFail", false},
    {"OguryLoadreward", "OguryRewardFail", false},
    {"AdColonyload", "InMobiRewardFail", false},
    // Not the start-up candidacy flags (`Adclolnyfail`, `vunglefail`): the
    // step before raises them and the network's own answer lowers them, as
    // often as start-up failures reach them (a failure reported twice, say).
    // The banner cascades, one source after the other.
    {"AdMobBanner", "FB_Banner", true},
    {"AdMobBanner", "ADMOBBanner", false},
    {"AdMobBanner", "IronSourceBanner", false},
    // Not `applovin_Banner`: an IronSource banner failure heard through a
    // subscription that outlived its controller raises it again after the
    // house banner has replaced AppLovin.
    {"AdMobBanner", "More_Banner", false},
    {"AdMobBanner", "FB_Banner3", true},
    {"AdMobBanner", "ADMOBBanner3", false},
    {"AdMobBanner", "IronSourceBanner3", false},
    {"AdMobBanner2", "FB_Banner2", true},
    {"AdMobBanner2", "ADMOBBanner2", false},
    {"AdMobBanner2", "applovin_Banner2", false},
    {"AdMobBanner2", "More_Banner2", false},
    {"AdMobBanner2", "IronSourceBanner2", false},
};

const Flag* forward_flag(std::string_view owner, std::string_view name) {
    for (const Flag& f : kForwardFlags)
        if (f.owner == owner && f.name == name) return &f;
    return nullptr;
}

// Calls `f(key, value)` for each "key=value" of a state record's details.
template <class F> void each_field(std::string_view details, F&& f) {
    while (!details.empty()) {
        const std::size_t end = details.find(' ');
        const std::string_view part = details.substr(0, end);
        if (const std::size_t eq = part.find('='); eq != std::string_view::npos)
            f(part.substr(0, eq), part.substr(eq + 1));
        if (end == std::string_view::npos) break;
        details.remove_prefix(end + 1);
    }
}

// The kinds of load a callback of the network answers, as the layer takes
// them: some by name, some by their placement or zone (the record's next
// word), AppLovin's by the texts it sends.
std::vector<std::string> answers_of(std::string_view network, std::string_view details) {
    const std::string_view name = details.substr(0, details.find(' '));
    const std::string_view rest = name.size() < details.size() ? details.substr(name.size() + 1) : std::string_view();
    const std::string_view first = rest.substr(0, rest.find(' '));
    const auto one_of = [&name](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    std::vector<std::string> kinds;
    if (network == "ogury") {
        if (one_of({"available", "not_available", "loaded", "error", "not_loaded"})) kinds.push_back("interstitial");
        if (one_of({"rewarded_available", "rewarded_not_available", "rewarded_loaded", "rewarded_error",
                    "rewarded_not_loaded"}))
            kinds.push_back("rewarded");
    } else if (network == "admob") {
        if (one_of({"interstitial_loaded", "interstitial_failed"})) kinds.push_back("interstitial");
        if (one_of({"rewarded_loaded", "rewarded_failed"})) kinds.push_back("rewarded");
    } else if (network == "ironsource") {
        if (one_of({"interstitial_ready", "interstitial_load_failed"})) kinds.push_back("interstitial");
        if (one_of({"banner_loaded", "banner_load_failed"})) kinds.push_back("banner");
    } else if (network == "applovin") {
        const auto has = [&details](std::string_view t) { return details.find(t) != std::string_view::npos; };
        if (has("LOADEDINTER") || has("LOADINTERFAILED")) kinds.push_back("interstitial");
        if (!has("REWARDAPPROVEDINFO") && (has("LOADEDREWARDED") || has("LOADREWARDEDFAILED")))
            kinds.push_back("rewarded");
        if (has("LOADEDBANNER") || has("LOADBANNERFAILED")) kinds.push_back("banner");
    } else if (network == "vungle" || network == "adcolony") {
        if (one_of({"playable", "filled", "request_failed"})) kinds.emplace_back(first);
    } else if (network == "tapjoy") {
        if (one_of({"request_succeeded", "request_failed", "content_ready"})) {
            if (first == "video") kinds.push_back("rewarded");
            if (first == "Interstitial") kinds.push_back("interstitial");
        }
    }
    return kinds;
}

// The test panels drive SDKs of their own, apart from the mediation: what
// they hear is none of the layer's business.
bool test_panel(std::string_view runner) {
    const std::string_view cls = runner.substr(runner.rfind('/') + 1);
    return cls == "ogury2" || cls.starts_with("zanth_ads_example") || cls == "appbraintest";
}

// An ad kind that is a network's interstitial, as the fakes put it on screen.
bool interstitial_kind(std::string_view network, std::string_view kind) {
    return kind == "interstitial" || kind == "Interstitial" || (network == "zanth_ads" && kind == "video");
}

// A call of the SDK that asks it to show a rewarded ad.
bool rewarded_show(std::string_view network, std::string_view details) {
    if (network == "zanth_ads") return details.starts_with("show rewardedVideo");
    if (network == "ironsource") return details.starts_with("show_rewarded_video");
    if (network == "applovin") return details.starts_with("show_rewarded");
    if (network == "vungle")
        return details.starts_with("play_ad") && details.find("placement=rewarded") != std::string_view::npos;
    if (network == "tapjoy") return details.starts_with("show_content video");
    if (network == "adcolony") return details.starts_with("show");
    if (network == "facebook") return details.starts_with("show_ad");
    if (network == "ogury") return details.starts_with("show video");
    return false;
}

std::optional<long> number(std::string_view text) {
    long v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

} // namespace

void InvariantChecker::operator()(const TraceRecord& r) {
    ++seq_;
    if (!awaiting_.empty() && r.kind != "callback-run" && r.kind != "drop")
        fault("callback " + awaiting_ + " reached nobody and left no drop record");
    awaiting_.clear();
    if (policies_.load_timeouts) timeouts(r);
    if (policies_.pacing) pacing(r);
    if (policies_.one_reward_per_show) rewards(r);
    if (r.kind == "callback") {
        const NetworkInfo* n = FakeSdks::find(r.subject);
        const std::string_view name = r.details.substr(0, r.details.find(' '));
        const CallbackSpec* spec = n != nullptr ? n->callback(name) : nullptr;
        if (spec != nullptr && spec->to_layer) {
            awaiting_ = r.subject;
            awaiting_ += ' ';
            awaiting_ += name;
        }
    }
    if (r.kind == "state") state(r);
    const bool runs = r.kind == "callback-run" || (r.kind == "call" && r.details.starts_with("run "));
    // A callback the process owns belongs to no object.
    const bool process_wide = r.subject.starts_with("(process)/");
    if (runs && !process_wide && world_ != nullptr) {
        if (world_->lookup(r.subject.substr(0, r.subject.rfind('/'))).empty())
            fault("a behaviour of a destroyed object ran: " + std::string(r.kind) + " " + std::string(r.subject) + " " +
                  std::string(r.details));
    }
}

void InvariantChecker::state(const TraceRecord& r) {
    if (r.subject == "interstitial") {
        each_field(r.details, [&](std::string_view key, std::string_view text) {
            const std::optional<long> v = number(text);
            const long high = key == "fill" ? 10 : key == "fillfirst" ? 2 : key == "fillmore" ? 1 : -1;
            if (high < 0) return;
            if (!v || *v < 0 || *v > high) fault("interstitial " + std::string(key) + "=" + std::string(text));
            if (key != "fillfirst" || !v) return;
            if (*v != 0)
                left_startup_ = true;
            else if (left_startup_)
                fault("fillfirst went back to 0 after it had left it");
        });
        return;
    }
    each_field(r.details, [&](std::string_view key, std::string_view text) {
        if (forward_flag(r.subject, key) != nullptr) flag(std::string(r.subject), std::string(key), text == "true");
    });
}

void InvariantChecker::flag(const std::string& owner, const std::string& name, bool value) {
    const std::string key = owner + "." + name;
    auto it = phases_.find(key);
    if (it == phases_.end()) it = phases_.emplace(key, forward_flag(owner, name)->initial ? 1 : 0).first;
    const int now = value ? 1 : it->second == 0 ? 0 : 2;
    if (now < it->second)
        fault(key + " rose again after it had fallen");
    else
        it->second = now;
}

void InvariantChecker::timeouts(const TraceRecord& r) {
    // An answer is heard once a behaviour runs it.
    if (!heard_network_.empty()) {
        if (r.kind == "callback-run" && !test_panel(r.subject)) {
            for (const std::string& kind : heard_answers_)
                answered_at_[heard_network_ + " " + kind] = seq_;
        }
        heard_network_.clear();
    }
    if (r.kind == "callback") {
        heard_answers_ = answers_of(r.subject, r.details);
        if (!heard_answers_.empty()) heard_network_ = r.subject;
    } else if (r.kind == "call" && r.details.starts_with("schedule load_timeout at ")) {
        const double at = std::strtod(std::string(r.details.substr(25)).c_str(), nullptr);
        scheduled_[without_indices(r.subject)].emplace(std::llround(at * 1e6), seq_);
    } else if (r.kind == "call" && r.details == "run load_timeout") {
        auto& mine = scheduled_[without_indices(r.subject)];
        // The trace gives the due time to the millisecond. Same-named objects
        // share a key, so of two due then the later schedule is taken: a
        // fault is claimed only when an answer came after both.
        auto due = mine.end();
        for (auto it = mine.lower_bound(r.time_us - 1000); it != mine.end() && it->first <= r.time_us + 1000; ++it)
            if (due == mine.end() || it->second > due->second) due = it;
        running_timeout_ = due != mine.end() ? due->second : 0;
        if (due != mine.end()) mine.erase(due);
    } else if (r.kind == "log" && r.details.starts_with("timeout ")) {
        const std::string_view rest = r.details.substr(8);
        const std::string load(rest.substr(0, rest.find(" after ")));
        // Several of these wait at once (ad objects, placements, banners);
        // their records do not say which one timed out.
        if (load.starts_with("facebook ") || load.starts_with("tapjoy ") || load == "admob banner") return;
        const auto answered = answered_at_.find(load);
        if (answered != answered_at_.end() && answered->second > running_timeout_)
            fault("the time-out of " + load + " fired after its request was answered");
    }
}

void InvariantChecker::pacing(const TraceRecord& r) {
    if (r.depth == 0)
        in_trigger_show_ =
            r.kind == "message" &&
            ((r.subject == "Interstitial_fillshow" && r.details == "fill3") ||
             (r.subject == "FBInterstitial" && (r.details == "ShowInterstitial2" || r.details == "ShowInterstitial3")));
    // An interstitial's end is heard when the first callback of its network
    // at that instant, its close, reaches a behaviour.
    if (closing_) {
        if (r.kind == "callback-run" && !test_panel(r.subject)) window_from_us_ = std::max(window_from_us_, ended_us_);
        closing_ = false;
        ended_us_ = -1;
    } else if (ended_us_ >= 0) {
        if (r.time_us != ended_us_)
            ended_us_ = -1;
        else if (r.kind == "callback" && r.subject == ended_network_)
            closing_ = true;
    }
    if (r.kind != "ad") return;
    const std::string_view kind = r.details.substr(0, r.details.find(' '));
    if (!interstitial_kind(r.subject, kind)) return;
    if (r.details.ends_with(" on screen")) {
        if (!in_trigger_show_ || r.depth == 0) return;
        const double since = static_cast<double>(r.time_us - window_from_us_) / 1e6;
        if (window_from_us_ >= 0 && since < policies_.pacing_seconds)
            fault("a show trigger brought " + std::string(r.subject) + "'s interstitial on screen " +
                  format_seconds(r.time_us - window_from_us_) +
                  " s after the last interstitial, inside the pacing window");
        window_from_us_ = r.time_us;
    } else {
        ended_network_ = r.subject;
        ended_us_ = r.time_us;
    }
}

void InvariantChecker::rewards(const TraceRecord& r) {
    if (r.kind == "sdk" && rewarded_show(r.subject, r.details)) ++rewarded_shows_;
    if (admob_opened_) {
        if (r.kind == "callback-run") ++rewarded_shows_;
        admob_opened_ = false;
    }
    if (r.kind == "callback" && r.subject == "admob" && r.details == "rewarded_opened") admob_opened_ = true;
    if (r.kind == "create" && (r.subject == "RewardA" || r.subject == "RewardB") && ++rewards_ > rewarded_shows_)
        fault(std::to_string(rewards_) + " rewards placed for " + std::to_string(rewarded_shows_) +
              " rewarded ads shown, under one reward per show");
}

void InvariantChecker::fault(std::string text) {
    if (fault_.empty()) fault_ = std::move(text);
}

std::string InvariantChecker::take() { return std::exchange(fault_, {}); }

} // namespace adrelay::sim
