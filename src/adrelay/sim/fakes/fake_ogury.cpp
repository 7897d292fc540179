#include "adrelay/sim/fakes/fake_ogury.h"

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/world.h"

#include <limits>
#include <string>

namespace adrelay::sim {
namespace {
using Listener = platform::sdk::Ogury::InterstitialListener;
} // namespace

const NetworkInfo& FakeOgury::describe() {
    using F = FakeOgury;
    using Args = const CallbackArgs&;
    const ArgSpec ad_arg = int_arg("ad", "", 1, std::numeric_limits<std::uint32_t>::max());
    // Every row reaches the listener of the ad object named by "ad".
    const auto simple = [&](std::string_view name, platform::Callback<> Listener::*member,
                            void (*before)(Ad&) = nullptr) {
        return listener_row<F>(name, ad_arg, "ad {ad}", &F::ad, member, before);
    };
    static const NetworkInfo info{
        "ogury",
        {"interstitial"},
        {
            simple("available", &Listener::available),
            simple("not_available", &Listener::not_available),
            simple("loaded", &Listener::loaded, [](Ad& ad) { ad.loaded = true; }),
            simple("displayed", &Listener::displayed),
            simple("closed", &Listener::closed),
            row<F>("error",
                   {ad_arg, int_arg("code", "0", std::numeric_limits<int>::min(), std::numeric_limits<int>::max())},
                   "ad {ad} code={code}",
                   [](F& f, Args a) {
                       Ad* ad = f.ad(a);
                       return ad != nullptr && ad->listener.error("ogury error", static_cast<int>(number(a, "code")));
                   }),
            simple("not_loaded", &Listener::not_loaded),
        }};
    return info;
}

FakeOgury::FakeOgury(World& world) : FakeNetwork(world, describe()) {}

void FakeOgury::complete(std::string_view, CallbackArgs& args) const { args.try_emplace("ad", std::to_string(next_)); }

FakeOgury::Ad* FakeOgury::ad(const CallbackArgs& args) {
    auto it = ads_.find(static_cast<std::uint32_t>(number(args, "ad")));
    return it == ads_.end() ? nullptr : &it->second;
}

void FakeOgury::initialize(std::string_view api_key) {
    record_call("initialize", "api_key=" + platform::mask_secret(api_key));
    initialized_ = true;
}

platform::sdk::OguryInterstitial FakeOgury::create_interstitial(std::string_view ad_unit) {
    const std::uint32_t id = ++next_;
    ads_[id] = Ad{};
    record_call("create_interstitial", "ad " + std::to_string(id) + " ad_unit=" + platform::mask_secret(ad_unit));
    return {id};
}

void FakeOgury::set_listener(platform::sdk::OguryInterstitial ad, InterstitialListener listener) {
    record_call("set_listener", "ad " + std::to_string(ad.id));
    if (auto it = ads_.find(ad.id); it != ads_.end()) it->second.listener = std::move(listener);
}

void FakeOgury::notify(std::uint32_t id, std::string_view what) { fire(what, {{"ad", std::to_string(id)}}); }

void FakeOgury::load(platform::sdk::OguryInterstitial ad) {
    auto it = ads_.find(ad.id);
    record_call("load", "ad " + std::to_string(ad.id) + (initialized_ ? "" : " (not initialised)"));
    if (it == ads_.end() || !initialized_) return;
    const std::uint32_t id = ad.id;
    answer_load(
        "ad " + std::to_string(id), "interstitial",
        [this, id] {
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
    if (!it->second.loaded) {
        after(0, [this, id] { notify(id, "not_loaded"); });
        return;
    }
    it->second.loaded = false;
    play(
        "interstitial", [this, id] { notify(id, "displayed"); }, [this, id](AdEnd) { notify(id, "closed"); });
}

} // namespace adrelay::sim
