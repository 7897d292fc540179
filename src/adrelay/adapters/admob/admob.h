#pragma once

#include "adrelay/core/kit.h"
#include "adrelay/core/timeouts.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/event.h"
#include "adrelay/platform/registry.h"

#include <cstdint>
#include <string_view>

namespace adrelay {

// AdMob interstitials: the start-up candidate after Ogury (IronSource comes
// next), a waterfall step and code 1 of the dispatcher. The dispatcher and the
// waterfall call the SDK directly; both rely on this loader having started it
// and listening while enabled.
class AdMobBannerInterstitial : public platform::BehaviourOf<AdMobBannerInterstitial>,
                                public kit::TimesOut<AdMobBannerInterstitial> {
public:
    static platform::ClassInfo describe();
    void on_create() override;
    void on_enable() override;
    void on_disable() override;

    void AdMobLoadInterstitial();

    void HandleOnInterstitialLoaded();
    void OnInterstisialsClosed();
    void OnInterstisialsOpen();
    void OnInterstitialFailedLoading();

    platform::ObjectHandle aaa; // the loading cover, just before it is destroyed

private:
    platform::ScopedConnections subscriptions_; // live while enabled
};

// AdMob rewarded videos for slot A. Its callbacks stay subscribed for the
// loader's whole life; the layer never shows one of these videos itself.
class AdMobRewardload : public platform::BehaviourOf<AdMobRewardload>,
                        public kit::SlotA,
                        public kit::TimesOut<AdMobRewardload> {
public:
    static platform::ClassInfo describe();
    void on_start() override;

    void ADMOBLoadRewardedVideo();

    void HandleOnRewardedVideoLoaded();
    void OnRewardedVideoAdFailedToLoad(int errorCode);
    void OnRewardedVideoAdOpened();
    void HandleOnRewardedVideoAdClosed();
    void OnRewarded(std::string_view itemId, int count);

private:
    void request();
};

// Carried by scenes; does nothing.
class AdMobRewardshow : public platform::BehaviourOf<AdMobRewardshow> {
public:
    static platform::ClassInfo describe();
};

// Makes the network's behaviours known by name.
void register_admob(platform::ClassRegistry& registry);

} // namespace adrelay
