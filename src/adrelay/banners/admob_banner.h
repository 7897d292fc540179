#pragma once

#include "adrelay/banners/controller_kit.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/sdk/admob.h"
#include "adrelay/platform/sdk/facebook.h"

#include <memory>
#include <string_view>

namespace adrelay {

// The primary banner controller: keeps one banner on screen in its scene,
// from the network the process-wide source flags point to, and moves the
// flags on when that network fails: Facebook, AdMob, IronSource, AppLovin.
// Each later scene starts with the network the flags have reached.
//
// Two modes, chosen by the scene with FB1 and FB3 before the controller
// starts: mode 1 (the default) puts its banners at the bottom; mode 3, with a
// Facebook placement and flags of its own, at the top while a Banner3 is
// there. The AdMob banner sits at `anchor` in either mode.
class AdMobBanner : public platform::BehaviourOf<AdMobBanner>, public kit::TimesOut<AdMobBanner> {
public:
    using Size = platform::sdk::AdMob::BannerSize;
    using Anchor = platform::sdk::AdMob::Anchor;
    using AdMobView = platform::sdk::AdMobBannerView;

    static platform::ClassInfo describe();
    void on_create() override;
    void on_start() override;
    void on_destroy() override;

    // The AdMob banner of this scene banner id: taken from the registry or
    // made, then shown.
    void ShowBanner();
    void HideBanner();
    void FB1();
    void FB3();
    void lovin();
    void irads();

    // AdMob: a banner this controller showed failed to load.
    void OnFailedLoadingAction(AdMobView failed);
    // IronSource's process-wide banner events. Their subscriptions outlive
    // the controller that made them, so they act on process-wide fields and
    // the mode they were given only.
    static void BannerAdLoadedEvent() {}
    // `subscriber`: the controller that subscribed, while it lives the one
    // that asks for the AppLovin banner (and can time it out).
    static void BannerAdLoadFailedEvent(platform::Engine& engine, bool mode3, platform::BehaviourRef subscriber,
                                        std::string_view error);

    Size size = Size::SmartBanner;
    Anchor anchor = Anchor::LowerCentre;
    platform::ObjectHandle MoreBannerESC;

private:
    static constexpr std::string_view kClass = "AdMobBanner";

    void IronShowBanner();
    void IronShowBanner2();
    // The Facebook view of a mode: made, loaded, shown when loaded.
    void show_facebook(bool mode3, bool top);
    void facebook_failed(bool mode3);
    void select_mode(bool mode3);

    platform::sdk::FacebookBannerView adView;  // mode 1
    platform::sdk::FacebookBannerView adView3; // mode 3
    bool FBbanner13 = false;                   // false mode 1, true mode 3
    // The mode as this controller's IronSource subscriptions see it; theirs
    // to keep once the controller is gone.
    std::shared_ptr<bool> subscribed_mode_ = std::make_shared<bool>(false);
    banners::AdMobBanners admob_{kClass};
};

// Marks a scene whose mode-3 banners go to the top: Banner3TOP is true from
// the start of one until one is destroyed.
class Banner3 : public platform::BehaviourOf<Banner3> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
    void on_destroy() override;
};

} // namespace adrelay
