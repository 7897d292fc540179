#pragma once

#include "adrelay/platform/event.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace adrelay::platform::sdk {

// A banner object of the AdMob SDK; empty when none.
struct AdMobBannerView {
    std::uint32_t id = 0;
    [[nodiscard]] constexpr bool empty() const { return id == 0; }
    friend constexpr bool operator==(AdMobBannerView, AdMobBannerView) = default;
};

// The AdMob SDK wrapper; it reads its app and ad unit ids from its own
// settings. One interstitial and one rewarded video at a time, and any number
// of banners; interstitial and rewarded answers arrive through the events
// below, which behaviours subscribe to, a banner's failure through the
// handlers added to it.
class AdMob {
public:
    enum class BannerSize { Banner, SmartBanner, FullBanner, Leaderboard, MediumRectangle };
    enum class Anchor {
        UpperLeft,
        UpperCentre,
        UpperRight,
        MiddleLeft,
        MiddleCentre,
        MiddleRight,
        LowerLeft,
        LowerCentre,
        LowerRight,
    };
    // Their names, in the order of the values, as scenes and traces give them.
    static constexpr std::string_view banner_size_names[] = {"banner", "smart banner", "full banner", "leaderboard",
                                                             "medium rectangle"};
    static constexpr std::string_view anchor_names[] = {"upper left",  "upper centre",  "upper right",
                                                        "middle left", "middle centre", "middle right",
                                                        "lower left",  "lower centre",  "lower right"};

    struct InterstitialEvents {
        Event<> loaded;
        Event<> closed;
        Event<> opened;
        Event<> failed_to_load;
    };
    struct RewardedEvents {
        Event<> loaded;
        Event<int> failed_to_load; // the SDK's error code
        Event<> opened;
        Event<> closed;
        Event<std::string_view, int> rewarded; // item id, amount
    };

    virtual ~AdMob() = default;
    virtual void initialize() = 0;

    // Answered by `interstitial.loaded` or `interstitial.failed_to_load`.
    virtual void request_interstitial() = 0;
    // Shows the loaded interstitial: opened, then closed when it ends. With
    // none loaded nothing happens.
    virtual void show_interstitial() = 0;
    InterstitialEvents interstitial;

    // Answered by `rewarded_video.loaded` or `rewarded_video.failed_to_load`.
    virtual void request_rewarded_video() = 0;
    RewardedEvents rewarded_video;

    // --- banners ---------------------------------------------------------------
    // Makes a banner and starts loading it. Once loaded it shows itself while
    // its show-on-load setting is on, as it is until cleared.
    virtual AdMobBannerView create_banner(Anchor anchor, BannerSize size) = 0;
    [[nodiscard]] virtual bool is_banner_loaded(AdMobBannerView banner) = 0;
    [[nodiscard]] virtual bool is_banner_on_screen(AdMobBannerView banner) = 0;
    virtual void show_banner(AdMobBannerView banner) = 0;
    virtual void hide_banner(AdMobBannerView banner) = 0;
    virtual void clear_show_on_load(AdMobBannerView banner) = 0;
    [[nodiscard]] virtual std::string banner_id(AdMobBannerView banner) = 0;
    // Adds one more handler of the banner's failed-to-load callback, which
    // passes the banner; those added before stay. Releasing the connection
    // removes this one. A banner's handlers live as long as the SDK.
    virtual Connection add_banner_failed_handler(AdMobBannerView banner, Callback<AdMobBannerView> handler) = 0;
    // A destroyed banner shows nothing and calls back nothing.
    virtual void destroy_banner(std::string_view id) = 0;
};

} // namespace adrelay::platform::sdk
