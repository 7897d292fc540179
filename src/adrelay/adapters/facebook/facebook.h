#pragma once

#include "adrelay/core/kit.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/timeouts.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/registry.h"
#include "adrelay/platform/sdk/facebook.h"

#include <cstdint>
#include <string_view>

namespace adrelay {

// Facebook Audience Network: three interstitial placements (the first a
// start-up candidate and waterfall step, code 9; the other two announced to
// the state machine on "FBInterstitial" and shown by the scene) and two
// rewarded placements, one per slot. Every handler acts on the ad object the
// placement's field holds when it runs, not on the one that raised it.
class FBload : public platform::BehaviourOf<FBload>,
               public kit::SlotA,
               public kit::SlotB,
               public kit::TimesOut<FBload> {
public:
    static platform::ClassInfo describe();
    void on_create() override;
    void on_start() override;

    void LoadInterstitial();
    void LoadInterstitial2();
    void LoadInterstitial3();
    void ShowInterstitial();
    void ShowInterstitial2();
    void ShowInterstitial3();
    void OnDestroy1();
    void OnDestroy2();
    void OnDestroy3();
    void FBLoadRewardedVideo();
    void FBLoadRewardedVideo2();
    void FBLoadReward();
    void FBShowRewardedVideo();
    void FBShowRewardedVideo2();

    platform::ObjectHandle aaa; // the loading cover, just before it is destroyed

private:
    using Ad = platform::sdk::FacebookAd;
    // Placements are numbered as their messages are: 1, 2, 3.
    Ad& interstitial(int placement);
    Ad& rewarded(int placement);
    void load_interstitial(int placement);
    void load_rewarded(int placement);
    void show(const Ad& ad);
    // Disposes of the field's object and empties the field, so that nothing
    // shows or disposes of it again.
    void dispose(Ad& field);

    void interstitial_loaded(int placement);
    void interstitial_failed(int placement);
    void interstitial_ended(int placement); // closed or activity destroyed
    void rewarded_loaded(int placement);
    void rewarded_failed(int placement);
    void rewarded_closed(int placement);
    void rewarded_activity_destroyed(int placement);
    void announce(std::string_view event);
    void show_rewarded(const Ad& ad);

    Ad FBinterstitialAd, FBinterstitialAd2, FBinterstitialAd3;
    Ad FBrewardedVideoAd, FBrewardedVideoAd2;
};

// Shows rewarded placement 1 (slot A), loaded or not.
class FBshow : public kit::ShowTrigger<FBshow, shared::FBload, &shared::FBload::FBob, msg::FBShowRewardedVideo> {
public:
    static platform::ClassInfo describe();
};

// Shows interstitial placement 2.
class FBshow2
    : public kit::InterstitialShowTrigger<FBshow2, shared::FBload, &shared::FBload::FBob, msg::ShowInterstitial2> {
public:
    static platform::ClassInfo describe();
};

// Shows interstitial placement 3.
class FBshow3
    : public kit::InterstitialShowTrigger<FBshow3, shared::FBload, &shared::FBload::FBob, msg::ShowInterstitial3> {
public:
    static platform::ClassInfo describe();
};

// Makes the network's behaviours known by name.
void register_facebook(platform::ClassRegistry& registry);

} // namespace adrelay
