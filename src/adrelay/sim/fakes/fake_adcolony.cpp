/*
 * Simulates the AdColony SDK, where ads are numbered objects that belong to zones. Configuring
 * stores the accepted zones, a request for one of them is answered by a filled or failed callback,
 * and showing a filled ad leads to its opened and closed callbacks. All of these go through the
 * rows built in describe, whether the policy or a script causes them, so the rows also do the
 * bookkeeping: the filled row is where an ad enters ads_ and where next_, the highest number so
 * far, advances.
 */
#include "adrelay/sim/fakes/fake_adcolony.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/world.h"

#include <algorithm>
#include <limits>

namespace adrelay::sim {
namespace {

constexpr const char* kInterstitial = "interstitial";
constexpr const char* kRewarded = "rewarded";

constexpr std::string_view kConfigured = "configured";
constexpr std::string_view kFilled = "filled";
constexpr std::string_view kRequestFailed = "request_failed";
constexpr std::string_view kOpened = "opened";
constexpr std::string_view kClosed = "closed";
constexpr std::string_view kExpiring = "expiring";
constexpr std::string_view kRewardedCallback = "rewarded";

using F = FakeAdColony;
using Args = const Delivery&;

std::string_view orientation_name(platform::sdk::AdColony::Orientation o) {
    switch (o) {
    case platform::sdk::AdColony::Orientation::Portrait: return "portrait";
    case platform::sdk::AdColony::Orientation::Landscape: return "landscape";
    case platform::sdk::AdColony::Orientation::All: return "all";
    }
    return "all";
}

} // namespace

const NetworkInfo& FakeAdColony::describe() {
    const ArgSpec zone_arg = choice_arg("zone", kInterstitial, {kInterstitial, kRewarded});
    const ArgSpec ad_arg = int_arg("ad", "", 1, std::numeric_limits<std::uint32_t>::max());
    // The rows about one ad object reach the layer with that object.
    const auto about_ad = [&](std::string_view name, platform::Event<const platform::sdk::AdColonyAd&>& (*of)(F&)) {
        // An ad number not in ads_ yields false before any event is emitted, so the callback
        // counts as received by nobody. The accessor is captured by value because the row outlives
        // this call.
        return row<F>(name, {ad_arg}, "ad {ad}",
                      [of](F& f, Args a) { return f.ad(a) != nullptr && of(f).emit(a.what(), f.handle(a)); });
    };
    // Built once and shared by every world: the base class keeps a reference to it, and
    // PolicyTable finds a network by comparing its address.
    static const NetworkInfo info{
        "adcolony",
        {kInterstitial, kRewarded},
        {
            row<F>(kConfigured, {}, "", [](F& f, Args a) { return f.configured.emit(a.what(), f.zones_); }),
            // A new ad object of the zone; its number is the next one.
            row<F>(kFilled, {zone_arg}, "{zone} ad {ad}",
                   [](F& f, Args a) {
                       const auto id = static_cast<std::uint64_t>(number(a, "ad"));
                       // The ad must be stored before handle runs, since handle looks up its zone
                       // there. A number already in use keeps its old entry, including its shown
                       // mark.
                       f.ads_.try_emplace(id, Ad{std::string(text(a, "zone"))});
                       // The maximum keeps numbers from going back: with next_ at 3, a scripted ad
                       // 7 makes the next fill 8, and a later scripted ad 2 leaves next_ at 7.
                       f.next_ = std::max(f.next_, id);
                       return f.filled.emit(a.what(), f.handle(a));
                   }),
            row<F>(kRequestFailed, {zone_arg}, "{zone}",
                   [](F& f, Args a) { return f.request_failed.emit(a.what(), f.zone_of(text(a, "zone"))); }),
            about_ad(kOpened, [](F& f) -> platform::Event<const platform::sdk::AdColonyAd&>& { return f.opened; }),
            about_ad(kClosed, [](F& f) -> platform::Event<const platform::sdk::AdColonyAd&>& { return f.closed; }),
            about_ad(kExpiring, [](F& f) -> platform::Event<const platform::sdk::AdColonyAd&>& { return f.expiring; }),
            row<F>(kRewardedCallback,
                   {choice_arg("zone", kRewarded, {kInterstitial, kRewarded}),
                    choice_arg("success", "true", {"true", "false"}), text_arg("name", "coins"),
                    int_arg("amount", "1", std::numeric_limits<int>::min(), std::numeric_limits<int>::max())},
                   "{zone} success={success} name={name} amount={amount}",
                   [](F& f, Args a) {
                       // The row limits amount to the range of int, so a checked script value
                       // survives the cast.
                       return f.rewarded.emit(a.what(), f.zone_of(text(a, "zone")), text(a, "success") == "true",
                                              text(a, "name"), static_cast<int>(number(a, "amount")));
                   }),
        }};
    return info;
}

FakeAdColony::FakeAdColony(World& world) : FakeNetwork(world, describe()) {}

void FakeAdColony::complete(std::string_view callback, CallbackArgs& args) const {
    if (args.find("ad") != args.end()) return;
    // With next_ at 2, a scripted filled without a number creates ad 3, while opened or closed
    // refers to ad 2, the latest.
    args["ad"] = std::to_string(callback == kFilled ? next_ + 1 : next_);
}

std::string_view FakeAdColony::zone_of(std::string_view kind) const {
    return world()
        .configuration()
        .get(kind == kRewarded ? "CurrencyZoneID" : "InterstitialZoneID")
        .value_or(std::string_view{});
}

std::string_view FakeAdColony::kind_of(std::string_view zone_id) const {
    // zone_of gives an empty text for a zone that is not configured, so without this check an
    // empty id would match such a kind.
    if (zone_id.empty()) return {};
    for (const char* kind : {kInterstitial, kRewarded})
        if (zone_of(kind) == zone_id) return kind;
    return {};
}

const FakeAdColony::Ad* FakeAdColony::ad(const Delivery& args) const {
    const auto it = ads_.find(static_cast<std::uint64_t>(number(args, "ad")));
    return it == ads_.end() ? nullptr : &it->second;
}

platform::sdk::AdColonyAd FakeAdColony::handle(const Delivery& args) const {
    const Ad* a = ad(args);
    return {static_cast<std::uint64_t>(number(args, "ad")),
            a != nullptr ? std::string(zone_of(a->kind)) : std::string()};
}

// The number's text is a temporary that lives until fire returns, long enough for the views a
// delivery holds.
void FakeAdColony::notify(std::string_view callback, std::uint64_t id) { fire(callback, {{"ad", std::to_string(id)}}); }

void FakeAdColony::configure(std::string_view app_id, const AppOptions& options,
                             const std::vector<std::string>& zone_ids) {
    std::string zones;
    for (const std::string& z : zone_ids) {
        if (!zones.empty()) zones += ',';
        zones += platform::mask_secret(z);
    }
    record_call("configure", [&] {
        return "app_id=" + platform::mask_secret(app_id) +
               " gdpr_required=" + (options.gdpr_required ? "true" : "false") +
               " gdpr_consent=" + options.gdpr_consent +
               " orientation=" + std::string(orientation_name(options.orientation)) + " zones=" + zones;
    });
    configured_ = true;
    zones_ = zone_ids;
    after(0, [this] { fire(kConfigured); });
}

void FakeAdColony::request(std::string_view zone_id, const std::optional<AdOptions>& options) {
    std::string details = "zone=" + platform::mask_secret(zone_id);
    if (options)
        details += std::string(" pre_popup=") + (options->pre_popup ? "true" : "false") +
                   " post_popup=" + (options->post_popup ? "true" : "false");
    const std::string kind(kind_of(zone_id));
    // The zone must belong to a kind in the configuration and also be in the list given to
    // configure. Otherwise the request is recorded with the reason and gets no answer, not even a
    // failure.
    const bool known = configured_ && !kind.empty() && std::find(zones_.begin(), zones_.end(), zone_id) != zones_.end();
    record_call("request", [&] {
        return details + (known ? "" : configured_ ? " (unknown zone)" : " (not configured)");
    });
    if (!known) return;
    answer_load(
        kind, kind,
        [this, kind] {
            // The number is taken when the answer runs, not when the request is made: with next_
            // at 4 and both kinds waiting, the first to fill gets 5 and the other 6.
            fire(kFilled, {{"zone", kind}, {"ad", std::to_string(next_ + 1)}});
        },
        [this, kind] {
            fire(kRequestFailed, {{"zone", kind}});
        });
}

void FakeAdColony::show(const platform::sdk::AdColonyAd& ad) {
    record_call("show", [&] { return ad.empty() ? "(no ad)" : "ad " + std::to_string(ad.id); });
    const auto it = ads_.find(ad.id);
    if (ad.empty() || it == ads_.end() || it->second.shown) return;
    // Each ad object plays once; showing it again is recorded but does nothing.
    it->second.shown = true;
    const std::uint64_t id = ad.id;
    const bool rewarded = it->second.kind == kRewarded;
    play(
        it->second.kind, [this, id] { notify(kOpened, id); },
        [this, id, rewarded](AdEnd end) {
            // The reward comes before the close, and only for a rewarded ad watched to its end; a
            // skipped one just closes. Only the zone is given, so the row's fallbacks supply
            // success true, coins and amount 1.
            if (rewarded && end == AdEnd::Completed) fire(kRewardedCallback, {{"zone", kRewarded}});
            notify(kClosed, id);
        });
}

} // namespace adrelay::sim
