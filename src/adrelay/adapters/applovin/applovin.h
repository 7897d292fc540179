#pragma once

#include "adrelay/core/kit.h"
#include "adrelay/core/timeouts.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/clock.h"
#include "adrelay/platform/registry.h"

#include <cstdint>
#include <string_view>

namespace adrelay {

// AppLovin: an interstitial for the start-up chain (after Zanth Ads, before
// Vungle), the waterfall and dispatcher code 4; a rewarded video for both
// reward slots, paid by how long it stayed on screen; and the answer to its
// banner's failures for both banner controllers. Others preload its
// interstitial; this loader answers every event the SDK sends, which all come
// as texts to `onAppLovinEventReceived`.
class Applovinload : public platform::BehaviourOf<Applovinload>,
                     public kit::SlotA,
                     public kit::SlotB,
                     public kit::TimesOut<Applovinload> {
public:
    static platform::ClassInfo describe();
    void on_create() override;
    void on_start() override;

    void AppLovinReward();
    void onAppLovinEventReceived(std::string_view ev);

    // The house banners that take over when the AppLovin banner fails: the
    // primary controller's and the secondary controller's.
    platform::ObjectHandle More_BannerFail, More_BannerFail2;

    platform::ObjectHandle aaa;          // the loading cover, just before it is destroyed
    std::int64_t currentTimeMillis3 = 0; // seconds since 1970 at the latest hidden rewarded video
    std::int64_t currentTimeMillis4 = 0; // seconds from its show trigger to then
    std::int64_t Jan1st1970Ms = platform::kUnixEpochTicks;

private:
    void rewarded_event(std::string_view ev);
    void banner_event(std::string_view ev);
    void interstitial_event(std::string_view ev);
    void pay_by_time();
    void request_rewarded();
    // False when `ev` answers `load` after its time-out: its group takes no step.
    bool in_time(std::string_view ev, const kit::Load& load, std::string_view loaded, std::string_view failed);
};

// Asks for the rewarded video: when it starts it records the time and its
// slot, then shows it. No check that one is loaded.
template <class Self, std::int32_t Slot> class AppLovinShowTrigger : public platform::BehaviourOf<Self> {
public:
    void on_start() override;
    std::int64_t Jan1st1970Ms = platform::kUnixEpochTicks;
};

// Slot A show trigger.
class Applovinshow : public AppLovinShowTrigger<Applovinshow, slots::A> {
public:
    static platform::ClassInfo describe();
};

// Slot B show trigger.
class Applovinshow2 : public AppLovinShowTrigger<Applovinshow2, slots::B> {
public:
    static platform::ClassInfo describe();
};

// Makes the network's behaviours known by name.
void register_applovin(platform::ClassRegistry& registry);

} // namespace adrelay
