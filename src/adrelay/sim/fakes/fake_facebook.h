#pragma once

#include "adrelay/platform/sdk/facebook.h"
#include "adrelay/sim/fakes.h"

#include <cstdint>
#include <map>

namespace adrelay::sim {

// Banner views answer a load from the policy of the kind "banner": a fill
// reports loaded, no fill reports failed with the error "No fill"; a newer
// load of a view supersedes the answer of an older one. A loaded view that
// is shown logs an impression. A disposed view answers nothing more.
//
// Callbacks a script may deliver, to the latest view or the one in arg
// "view": "banner_loaded", "banner_failed" {error, default "No fill"},
// "banner_impression", "banner_clicked".
//
// Interstitial and rewarded ad objects answer a load from the policy of
// their kind ("interstitial", "rewarded"): loaded, or failed with "No fill".
// A loaded ad that is shown logs an impression; an interstitial closes when
// the viewer is done, a rewarded ad watched to its end reports the reward
// succeeded, skipped or closed early failed, then closes. A disposed ad
// answers nothing by itself, but a script may still deliver a report on it
// (arg "ad"; by default the latest ad of the callback's kind), as an SDK may:
// "interstitial_loaded", "interstitial_failed" {error}, "interstitial_impression",
// "interstitial_clicked", "interstitial_closed", "interstitial_activity_destroyed",
// and "rewarded_" with the same ends and "reward_succeeded", "reward_failed".
class FakeFacebook final : public FakeNetwork, public platform::sdk::Facebook {
public:
    explicit FakeFacebook(World& world);
    static const NetworkInfo& describe();

    platform::sdk::FacebookBannerView create_banner_view(std::string_view placement_id, BannerSize size) override;
    void set_banner_listener(platform::sdk::FacebookBannerView view, BannerListener listener) override;
    void register_banner_view(platform::sdk::FacebookBannerView view, platform::ObjectHandle object) override;
    void load_banner(platform::sdk::FacebookBannerView view) override;
    void show_banner(platform::sdk::FacebookBannerView view, BannerPosition position) override;
    void dispose_banner(platform::sdk::FacebookBannerView view) override;
    bool is_banner_alive(platform::sdk::FacebookBannerView view) override;

    void initialize() override;
    platform::sdk::FacebookAd create_interstitial_ad(std::string_view placement_id) override;
    platform::sdk::FacebookAd create_rewarded_ad(std::string_view placement_id) override;
    void register_ad(platform::sdk::FacebookAd ad, platform::ObjectHandle object) override;
    void set_interstitial_listener(platform::sdk::FacebookAd ad, InterstitialListener listener) override;
    void set_rewarded_listener(platform::sdk::FacebookAd ad, RewardedListener listener) override;
    void load_ad(platform::sdk::FacebookAd ad) override;
    void show_ad(platform::sdk::FacebookAd ad) override;
    void dispose_ad(platform::sdk::FacebookAd ad) override;

private:
    struct View {
        BannerListener listener;
        bool loaded = false;
        bool disposed = false;
    };
    void complete(std::string_view callback, CallbackArgs& args) const override;
    void notify(std::uint32_t id, std::string_view what);
    void notify_ad(std::uint32_t id, std::string_view what);
    // The live view a callback names, or null.
    View* view(const Delivery& args);
    // "view <n>", the name of a view in records and load keys.
    static std::string named(platform::sdk::FacebookBannerView view);

    // An interstitial or rewarded ad object, with its kind's listener.
    template <class Listener> struct Ad {
        Listener listener;
        bool loaded = false;
        bool disposed = false;
    };
    using Interstitial = Ad<InterstitialListener>;
    using Rewarded = Ad<RewardedListener>;
    // The ad a callback names, disposed or not (an SDK may still report on
    // one), or null.
    Interstitial* interstitial(const Delivery& args);
    Rewarded* rewarded(const Delivery& args);
    Interstitial* find_interstitial(std::uint32_t id);
    Rewarded* find_rewarded(std::uint32_t id);
    static std::string named(platform::sdk::FacebookAd ad);
    platform::sdk::FacebookAd make_ad(std::string_view what, std::string_view placement_id, bool rewarded);

    std::map<std::uint32_t, View> views_;
    std::uint32_t next_ = 0;
    std::map<std::uint32_t, Interstitial> interstitials_;
    std::map<std::uint32_t, Rewarded> rewarded_;
    std::uint32_t next_ad_ = 0;
    std::uint32_t latest_interstitial_ = 0, latest_rewarded_ = 0;
};

} // namespace adrelay::sim
