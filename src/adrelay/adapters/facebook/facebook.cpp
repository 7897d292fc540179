/*
 * Loads, shows and disposes of Facebook interstitial and rewarded ads, holding one ad object per
 * numbered placement. A load creates the object, gives it a listener whose callbacks carry the
 * placement number, starts the request and then registers a time-out that ends in the same failure
 * handler. Answers for interstitial 1 act on the shared start-up form, those for 2 and 3 become
 * state machine events, and rewarded ones drive the reward slots. Messages and callbacks meet only
 * in the ad fields, where an empty field means there is nothing to show or dispose of.
 */
#include "adrelay/adapters/facebook/facebook.h"

#include "adrelay/core/forms.h"
#include "adrelay/core/shared.h"
#include "adrelay/core/slots.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

#include <string>

namespace adrelay {
namespace {

constexpr AdSource kCode = AdSource::Facebook;
constexpr std::string_view kNetwork = "facebook";

platform::sdk::Facebook& sdk(const platform::Behaviour& b) { return b.engine().sdks().facebook(); }
shared::FBload& fields(const platform::Behaviour& b) { return b.process().get<shared::FBload>(); }

} // namespace

platform::ClassInfo FBload::describe() {
    using L = FBload;
    // The invoke and send calls in FBload name messages, not functions, and this table ties each
    // message to its handler. A new message needs an entry here as well as a method.
    return platform::ClassBuilder<L>("FBload")
        .method<&L::LoadInterstitial>(msg::LoadInterstitial)
        .method<&L::LoadInterstitial2>(msg::LoadInterstitial2)
        .method<&L::LoadInterstitial3>(msg::LoadInterstitial3)
        .method<&L::ShowInterstitial>(msg::ShowInterstitial)
        .method<&L::ShowInterstitial2>(msg::ShowInterstitial2)
        .method<&L::ShowInterstitial3>(msg::ShowInterstitial3)
        .method<&L::OnDestroy1>(msg::OnDestroy1)
        .method<&L::OnDestroy2>(msg::OnDestroy2)
        .method<&L::OnDestroy3>(msg::OnDestroy3)
        .method<&L::FBLoadRewardedVideo>(msg::FBLoadRewardedVideo)
        .method<&L::FBLoadRewardedVideo2>(msg::FBLoadRewardedVideo2)
        .method<&L::FBLoadReward>(msg::FBLoadReward)
        .method<&L::FBShowRewardedVideo>(msg::FBShowRewardedVideo)
        .method<&L::FBShowRewardedVideo2>(msg::FBShowRewardedVideo2)
        .with(kit::slot_a<L>)
        .with(kit::slot_b<L>)
        .with(kit::times_out<L>)
        .build();
}

void FBload::on_create() {
    // The show triggers are declared against FBob, so the handle is published as soon as the
    // loader is created.
    fields(*this).FBob = self();
    sdk(*this).initialize();
}

// The requests are staggered at 30, 40, 55 and 60 instead of being raised together. Interstitial 1
// is absent on purpose of the flow: it loads when a LoadInterstitial message arrives.
void FBload::on_start() {
    invoke(msg::LoadInterstitial2, 30.0f);
    invoke(msg::LoadInterstitial3, 40.0f);
    invoke(msg::FBLoadRewardedVideo, 55.0f);
    invoke(msg::FBLoadRewardedVideo2, 60.0f);
}

// There is no range check: every number other than 1 and 2 selects the third field, so callers
// must pass 1, 2 or 3.
FBload::Ad& FBload::interstitial(int placement) {
    return placement == 1 ? FBinterstitialAd : placement == 2 ? FBinterstitialAd2 : FBinterstitialAd3;
}

FBload::Ad& FBload::rewarded(int placement) { return placement == 1 ? FBrewardedVideoAd : FBrewardedVideoAd2; }

void FBload::show(const Ad& ad) {
    // No check that it has loaded; with no object there is nothing to show.
    if (!ad.empty()) sdk(*this).show_ad(ad);
}

// The SDK call needs the handle, so it comes before the field is cleared. An empty field returns
// at once, which lets an OnDestroy message follow a close, or a first load run, without a second
// disposal.
void FBload::dispose(Ad& field) {
    if (field.empty()) return;
    sdk(*this).dispose_ad(field);
    field = {};
}

// The target is looked up by name on each call, so the event goes to the object found under that
// name at that moment.
void FBload::announce(std::string_view event) {
    engine().state_machines().send_event(engine().find(names::FBInterstitial), event);
}

// --- interstitials --------------------------------------------------------------

void FBload::load_interstitial(int placement) {
    Ad& field = interstitial(placement);
    // The old object goes before the new one is created, so asking again gives up an ad that was
    // loaded but not yet shown.
    dispose(field);
    const shared::FBload& f = fields(*this);
    const std::string& id = placement == 1 ? f.FBInterstitial : placement == 2 ? f.FBInterstitial2 : f.FBInterstitial3;
    platform::sdk::Facebook& s = sdk(*this);
    field = s.create_interstitial_ad(id);
    s.register_ad(field, self());
    using platform::Callback;
    // The callbacks run after this function has returned, so placement and step are captured by
    // value. For placement 2, on(&FBload::interstitial_ended) ends in interstitial_ended(2) on the
    // loader.
    const auto on = [this, placement](void (FBload::*step)(int)) {
        return Callback<>::bind(*this, [placement, step](FBload& l) { (l.*step)(placement); });
    };
    // Each ad object is a request of its own: a late answer of one disposed
    // of is not taken for its successor's.
    const kit::Load load{"facebook", policies::AdKind::Interstitial, field.id};
    // Only the loaded and failed entries are tied to this load, as they are the answers to it.
    // Closing and activity destruction belong to showing and share one handler.
    platform::sdk::Facebook::InterstitialListener listener{
        .loaded = kit::answer(*this, load, "interstitial_loaded",
                              [placement](FBload& l) { l.interstitial_loaded(placement); }),
        .failed = kit::answer<std::string_view>(
            *this, load, "interstitial_failed",
            [placement](FBload& l, std::string_view) { l.interstitial_failed(placement); }),
        .impression_logged = Callback<>::bind(*this, [](FBload&) {}),
        .clicked = Callback<>::bind(*this, [](FBload&) {}),
        .closed = on(&FBload::interstitial_ended),
        .activity_destroyed = on(&FBload::interstitial_ended),
    };
    // Copied here because the listener is moved from in the next statement, and the time-out below
    // still needs the failure callback.
    const Callback<std::string_view> failed = listener.failed;
    // The listener is attached before the request starts, so an early answer already finds its
    // handlers.
    s.set_interstitial_listener(field, std::move(listener));
    s.load_ad(field);
    kit::requested(*this, load,
                   [failed] { failed("facebook interstitial_failed after its time-out", "Load timed out"); });
}

void FBload::LoadInterstitial() { load_interstitial(1); }
void FBload::LoadInterstitial2() { load_interstitial(2); }
void FBload::LoadInterstitial3() { load_interstitial(3); }
void FBload::ShowInterstitial() { show(FBinterstitialAd); }
void FBload::ShowInterstitial2() { show(FBinterstitialAd2); }
void FBload::ShowInterstitial3() { show(FBinterstitialAd3); }
// The OnDestroy handlers drop the ad alone: the form is not told, no event is sent and no new
// request is queued, unlike interstitial_ended.
void FBload::OnDestroy1() { dispose(FBinterstitialAd); }
void FBload::OnDestroy2() { dispose(FBinterstitialAd2); }
void FBload::OnDestroy3() { dispose(FBinterstitialAd3); }

void FBload::interstitial_loaded(int placement) {
    if (placement == 2) return announce(events::FB2true);
    if (placement == 3) return announce(events::FB3true);
    auto& st = forms::interstitial(*this);
    // In start-up mode placement 1 shows itself, without the dispatcher.
    if (st.fillfirst() == 0) {
        // State 0 only: the showing is reported first, then the ad is shown.
        kit::interstitial_shown(*this);
        show(FBinterstitialAd);
    }
    // Claims the fill: state 1 becomes 2 with this network's code, so another loaded answer that
    // finds 2 does nothing here. Both values are written before the message, so its receiver can
    // rely on them.
    if (st.fillfirst() == 1) {
        st.set_fillfirst(2);
        st.set_fill(kCode);
        send(process().get<shared::more>().moreob, msg::more_gameloadSuccess);
    }
}

// Placements 2 and 3 only announce the failure and queue no retry. Placement 1 leaves it to the
// shared form, passing the AdMob request as the step to take next.
void FBload::interstitial_failed(int placement) {
    if (placement == 2) return announce(events::FB2false);
    if (placement == 3) return announce(events::FB3false);
    forms::failed(
        *this, [this] { send(process().get<shared::AdMobBannerInterstitial>().AdMobOB, msg::AdMobLoadInterstitial); });
}

void FBload::interstitial_ended(int placement) {
    kit::interstitial_ended(*this);
    // Emptying the field makes a show message that arrives before the next load do nothing.
    dispose(interstitial(placement));
    // An empty handle leaves aaa as it was, so a call that yields no cover does not wipe out an
    // earlier one.
    const auto keep_cover = [this](platform::ObjectHandle cover) {
        if (!cover.empty()) aaa = cover;
    };
    auto& st = forms::interstitial(*this);
    switch (placement) {
    // Placement 1 queues no reload here, while 2 and 3 ask for their next ad after 30 and 15.
    case 1: keep_cover(forms::closed(*this)); break;
    case 2:
        // The hook runs only in state 0, and moving to 1 first keeps a later close of this
        // placement from running it again. With state 1 or 2, only the event and the reload below
        // happen.
        if (st.fillfirst() == 0) {
            st.set_fillfirst(1);
            keep_cover(forms::post_interstitial_hook(*this));
        }
        announce(events::FB2false);
        invoke(msg::LoadInterstitial2, 30.0f);
        break;
    default:
        // Always the hook; the mode stays as it is.
        keep_cover(forms::post_interstitial_hook(*this));
        announce(events::FB3false);
        invoke(msg::LoadInterstitial3, 15.0f);
        break;
    }
}

// --- rewarded videos ----------------------------------------------------------------

void FBload::load_rewarded(int placement) {
    const shared::FBload& f = fields(*this);
    platform::sdk::Facebook& s = sdk(*this);
    // An object already in the field is not disposed of: it is simply replaced.
    Ad& field = rewarded(placement);
    field = s.create_rewarded_ad(placement == 1 ? f.FBRewarded : f.FBRewarded2);
    s.register_ad(field, self());
    using platform::Callback;
    const auto on = [this, placement](void (FBload::*step)(int)) {
        return Callback<>::bind(*this, [placement, step](FBload& l) { (l.*step)(placement); });
    };
    // Gives each unused listener entry a callback that does nothing. The reward results are among
    // them because the reward is placed on closing.
    const auto nothing = [this] { return Callback<>::bind(*this, [](FBload&) {}); };
    const kit::Load load{"facebook", policies::AdKind::Rewarded, field.id};
    platform::sdk::Facebook::RewardedListener listener{
        .loaded = kit::answer(*this, load, "rewarded_loaded", [placement](FBload& l) { l.rewarded_loaded(placement); }),
        .failed = kit::answer<std::string_view>(
            *this, load, "rewarded_failed", [placement](FBload& l, std::string_view) { l.rewarded_failed(placement); }),
        .impression_logged = nothing(),
        .clicked = nothing(),
        .reward_succeeded = nothing(),
        .reward_failed = nothing(),
        .closed = on(&FBload::rewarded_closed),
        .activity_destroyed = on(&FBload::rewarded_activity_destroyed),
    };
    // As with interstitials, the copy must be taken before the listener is moved away, so that a
    // time-out ends in rewarded_failed.
    const Callback<std::string_view> failed = listener.failed;
    s.set_rewarded_listener(field, std::move(listener));
    s.load_ad(field);
    kit::requested(*this, load, [failed] { failed("facebook rewarded_failed after its time-out", "Load timed out"); });
}

void FBload::FBLoadRewardedVideo() { load_rewarded(1); }
void FBload::FBLoadRewardedVideo2() { load_rewarded(2); }
void FBload::FBLoadReward() { send(self(), msg::FBLoadRewardedVideo); }
void FBload::FBShowRewardedVideo() { show_rewarded(FBrewardedVideoAd); }
void FBload::FBShowRewardedVideo2() { show_rewarded(FBrewardedVideoAd2); }

// The showing is reported only when there is an object; show() makes the same test, so an empty
// field leaves no trace at all.
void FBload::show_rewarded(const Ad& ad) {
    if (!ad.empty()) kit::rewarded_shown(*this, kNetwork);
    show(ad);
}

// Each placement switches on its own slot only, so one can be offered while the other still waits
// for its ad.
void FBload::rewarded_loaded(int placement) {
    if (placement == 1)
        slots::show(*this, O, X, true);
    else
        slots::show(*this, O2, X2, true);
}

// The other networks' triggers turn away from Facebook for good.
void FBload::rewarded_failed(int placement) {
    if (placement == 1)
        process().get<shared::AdColonyload>().InMobiRewardFail = true;
    else
        process().get<shared::OguryLoadreward>().OguryRewardFail = true;
}

// Every close places the slot's reward, watched to the end or not.
void FBload::rewarded_closed(int placement) {
    // Disposal has to happen here, before the reload message, because load_rewarded overwrites the
    // field without disposing of what it holds.
    dispose(rewarded(placement));
    kit::place_reward(*this, kNetwork, placement == 1 ? Reward : Reward2);
    send(self(), placement == 1 ? msg::FBLoadRewardedVideo : msg::FBLoadRewardedVideo2);
}

// Places no reward: the placement is only requested again.
void FBload::rewarded_activity_destroyed(int placement) {
    send(self(), placement == 1 ? msg::FBLoadRewardedVideo : msg::FBLoadRewardedVideo2);
}

// --- triggers ----------------------------------------------------------------------

platform::ClassInfo FBshow::describe() { return platform::ClassBuilder<FBshow>("FBshow").build(); }
platform::ClassInfo FBshow2::describe() { return platform::ClassBuilder<FBshow2>("FBshow2").build(); }
platform::ClassInfo FBshow3::describe() { return platform::ClassBuilder<FBshow3>("FBshow3").build(); }

void register_facebook(platform::ClassRegistry& registry) {
    registry.add<FBload>();
    registry.add<FBshow>();
    registry.add<FBshow2>();
    registry.add<FBshow3>();
}

} // namespace adrelay
