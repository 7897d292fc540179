#pragma once

#include "adrelay/core/kit.h"
#include "adrelay/core/timeouts.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/registry.h"
#include "adrelay/platform/sdk/adcolony.h"

#include <string>
#include <string_view>
#include <vector>

namespace adrelay {

// AdColony: an interstitial zone for the start-up chain (after Tapjoy, before
// AppBrain), the waterfall and dispatcher code 3, and a rewarded zone for both
// reward slots. Others request its interstitials (the waterfall, Tapjoy's
// start-up fallback); this loader only answers the outcome.
class AdColonyload : public platform::BehaviourOf<AdColonyload>,
                     public kit::SlotA,
                     public kit::SlotB,
                     public kit::TimesOut<AdColonyload> {
public:
    static platform::ClassInfo describe();
    void on_create() override;
    void on_start() override;

    void AdclolnyLoadRewarded();

    // The SDK's events.
    void configured(const std::vector<std::string>& zones);
    void filled(const platform::sdk::AdColonyAd& ad);
    void request_failed(std::string_view zone);
    void opened(const platform::sdk::AdColonyAd& ad);
    void closed(const platform::sdk::AdColonyAd& ad);
    void expiring(const platform::sdk::AdColonyAd& ad);
    void rewarded(std::string_view zone, bool success, std::string_view name, int amount);

    platform::ObjectHandle aaa; // the loading cover, just before it is destroyed

private:
    [[nodiscard]] bool interstitial_zone(const platform::sdk::AdColonyAd& ad) const;
    [[nodiscard]] bool rewarded_zone(std::string_view zone) const;
    // False when a callback about the zone answers its request after its
    // time-out: the caller drops it.
    [[nodiscard]] bool in_time(std::string_view zone, std::string_view callback) const;
    // The start-up interstitial, while AdColony is the chain's candidate.
    [[nodiscard]] bool startup_candidate() const;
};

// Slot A show trigger: acts once, when it starts. Facebook's rewarded
// placement comes first until it has once failed to load.
class AdColonyshow : public platform::BehaviourOf<AdColonyshow> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
};

// Slot B show trigger: always AdColony.
class AdColonyshow2 : public platform::BehaviourOf<AdColonyshow2> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
};

// Makes the network's behaviours known by name.
void register_adcolony(platform::ClassRegistry& registry);

} // namespace adrelay
