#pragma once

#include "adrelay/core/kit.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/timeouts.h"
#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/event.h"
#include "adrelay/platform/registry.h"
#include "adrelay/platform/sdk/tapjoy.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace adrelay {

// Tapjoy: three named placements once the SDK has connected. The video
// serves both reward slots; the interstitial is the start-up chain's step
// after Vungle (before AdColony), the waterfall's code 8 and dispatcher code
// 6; the offerwall takes turns with IronSource's on the offerwall button and
// pays earned currency into the state machine on "Reward14".
class TapjoyRewardedload : public platform::BehaviourOf<TapjoyRewardedload>,
                           public kit::SlotA,
                           public kit::SlotB,
                           public kit::Offerwall,
                           public kit::TimesOut<TapjoyRewardedload> {
public:
    using Placement = platform::sdk::TapjoyPlacement;
    using ActionRequest = platform::sdk::TapjoyActionRequest;

    static platform::ClassInfo describe();
    void on_create() override;
    void on_enable() override;
    void on_disable() override;

    void LoadTapjoyReward();
    void ShowTapjoyReward();
    void LoadTapjoyInterstitial();
    void ShowTapjoyInterstitial();
    void LoadTapjoyOfferwall();
    void ShowTapjoyOfferwall();
    void Tapjoyzz();
    void TapjoyzzX();

    // The SDK's callbacks.
    void HandleConnectSuccess();
    void HandleConnectFailure();
    void HandlePlacementRequestSuccess(Placement placement);
    void HandlePlacementRequestFailure(Placement placement, std::string_view error);
    void HandlePlacementContentReady(Placement placement);
    void HandlePlacementContentShow(Placement placement);
    void HandlePlacementContentDismiss(Placement placement);
    void HandleOnPurchaseRequest(Placement placement, ActionRequest request, std::string_view product);
    void HandleOnRewardRequest(Placement placement, ActionRequest request, std::string_view item, int quantity);
    void HandleVideoStart(Placement /*placement*/) {}
    void HandleVideoError(Placement /*placement*/, std::string_view /*message*/) {}
    void HandleVideoComplete(Placement placement);
    void HandleAwardCurrencyResponse(std::string_view /*currency*/, int /*balance*/) {}
    void HandleAwardCurrencyResponseFailure(std::string_view /*error*/) {}
    void HandleSpendCurrencyResponse(std::string_view /*currency*/, int /*balance*/) {}
    void HandleSpendCurrencyResponseFailure(std::string_view /*error*/) {}
    void HandleGetCurrencyBalanceResponse(std::string_view /*currency*/, int /*balance*/) {}
    void HandleGetCurrencyBalanceResponseFailure(std::string_view /*error*/) {}
    void HandleEarnedCurrency(std::string_view currency, int amount);

    bool IsConnected = false;   // nothing reads it
    platform::ObjectHandle aaa; // the loading cover, just before it is destroyed
    Placement video;
    Placement wall;
    std::string InterstitialName = "Interstitial";
    std::string videoName = "video";
    std::string wallName = "wall";
    std::int32_t Reward3int = 0;
    platform::ObjectHandle fsm; // the object whose state machine received the last payout

private:
    // Which of the three placements a callback is about, by its name; a name
    // the scene gave to two of them is both.
    struct Which {
        bool video, interstitial, wall;
    };
    [[nodiscard]] Which which(Placement placement) const;
    // No Tapjoy interstitial to be had: AdColony in start-up mode, the next
    // waterfall step during a run.
    void interstitial_handover();
    // No Tapjoy wall: the button goes to IronSource's when it has one.
    void wall_unavailable();
    void videos_available(bool available);
    // Asks for the placement's content; nothing before the SDK has made it.
    void request(Placement placement);
    // False when the callback answers the video's or the interstitial's
    // request after its time-out: the caller drops it.
    bool in_time(Placement placement, std::string_view callback);

    platform::ScopedConnections subs_;
};

template <class Self, std::int32_t Slot>
using TapjoyShowTrigger =
    kit::SlotShowTrigger<Self, shared::TapjoyRewardedload, &shared::TapjoyRewardedload::TapjoyReAB,
                         &shared::TapjoyRewardedload::Taob, msg::ShowTapjoyReward, Slot>;

// Slot A show trigger: acts once, when it starts.
class TapjoyRewardedshow : public TapjoyShowTrigger<TapjoyRewardedshow, slots::A> {
public:
    static platform::ClassInfo describe();
};

// Slot B show trigger.
class TapjoyRewardedshow2 : public TapjoyShowTrigger<TapjoyRewardedshow2, slots::B> {
public:
    static platform::ClassInfo describe();
};

// The offerwall button: opens Tapjoy's wall or IronSource's, whichever has
// the turn.
class TapjoyRewardedshow3 : public platform::BehaviourOf<TapjoyRewardedshow3> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
};

// Makes the network's behaviours known by name.
void register_tapjoy(platform::ClassRegistry& registry);

} // namespace adrelay
