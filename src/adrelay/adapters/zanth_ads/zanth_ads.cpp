/*
 * Runs one ad network's interstitial and rewarded video for the mediation layer. The loader
 * publishes its own handle and starts the SDK when it is created; after that, other objects drive
 * it by message. An interstitial check ends in either a loaded report or a handover to the next
 * network, and a failed show joins the same handover. Rewarded readiness is sampled on timers and
 * drives both reward slots together.
 */
#include "adrelay/adapters/zanth_ads/zanth_ads.h"

#include "adrelay/core/forms.h"
#include "adrelay/core/handover.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/core/slots.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

namespace adrelay {
namespace {

constexpr const char* kVideo = "video";
constexpr const char* kRewardedVideo = "rewardedVideo";
constexpr AdSource kCode = AdSource::ZanthAds;
constexpr std::string_view kNetwork = "zanth_ads";

shared::zanthadsload& fields(const platform::Behaviour& b) { return b.process().get<shared::zanthadsload>(); }

} // namespace

platform::ClassInfo zanthadsload::describe() {
    return platform::ClassBuilder<zanthadsload>("zanthadsload")
        .method<&zanthadsload::zanthadswait>(msg::zanthadswait)
        .method<&zanthadsload::zanthads>(msg::zanthads)
        .method<&zanthadsload::ShowVideo>(msg::ShowVideo)
        .method<&zanthadsload::ShowRewardedVideo>(msg::ShowRewardedVideo)
        .method<&zanthadsload::zanthadsReward>(msg::zanthadsReward)
        .method<&zanthadsload::StartappRewardFailOX>(msg::StartappRewardFailOX)
        .with(kit::slot_a<zanthadsload>)
        .with(kit::slot_b<zanthadsload>)
        .with(kit::times_out<zanthadsload>)
        .build();
}

platform::sdk::ZanthAds& zanthadsload::sdk() const { return engine().sdks().zanth_ads(); }

void zanthadsload::on_create() {
    auto& f = fields(*this);
    f.zanthOB = self();
    f.ZanthReAB = 0;
    // Consent goes in before initialize, so the SDK already holds it when it starts.
    sdk().set_metadata("gdpr", {{"consent", "true"}});
    sdk().initialize(f.ZanthID, false);
}

// This is a single delayed look, not a repeating poll: the next one scheduled here comes from
// on_rewarded_result.
void zanthadsload::on_start() { invoke(msg::zanthadsReward, 65.0f); }

// Both slots play the same placement, so they get the same answer from one readiness query.
void zanthadsload::zanthadsReward() {
    const bool ready = sdk().is_ready(kRewardedVideo);
    slots::show(*this, O, X, ready);
    slots::show(*this, O2, X2, ready);
}

void zanthadsload::zanthadswait() { invoke(msg::zanthads, 10.0f); }

// Readiness is read once: a video that becomes ready after this moment is not reported until the
// message comes again.
void zanthadsload::zanthads() {
    if (sdk().is_ready(kVideo))
        forms::loaded(*this, kCode);
    else
        interstitial_failed();
}

void zanthadsload::interstitial_failed() {
    // The next start-up candidate is AppLovin.
    forms::failed(*this, [this] { handover::preload_applovin_interstitial(*this); });
}

void zanthadsload::ShowVideo() { sdk().show(kVideo, platform::bind<&zanthadsload::on_video_result>(*this)); }

// A skipped interstitial counts as closed, just like a finished one; only a failed show passes the
// turn on.
void zanthadsload::on_video_result(ShowResult result) {
    kit::interstitial_ended(*this);
    switch (result) {
    case ShowResult::Failed: interstitial_failed(); break;
    case ShowResult::Skipped:
    case ShowResult::Finished: forms::closed(*this); break;
    }
}

void zanthadsload::ShowRewardedVideo() {
    kit::rewarded_shown(*this, kNetwork);
    sdk().show(kRewardedVideo, platform::bind<&zanthadsload::on_rewarded_result>(*this));
}

// Only a view watched to the end pays. The readiness check is scheduled for every result, so the
// slots are refreshed after a skip or failure too.
void zanthadsload::on_rewarded_result(ShowResult result) {
    if (result == ShowResult::Finished)
        kit::place_reward_for_slot(*this, kNetwork, fields(*this).ZanthReAB, Reward, Reward2);
    invoke(msg::zanthadsReward, 3.0f);
}

// Touches slot B only; slot A keeps its state.
void zanthadsload::StartappRewardFailOX() {
    if (fields(*this).StartappRewardFail) slots::show(*this, O2, X2, false);
}

platform::ClassInfo zanthadsshow::describe() { return platform::ClassBuilder<zanthadsshow>("zanthadsshow").build(); }

platform::ClassInfo zanthadsshow2::describe() { return platform::ClassBuilder<zanthadsshow2>("zanthadsshow2").build(); }

void register_zanth_ads(platform::ClassRegistry& registry) {
    registry.add<zanthadsload>();
    registry.add<zanthadsshow>();
    registry.add<zanthadsshow2>();
}

} // namespace adrelay
