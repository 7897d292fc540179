#pragma once

#include "adrelay/platform/callback.h"
#include "adrelay/platform/handle.h"

#include <cstdint>
#include <string_view>

namespace adrelay::platform::sdk {

// A banner view of the Facebook SDK; empty when none.
struct FacebookBannerView {
    std::uint32_t id = 0;
    [[nodiscard]] constexpr bool empty() const { return id == 0; }
    friend constexpr bool operator==(FacebookBannerView, FacebookBannerView) = default;
};

// An interstitial or rewarded ad object of the Facebook SDK; empty when none.
struct FacebookAd {
    std::uint32_t id = 0;
    [[nodiscard]] constexpr bool empty() const { return id == 0; }
    friend constexpr bool operator==(FacebookAd, FacebookAd) = default;
};

// The Facebook Audience Network SDK. Each ad object (a banner view, an
// interstitial or a rewarded ad) is made for one placement and answers
// through the listener it was given.
class Facebook {
public:
    enum class BannerSize { Height50 };
    enum class BannerPosition { Bottom, Top };

    // What the SDK calls back for one banner view.
    struct BannerListener {
        Callback<> loaded;
        Callback<std::string_view> failed; // the error text
        Callback<> impression_logged;
        Callback<> clicked;
    };

    // What the SDK calls back for one interstitial ad object.
    struct InterstitialListener {
        Callback<> loaded;
        Callback<std::string_view> failed; // the error text
        Callback<> impression_logged;
        Callback<> clicked;
        Callback<> closed;
        Callback<> activity_destroyed; // the ad's screen went away
    };
    // What the SDK calls back for one rewarded ad object.
    struct RewardedListener {
        Callback<> loaded;
        Callback<std::string_view> failed; // the error text
        Callback<> impression_logged;
        Callback<> clicked;
        Callback<> reward_succeeded;
        Callback<> reward_failed;
        Callback<> closed;
        Callback<> activity_destroyed;
    };

    virtual ~Facebook() = default;
    virtual void initialize() = 0;

    // --- interstitial and rewarded ad objects -----------------------------------
    virtual FacebookAd create_interstitial_ad(std::string_view placement_id) = 0;
    // With no reward data.
    virtual FacebookAd create_rewarded_ad(std::string_view placement_id) = 0;
    // The ad belongs to that scene object's screen.
    virtual void register_ad(FacebookAd ad, ObjectHandle object) = 0;
    virtual void set_interstitial_listener(FacebookAd ad, InterstitialListener listener) = 0;
    virtual void set_rewarded_listener(FacebookAd ad, RewardedListener listener) = 0;
    // Answered through the listener: loaded or failed.
    virtual void load_ad(FacebookAd ad) = 0;
    // No check that it has loaded: with nothing loaded nothing is shown.
    virtual void show_ad(FacebookAd ad) = 0;
    virtual void dispose_ad(FacebookAd ad) = 0;

    // --- banner views ---------------------------------------------------------
    virtual FacebookBannerView create_banner_view(std::string_view placement_id, BannerSize size) = 0;
    virtual void set_banner_listener(FacebookBannerView view, BannerListener listener) = 0;
    // The view belongs to that scene object's screen.
    virtual void register_banner_view(FacebookBannerView view, ObjectHandle object) = 0;
    // Answered through the listener: loaded or failed.
    virtual void load_banner(FacebookBannerView view) = 0;
    virtual void show_banner(FacebookBannerView view, BannerPosition position) = 0;
    // The view goes; nothing more is called back for it.
    virtual void dispose_banner(FacebookBannerView view) = 0;
    // False once disposed, and for a view the SDK never made.
    [[nodiscard]] virtual bool is_banner_alive(FacebookBannerView view) = 0;
};

} // namespace adrelay::platform::sdk
