/*
 * Simulates an interstitial SDK whose ads are objects known by number. Creating one gives its id,
 * a listener is attached to it, and load and show report to that listener. The fake's own reports
 * and scripted ones meet in notify, which records the callback and picks the listener's member by
 * name. A load is answered only after initialize, and each show that plays uses up the load.
 */
#include "adrelay/sim/fakes/ogury.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/world.h"

#include <algorithm>
#include <string>

namespace adrelay::sim {

NetworkInfo FakeOgury::describe() {
    // deliver accepts just these callback names, so a name added here also needs a branch in
    // notify, which would otherwise record it and call nothing.
    return {"ogury",
            {"interstitial"},
            {"available", "not_available", "loaded", "displayed", "closed", "error", "not_loaded"}};
}

FakeOgury::FakeOgury(World& world) : FakeNetwork(world, describe()) {}

void FakeOgury::initialize(std::string_view api_key) {
    record_call("initialize", "api_key=" + platform::mask_secret(api_key));
    initialized_ = true;
}

platform::sdk::OguryInterstitial FakeOgury::create_interstitial(std::string_view ad_unit) {
    // next_ remains the id of the newest ad, which deliver takes when a script names none.
    const std::uint32_t id = ++next_;
    ads_[id] = Ad{};
    record_call("create_interstitial", "ad " + std::to_string(id) + " ad_unit=" + platform::mask_secret(ad_unit));
    return {id};
}

void FakeOgury::set_listener(platform::sdk::OguryInterstitial ad, InterstitialListener listener) {
    record_call("set_listener", "ad " + std::to_string(ad.id));
    if (auto it = ads_.find(ad.id); it != ads_.end()) it->second.listener = std::move(listener);
}

void FakeOgury::notify(std::uint32_t id, std::string_view what, int code) {
    auto it = ads_.find(id);
    if (it == ads_.end()) return;
    record_callback(what, "ad " + std::to_string(id) + (what == "error" ? " code=" + std::to_string(code) : ""));
    // Copy: a callback may replace the listener.
    const InterstitialListener l = it->second.listener;
    if (what == "available")
        l.available("ogury available");
    else if (what == "not_available")
        l.not_available("ogury not available");
    else if (what == "loaded")
        l.loaded("ogury loaded");
    else if (what == "displayed")
        l.displayed("ogury displayed");
    else if (what == "closed")
        l.closed("ogury closed");
    else if (what == "error")
        l.error("ogury error", code);
    else if (what == "not_loaded")
        l.not_loaded("ogury not loaded");
}

void FakeOgury::load(platform::sdk::OguryInterstitial ad) {
    auto it = ads_.find(ad.id);
    record_call("load", "ad " + std::to_string(ad.id) + (initialized_ ? "" : " (not initialised)"));
    if (it == ads_.end() || !initialized_) return;
    const std::uint32_t id = ad.id;
    answer_load(
        "ad " + std::to_string(id), "interstitial",
        [this, id] {
            // Set before the reports, so a listener that shows the ad from inside one of them
            // finds it loaded.
            ads_[id].loaded = true;
            notify(id, "available");
            notify(id, "loaded");
        },
        [this, id] { notify(id, "not_available"); });
}

void FakeOgury::show(platform::sdk::OguryInterstitial ad) {
    record_call("show", "ad " + std::to_string(ad.id));
    auto it = ads_.find(ad.id);
    if (it == ads_.end()) return;
    const std::uint32_t id = ad.id;
    // Reported through after instead of from within show; the ad stays unloaded, as no load is
    // started here.
    if (!it->second.loaded) {
        after(0, [this, id] { notify(id, "not_loaded"); });
        return;
    }
    // One load allows one show: a second show without a new load is answered with "not_loaded".
    it->second.loaded = false;
    play(
        "interstitial", [this, id] { notify(id, "displayed"); }, [this, id](AdEnd) { notify(id, "closed"); });
}

bool FakeOgury::deliver(std::string_view callback, const CallbackArgs& args) {
    const auto& known = info().callbacks;
    if (std::find(known.begin(), known.end(), callback) == known.end()) return false;
    const auto id = static_cast<std::uint32_t>(int_arg(args, "ad", next_));
    auto it = ads_.find(id);
    if (it == ads_.end()) {
        world().log("ogury " + std::string(callback) + ": no interstitial object " + std::to_string(id));
        // True means that the callback name is known; a missing ad is only logged.
        return true;
    }
    // Only "loaded" makes the ad showable. A scripted "available" reaches the listener but leaves
    // a show answered with "not_loaded".
    if (callback == "loaded") it->second.loaded = true;
    notify(id, callback, static_cast<int>(int_arg(args, "code", 0)));
    return true;
}

} // namespace adrelay::sim
