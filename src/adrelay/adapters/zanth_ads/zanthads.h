#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/sdk/zanth_ads.h"

namespace adrelay {

// Zanth Ads: the placement "video" as an interstitial (start-up chain,
// waterfall, dispatcher code 7) and "rewardedVideo" for both reward slots.
class zanthadsload : public platform::BehaviourOf<zanthadsload> {
public:
    static platform::ClassInfo describe();
    void on_create() override;
    void on_start() override;

    void zanthadswait();
    void zanthads();
    void ShowVideo();
    void ShowRewardedVideo();
    void zanthadsReward();
    void StartappRewardFailOX();

    platform::ObjectHandle O, X, O2, X2;
    platform::TemplateHandle Reward, Reward2;

private:
    using ShowResult = platform::sdk::ZanthAds::ShowResult;
    void interstitial_failed();
    void on_video_result(ShowResult result);
    void on_rewarded_result(ShowResult result);
    platform::sdk::ZanthAds& sdk() const;
};

// Slot A show trigger: acts once, when it starts.
class zanthadsshow : public platform::BehaviourOf<zanthadsshow> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
};

// Slot B show trigger.
class zanthadsshow2 : public platform::BehaviourOf<zanthadsshow2> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
};

} // namespace adrelay
