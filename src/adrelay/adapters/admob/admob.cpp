#include "adrelay/adapters/admob/admob.h"

#include "adrelay/core/forms.h"
#include "adrelay/core/handover.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/core/slots.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

namespace adrelay {
namespace {

constexpr AdSource kCode = AdSource::AdMob;
constexpr kit::Load kRewarded{"admob", policies::AdKind::Rewarded};
// The SDK's error code for a load that found no ad.
constexpr int kNoFill = 3;

platform::sdk::AdMob& sdk(const platform::Behaviour& b) { return b.engine().sdks().admob(); }

} // namespace

// --- AdMobBannerInterstitial ----------------------------------------------------

platform::ClassInfo AdMobBannerInterstitial::describe() {
    return platform::ClassBuilder<AdMobBannerInterstitial>("AdMobBannerInterstitial")
        .method<&AdMobBannerInterstitial::AdMobLoadInterstitial>(msg::AdMobLoadInterstitial)
        .with(kit::times_out<AdMobBannerInterstitial>)
        .build();
}

void AdMobBannerInterstitial::on_create() {
    process().get<shared::AdMobBannerInterstitial>().AdMobOB = self();
    sdk(*this).initialize();
}

void AdMobBannerInterstitial::on_enable() {
    using L = AdMobBannerInterstitial;
    auto& events = sdk(*this).interstitial;
    const kit::Load& load = handover::kAdMobInterstitial;
    subscriptions_ += events.loaded.subscribe(
        kit::answer(*this, load, "interstitial_loaded", [](L& l) { l.HandleOnInterstitialLoaded(); }));
    subscriptions_ += events.closed.subscribe(platform::bind<&L::OnInterstisialsClosed>(*this));
    subscriptions_ += events.opened.subscribe(platform::bind<&L::OnInterstisialsOpen>(*this));
    subscriptions_ += events.failed_to_load.subscribe(
        kit::answer(*this, load, "interstitial_failed", [](L& l) { l.OnInterstitialFailedLoading(); }));
}

void AdMobBannerInterstitial::on_disable() { subscriptions_.reset(); }

void AdMobBannerInterstitial::AdMobLoadInterstitial() { handover::request_admob_interstitial(*this); }

void AdMobBannerInterstitial::HandleOnInterstitialLoaded() { forms::loaded(*this, kCode); }

void AdMobBannerInterstitial::OnInterstitialFailedLoading() {
    // No retry of AdMob itself: the turn passes on.
    forms::failed(*this,
                  [this] { send(process().get<shared::IronSourceload>().Ironob, msg::LoadInterstitialButtonClicked); });
}

void AdMobBannerInterstitial::OnInterstisialsOpen() {
    if (const platform::ObjectHandle cover = forms::opened(*this); !cover.empty()) aaa = cover;
}

void AdMobBannerInterstitial::OnInterstisialsClosed() {
    if (const platform::ObjectHandle cover = forms::closed(*this); !cover.empty()) aaa = cover;
}

// --- AdMobRewardload --------------------------------------------------------------

platform::ClassInfo AdMobRewardload::describe() {
    return platform::ClassBuilder<AdMobRewardload>("AdMobRewardload")
        .method<&AdMobRewardload::ADMOBLoadRewardedVideo>(msg::ADMOBLoadRewardedVideo)
        .with(kit::slot_a<AdMobRewardload>)
        .with(kit::times_out<AdMobRewardload>)
        .build();
}

void AdMobRewardload::on_start() {
    using L = AdMobRewardload;
    auto& events = sdk(*this).rewarded_video;
    // Kept for the loader's whole life; a callback after it is gone is
    // dropped by the weak binding.
    events.loaded.subscribe(
        kit::answer(*this, kRewarded, "rewarded_loaded", [](L& l) { l.HandleOnRewardedVideoLoaded(); }));
    events.failed_to_load.subscribe(kit::answer<int>(*this, kRewarded, "rewarded_failed",
                                                     [](L& l, int code) { l.OnRewardedVideoAdFailedToLoad(code); }));
    events.opened.subscribe(platform::bind<&L::OnRewardedVideoAdOpened>(*this));
    events.closed.subscribe(platform::bind<&L::HandleOnRewardedVideoAdClosed>(*this));
    events.rewarded.subscribe(platform::bind<&L::OnRewarded>(*this));
    invoke(msg::ADMOBLoadRewardedVideo, 50.0f);
}

void AdMobRewardload::ADMOBLoadRewardedVideo() { request(); }

void AdMobRewardload::request() {
    sdk(*this).request_rewarded_video();
    kit::requested(*this, kRewarded, [&e = engine()] {
        e.sdks().admob().rewarded_video.failed_to_load.emit("admob rewarded_failed after its time-out", kNoFill);
    });
}

void AdMobRewardload::HandleOnRewardedVideoLoaded() { slots::show(*this, O, X, true); }

// A failed load is not retried; the next request comes when a video opens.
void AdMobRewardload::OnRewardedVideoAdFailedToLoad(int /*errorCode*/) {}

// The next video is fetched while this one is still on screen. The layer
// never shows one itself: its opening is the show its reward pays for.
void AdMobRewardload::OnRewardedVideoAdOpened() {
    kit::rewarded_shown(*this, "admob");
    request();
}

void AdMobRewardload::HandleOnRewardedVideoAdClosed() {}

// One reward object per callback, whatever the amount.
void AdMobRewardload::OnRewarded(std::string_view /*itemId*/, int /*count*/) {
    kit::place_reward(*this, "admob", Reward);
}

// --- AdMobRewardshow ----------------------------------------------------------------

platform::ClassInfo AdMobRewardshow::describe() {
    return platform::ClassBuilder<AdMobRewardshow>("AdMobRewardshow").build();
}

void register_admob(platform::ClassRegistry& registry) {
    registry.add<AdMobBannerInterstitial>();
    registry.add<AdMobRewardload>();
    registry.add<AdMobRewardshow>();
}

} // namespace adrelay
