#pragma once

#include "adrelay/banners/controller_kit.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/sdk/admob.h"
#include "adrelay/platform/sdk/facebook.h"

#include <string_view>

namespace adrelay {

// The secondary banner controller: a second banner in the scenes that carry
// it, beside the primary one and independent of it, always at the bottom
// but for the AdMob banner, which sits at `anchor`. Its cascade: Facebook,
// AdMob, AppLovin; on AppLovin's failure the AppLovin loader moves it on to
// IronSource or to the house banner, where it stays. It hears no IronSource
// event. The IronSource and the AppLovin banner are one each in their SDKs,
// so it shares them with the primary controller: whichever of the two goes
// first takes such a banner away from both.
class AdMobBanner2 : public platform::BehaviourOf<AdMobBanner2>, public kit::TimesOut<AdMobBanner2> {
public:
    using Size = platform::sdk::AdMob::BannerSize;
    using Anchor = platform::sdk::AdMob::Anchor;
    using AdMobView = platform::sdk::AdMobBannerView;

    static platform::ClassInfo describe();
    void on_create() override;
    void on_start() override;
    void on_destroy() override;

    // The AdMob banner of this scene banner id, from this controller's own
    // registry: taken or made, then shown.
    void ShowBanner();
    void HideBanner();
    void irads2();
    void lovin();

    // AdMob: a banner this controller showed failed to load.
    void OnFailedLoadingAction(AdMobView failed);

    Size size = Size::MediumRectangle;
    Anchor anchor = Anchor::MiddleCentre;
    platform::ObjectHandle MoreBannerESC2;

private:
    static constexpr std::string_view kClass = "AdMobBanner2";

    void facebook_failed();

    platform::sdk::FacebookBannerView adView;
    banners::AdMobBanners admob_{kClass};
};

} // namespace adrelay
