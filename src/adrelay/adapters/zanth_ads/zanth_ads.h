#pragma once

#include "adrelay/core/kit.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/timeouts.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/registry.h"
#include "adrelay/platform/sdk/zanth_ads.h"

namespace adrelay {

// Zanth Ads: the placement "video" as an interstitial (start-up chain,
// waterfall, dispatcher code 7) and "rewardedVideo" for both reward slots.
class zanthadsload : public platform::BehaviourOf<zanthadsload>,
                     public kit::SlotA,
                     public kit::SlotB,
                     public kit::TimesOut<zanthadsload> {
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

private:
    using ShowResult = platform::sdk::ZanthAds::ShowResult;
    void interstitial_failed();
    void on_video_result(ShowResult result);
    void on_rewarded_result(ShowResult result);
    platform::sdk::ZanthAds& sdk() const;
};

template <class Self, std::int32_t Slot>
using ZanthShowTrigger = kit::SlotShowTrigger<Self, shared::zanthadsload, &shared::zanthadsload::ZanthReAB,
                                              &shared::zanthadsload::zanthOB, msg::ShowRewardedVideo, Slot>;

// Slot A show trigger: acts once, when it starts.
class zanthadsshow : public ZanthShowTrigger<zanthadsshow, slots::A> {
public:
    static platform::ClassInfo describe();
};

// Slot B show trigger.
class zanthadsshow2 : public ZanthShowTrigger<zanthadsshow2, slots::B> {
public:
    static platform::ClassInfo describe();
};

// Makes the network's behaviours known by name.
void register_zanth_ads(platform::ClassRegistry& registry);

} // namespace adrelay
