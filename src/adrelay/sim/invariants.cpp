#include "adrelay/sim/invariants.h"

#include "adrelay/sim/fakes.h"
#include "adrelay/sim/world.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

namespace adrelay::sim {
namespace {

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

std::optional<long> number(std::string_view text) {
    long v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return v;
}

} // namespace

void InvariantChecker::operator()(const TraceRecord& r) {
    if (!awaiting_.empty() && r.kind != "callback-run" && r.kind != "drop")
        fault("callback " + awaiting_ + " reached nobody and left no drop record");
    awaiting_.clear();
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

void InvariantChecker::fault(std::string text) {
    if (fault_.empty()) fault_ = std::move(text);
}

std::string InvariantChecker::take() { return std::exchange(fault_, {}); }

} // namespace adrelay::sim
