#pragma once

#include "adrelay/platform/sdk/admob.h"
#include "adrelay/sim/fakes.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace adrelay::sim {

// A request is answered from the policy of its kind ("interstitial",
// "rewarded"): a fill reports loaded, no fill reports failed to load (the
// rewarded video with error code 3, no fill); a newer request supersedes the
// answer of an older one. Showing a loaded interstitial reports opened, then
// closed when it ends however it ends; showing with none loaded does nothing.
//
// A banner loads as soon as it is made, from the policy of the kind
// "banner": a fill marks it loaded and, while its show-on-load setting is on,
// puts it on screen (a `banner` record); no fill calls its failed-to-load
// handlers. A destroyed banner shows nothing and calls back nothing.
//
// Callbacks a script may deliver: "interstitial_loaded" (the next show plays
// it), "interstitial_failed", "interstitial_opened", "interstitial_closed",
// "rewarded_loaded", "rewarded_failed" {code, default 3}, "rewarded_opened",
// "rewarded_closed", "rewarded" {item, amount; default "coins", 1};
// "banner_loaded", "banner_failed", to the latest banner or the one in arg
// "banner".
class FakeAdMob final : public FakeNetwork, public platform::sdk::AdMob {
public:
    static constexpr int kNoFill = 3;

    explicit FakeAdMob(World& world);
    static const NetworkInfo& describe();

    void initialize() override;
    void request_interstitial() override;
    void show_interstitial() override;
    void request_rewarded_video() override;

    platform::sdk::AdMobBannerView create_banner(Anchor anchor, BannerSize size) override;
    bool is_banner_loaded(platform::sdk::AdMobBannerView banner) override;
    bool is_banner_on_screen(platform::sdk::AdMobBannerView banner) override;
    void show_banner(platform::sdk::AdMobBannerView banner) override;
    void hide_banner(platform::sdk::AdMobBannerView banner) override;
    void clear_show_on_load(platform::sdk::AdMobBannerView banner) override;
    std::string banner_id(platform::sdk::AdMobBannerView banner) override;
    platform::Connection add_banner_failed_handler(platform::sdk::AdMobBannerView banner,
                                                   platform::Callback<platform::sdk::AdMobBannerView> handler) override;
    void destroy_banner(std::string_view id) override;

private:
    struct Banner {
        platform::Event<platform::sdk::AdMobBannerView> failed_to_load;
        bool loaded = false;
        bool on_screen = false;
        bool show_on_load = true;
        bool destroyed = false;
    };
    void complete(std::string_view callback, CallbackArgs& args) const override;
    // The banner a callback names, unless it is unknown or destroyed.
    Banner* live_banner(std::uint32_t id);
    // Records a query about a banner and its answer.
    bool answer(std::string_view query, platform::sdk::AdMobBannerView banner, bool (*of)(const Banner&));

    bool interstitial_loaded_ = false;
    // Never erased: the connections of a banner's handlers point into it.
    std::map<std::uint32_t, Banner> banners_;
    std::uint32_t next_banner_ = 0;
};

} // namespace adrelay::sim
