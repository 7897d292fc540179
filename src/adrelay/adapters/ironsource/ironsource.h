#pragma once

#include "adrelay/core/kit.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/timeouts.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/registry.h"
#include "adrelay/platform/sdk/ironsource.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace adrelay {

// The offerwall's credit dictionary comes from outside: its "credits" value,
// when it is a 32-bit integer written in decimal, else nothing.
std::optional<std::int32_t> credits_of(const platform::sdk::IronSource::Credits& credits);

// IronSource: rewarded videos for both slots (availability pushed by the
// SDK), interstitials for the start-up chain (after AdMob, before Zanth Ads),
// the waterfall and dispatcher code 5, and an offerwall whose credits go to
// the scene state machine on "Reward14".
class IronSourceload : public platform::BehaviourOf<IronSourceload>,
                       public kit::SlotA,
                       public kit::SlotB,
                       public kit::Offerwall,
                       public kit::TimesOut<IronSourceload> {
public:
    static platform::ClassInfo describe();
    void on_create() override;
    void on_enable() override;

    void ShowRewardedVideoButtonClicked();
    void LoadInterstitialButtonClicked();
    void ShowInterstitialButtonClicked();
    void ShowOfferwallButtonClicked();

    // The SDK's events.
    void rewarded_availability_changed(bool available);
    void rewarded(std::string_view placement);
    void interstitial_ready();
    void interstitial_failed(std::string_view error);
    void interstitial_opened();
    void interstitial_closed();
    void offerwall_availability_changed(bool available);
    void offerwall_closed();
    void offerwall_show_failed(std::string_view error);
    void offerwall_credited(const platform::sdk::IronSource::Credits& credits);
    void ignored() {}
    void ignored_text(std::string_view) {}

    platform::ObjectHandle aaa; // the loading cover, just before it is destroyed
    std::int32_t Reward3int = 0;
    platform::ObjectHandle fsm; // the object whose state machine received the last credits

private:
    // Subscribed once: the SDK keeps calling while the loader is disabled,
    // and a second enable must not make every event act twice.
    bool subscribed_ = false;
};

template <class Self, std::int32_t Slot>
using IronSourceShowTrigger =
    kit::SlotShowTrigger<Self, shared::IronSourceload, &shared::IronSourceload::IronSourceReAB,
                         &shared::IronSourceload::Ironob, msg::ShowRewardedVideoButtonClicked, Slot>;

// Slot A show trigger: acts once, when it starts.
class IronSourceshow : public IronSourceShowTrigger<IronSourceshow, slots::A> {
public:
    static platform::ClassInfo describe();
};

// Slot B show trigger.
class IronSourceshow2 : public IronSourceShowTrigger<IronSourceshow2, slots::B> {
public:
    static platform::ClassInfo describe();
};

// Starts the same SDK with an app key of its own and tells it of pauses.
class MyAppStart : public platform::BehaviourOf<MyAppStart> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
    void on_pause(bool paused) override;
};

// Makes the network's behaviours known by name.
void register_ironsource(platform::ClassRegistry& registry);

} // namespace adrelay
