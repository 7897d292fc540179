/*
 * Connects to Tapjoy and runs its three placements: a rewarded video for two slots, an
 * interstitial and an offerwall. Creation connects, a successful connection makes the placements
 * and queues the first video and wall requests, and the placement events then move indicators,
 * place rewards or hand over to AdColony or IronSource. Answers for the video and the interstitial
 * pass a time-out check first; the wall has no limit. Shared state holds the loader's handle, the
 * slot to be rewarded and whose wall comes next, which the wall trigger reads. Earned currency is
 * paid out separately from the slot rewards.
 */
#include "adrelay/adapters/tapjoy/tapjoy.h"

#include "adrelay/core/config.h"
#include "adrelay/core/forms.h"
#include "adrelay/core/handover.h"
#include "adrelay/core/shared.h"
#include "adrelay/core/slots.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

namespace adrelay {
namespace {

// Tells forms::loaded whose interstitial has become ready.
constexpr AdSource kCode = AdSource::Tapjoy;
constexpr std::string_view kNetwork = "tapjoy";
// The kind keeps the video's request apart from the interstitial's; request() adds the placement's
// id before either is used.
constexpr kit::Load kInterstitial{"tapjoy", policies::AdKind::Interstitial};
constexpr kit::Load kRewarded{"tapjoy", policies::AdKind::Rewarded};

platform::sdk::Tapjoy& sdk(const platform::Behaviour& b) { return b.engine().sdks().tapjoy(); }
shared::TapjoyRewardedload& fields(const platform::Behaviour& b) {
    return b.process().get<shared::TapjoyRewardedload>();
}
// Read anew at each decision about the wall, since the flag belongs to IronSource's shared state
// and can change between two of them.
bool ironsource_wall(const platform::Behaviour& b) {
    return b.process().get<shared::IronSourceload>().IronSourceOfferwallOX;
}

void show(const platform::Behaviour& b, platform::sdk::TapjoyPlacement placement) {
    if (!placement.empty()) sdk(b).show_content(placement);
}

} // namespace

// send and invoke reach a method through its message, so one that is called with a delay, such as
// LoadTapjoyReward or TapjoyzzX, needs its entry here.
platform::ClassInfo TapjoyRewardedload::describe() {
    using L = TapjoyRewardedload;
    return platform::ClassBuilder<L>("TapjoyRewardedload")
        .method<&L::LoadTapjoyReward>(msg::LoadTapjoyReward)
        .method<&L::ShowTapjoyReward>(msg::ShowTapjoyReward)
        .method<&L::LoadTapjoyInterstitial>(msg::LoadTapjoyInterstitial)
        .method<&L::ShowTapjoyInterstitial>(msg::ShowTapjoyInterstitial)
        .method<&L::LoadTapjoyOfferwall>(msg::LoadTapjoyOfferwall)
        .method<&L::ShowTapjoyOfferwall>(msg::ShowTapjoyOfferwall)
        .method<&L::Tapjoyzz>(msg::Tapjoyzz)
        .method<&L::TapjoyzzX>(msg::TapjoyzzX)
        .with(kit::slot_a<L>)
        .with(kit::slot_b<L>)
        .with(kit::offerwall<L>)
        .field<&L::InterstitialName>("InterstitialName")
        .field<&L::videoName>("videoName")
        .field<&L::wallName>("wallName")
        .with(kit::times_out<L>)
        .build();
}

void TapjoyRewardedload::on_create() {
    auto& f = fields(*this);
    // The wall trigger and TapjoyzzX send to this handle, so it is published at creation.
    f.Taob = self();
    platform::sdk::Tapjoy& s = sdk(*this);
    // Consent and the GDPR setting are given before connect, so that they are in place when the
    // connection is made.
    s.set_user_consent(process().get<HeldIdentifiers>().TapjoyRewardedload_consent);
    s.set_subject_to_gdpr(true);
    // Subscribed before the SDK connects, never released: its answer may
    // arrive before this loader's start, and nothing asks again.
    using L = TapjoyRewardedload;
    s.connection.succeeded.subscribe(platform::bind<&L::HandleConnectSuccess>(*this));
    s.connection.failed.subscribe(platform::bind<&L::HandleConnectFailure>(*this));
    if (!s.is_connected()) s.connect(f.TapjoyID);
}

void TapjoyRewardedload::on_enable() {
    using L = TapjoyRewardedload;
    using platform::bind;
    auto& p = sdk(*this).placements;
    subs_ += p.request_succeeded.subscribe(bind<&L::HandlePlacementRequestSuccess>(*this));
    subs_ += p.request_failed.subscribe(bind<&L::HandlePlacementRequestFailure>(*this));
    subs_ += p.content_ready.subscribe(bind<&L::HandlePlacementContentReady>(*this));
    subs_ += p.content_shown.subscribe(bind<&L::HandlePlacementContentShow>(*this));
    subs_ += p.content_dismissed.subscribe(bind<&L::HandlePlacementContentDismiss>(*this));
    subs_ += p.purchase_request.subscribe(bind<&L::HandleOnPurchaseRequest>(*this));
    subs_ += p.reward_request.subscribe(bind<&L::HandleOnRewardRequest>(*this));
    subs_ += p.video_started.subscribe(bind<&L::HandleVideoStart>(*this));
    subs_ += p.video_error.subscribe(bind<&L::HandleVideoError>(*this));
    subs_ += p.video_completed.subscribe(bind<&L::HandleVideoComplete>(*this));
    auto& c = sdk(*this).currency;
    subs_ += c.award_response.subscribe(bind<&L::HandleAwardCurrencyResponse>(*this));
    subs_ += c.award_failed.subscribe(bind<&L::HandleAwardCurrencyResponseFailure>(*this));
    subs_ += c.spend_response.subscribe(bind<&L::HandleSpendCurrencyResponse>(*this));
    subs_ += c.spend_failed.subscribe(bind<&L::HandleSpendCurrencyResponseFailure>(*this));
    subs_ += c.balance_response.subscribe(bind<&L::HandleGetCurrencyBalanceResponse>(*this));
    subs_ += c.balance_failed.subscribe(bind<&L::HandleGetCurrencyBalanceResponseFailure>(*this));
    subs_ += c.earned.subscribe(bind<&L::HandleEarnedCurrency>(*this));
}

// Pairs with on_enable: subscriptions left over from an earlier enable would run
// HandleVideoComplete twice and place two rewards for one video. The two connection handlers are
// not in subs_ and stay subscribed.
void TapjoyRewardedload::on_disable() { subs_.reset(); }

// The comparison is by name, not by handle, so a placement object made by an earlier connection is
// still recognised by the name the SDK gives for it. The flags do not exclude each other: if two
// names in the scene are equal, both are set, and the callers test each flag on its own.
TapjoyRewardedload::Which TapjoyRewardedload::which(Placement placement) const {
    const std::string name = sdk(*this).placement_name(placement);
    return {name == videoName, name == InterstitialName, name == wallName};
}

// --- the connection -----------------------------------------------------------------

void TapjoyRewardedload::HandleConnectSuccess() {
    IsConnected = true;
    // LoadTapjoyOfferwall and TapjoyzzX test this flag, so it is raised before either can be
    // reached from here.
    fields(*this).TapjoyConnect = true;
    platform::sdk::Tapjoy& s = sdk(*this);
    // Currency earned while the game was closed comes in as earned currency.
    s.get_currency_balance();
    // The placements must exist before the delayed requests run, the video's after 1 s and the
    // wall's after 50 s. The interstitial is not requested here; it waits for
    // LoadTapjoyInterstitial, which TapjoyzzX sends.
    video = s.create_placement(videoName);
    fields(*this).Interstitial = s.create_placement(InterstitialName);
    wall = s.create_placement(wallName);
    invoke(msg::LoadTapjoyReward, 1.0f);
    invoke(msg::LoadTapjoyOfferwall, 50.0f);
}

// No second attempt: the videos stay unavailable, every interstitial attempt
// hands over, and no wall is ever loaded.
void TapjoyRewardedload::HandleConnectFailure() { videos_available(false); }

// A placement exists only once the SDK has connected: before that there is
// nothing to ask, and nothing is asked. The offerwall's content waits for
// as long as it takes: no policy limits it.
void TapjoyRewardedload::request(Placement placement) {
    if (placement.empty()) return;
    sdk(*this).request_content(placement);
    // The handle decides the time-out: the video and the interstitial each get their own kind,
    // while the wall matches neither and leaves with a null pointer.
    const kit::Load* load = placement == video                        ? &kRewarded
                            : placement == fields(*this).Interstitial ? &kInterstitial
                                                                      : nullptr;
    if (load == nullptr) return;
    // Each placement object is a request of its own: a reconnection makes
    // new ones, and an answer of an older one is not taken for theirs.
    kit::requested(*this, {load->network, load->kind, placement.id}, [&e = engine(), placement] {
        // The time-out speaks through the SDK's own event, so the failure reaches
        // HandlePlacementRequestFailure just as a real one would. The callback holds the engine
        // and the placement, not the loader, and a loader that is disabled by then does not hear
        // it.
        e.sdks().tapjoy().placements.request_failed.emit("tapjoy request_failed after its time-out", placement,
                                                         "Request timed out");
    });
}

// True lets the caller handle the event. The network, kind and id given to kit::answered must
// equal those request() registered, or the answer would not be matched with its request.
bool TapjoyRewardedload::in_time(Placement placement, std::string_view callback) {
    // Tested first because video and Interstitial are empty themselves before a connection, and an
    // empty placement would compare equal to them.
    if (placement.empty()) return true;
    if (placement == video) return kit::answered(*this, {"tapjoy", policies::AdKind::Rewarded, placement.id}, callback);
    if (placement == fields(*this).Interstitial)
        return kit::answered(*this, {"tapjoy", policies::AdKind::Interstitial, placement.id}, callback);
    return true;
}

// --- messages -------------------------------------------------------------------------

void TapjoyRewardedload::LoadTapjoyReward() { request(video); }

void TapjoyRewardedload::ShowTapjoyReward() {
    // show() drops an empty placement by itself; the test here keeps the kit from noting a video
    // that never comes on screen.
    if (!video.empty()) kit::rewarded_shown(*this, kNetwork);
    show(*this, video);
}

void TapjoyRewardedload::LoadTapjoyInterstitial() { request(fields(*this).Interstitial); }

void TapjoyRewardedload::ShowTapjoyInterstitial() { show(*this, fields(*this).Interstitial); }

void TapjoyRewardedload::LoadTapjoyOfferwall() {
    // Before a connection there is no wall placement, and request() would return without doing
    // anything. Going through wall_unavailable gives IronSource's wall its chance instead.
    if (!fields(*this).TapjoyConnect) {
        wall_unavailable();
        return;
    }
    request(wall);
}

void TapjoyRewardedload::ShowTapjoyOfferwall() {
    if (!wall.empty()) kit::payout_shown(*this, kNetwork);
    show(*this, wall);
}

// TapjoyzzX looks at the connection only after these 5 s, so a connection that succeeds in the
// meantime still gets its interstitial requested instead of a handover.
void TapjoyRewardedload::Tapjoyzz() { invoke(msg::TapjoyzzX, 5.0f); }

void TapjoyRewardedload::TapjoyzzX() {
    const auto& f = fields(*this);
    if (f.TapjoyConnect) {
        send(f.Taob, msg::LoadTapjoyInterstitial);
        return;
    }
    interstitial_handover();
}

void TapjoyRewardedload::interstitial_handover() {
    // The handover is given to forms::failed as a callback. Inside it the flag is set before the
    // request, so that code reached through the request already reads the new value.
    forms::failed(*this, [this] {
        process().get<shared::AdColonyload>().Adclolnyfail = true; // AdColony is the candidate now
        handover::request_adcolony_interstitial(*this);
    });
}

void TapjoyRewardedload::wall_unavailable() {
    auto& f = fields(*this);
    // The indicators first say that there is no wall, and that stands unless IronSource has one.
    // In that case 2 sends the next press to IronSource, and the indicators go on again for its
    // wall.
    f.TapjoyOfferwallOX = false;
    slots::show(*this, O3, X3, false);
    if (!ironsource_wall(*this)) return;
    f.Offerwall_12show = 2;
    slots::show(*this, O3, X3, true);
}

void TapjoyRewardedload::videos_available(bool available) {
    slots::show(*this, O, X, available);
    slots::show(*this, O2, X2, available);
}

// --- placements ---------------------------------------------------------------------

void TapjoyRewardedload::HandlePlacementRequestSuccess(Placement placement) {
    if (!in_time(placement, "request_succeeded")) return;
    // With content, its readiness follows; without, it is a failure.
    if (sdk(*this).is_content_available(placement)) return;
    // The error text can be empty because the failure handler ignores it; the placement alone
    // decides what follows.
    HandlePlacementRequestFailure(placement, {});
}

void TapjoyRewardedload::HandlePlacementRequestFailure(Placement placement, std::string_view /*error*/) {
    if (!in_time(placement, "request_failed")) return;
    const Which w = which(placement);
    // What a failure means depends on the placement: the video turns off the indicators of both
    // slots, the interstitial passes the turn to AdColony, and the wall falls back on IronSource.
    if (w.video) videos_available(false); // no retry until a video is shown
    if (w.interstitial) interstitial_handover();
    if (w.wall) wall_unavailable();
}

void TapjoyRewardedload::HandlePlacementContentReady(Placement placement) {
    if (!in_time(placement, "content_ready")) return;
    // The event alone is not enough: the SDK is asked again, so that an indicator never goes on
    // for content it does not confirm.
    if (!sdk(*this).is_content_ready(placement)) return;
    const Which w = which(placement);
    if (w.video) videos_available(true); // one video serves both slots
    if (w.interstitial) forms::loaded(*this, kCode);
    if (w.wall) {
        fields(*this).TapjoyOfferwallOX = true;
        slots::show(*this, O3, X3, true);
    }
}

void TapjoyRewardedload::HandlePlacementContentShow(Placement placement) {
    const Which w = which(placement);
    // The next video loads while this one plays.
    if (w.video) request(video);
    // The interstitial's end is taken as it comes on screen: the hook runs
    // then, not when the player dismisses it.
    if (w.interstitial)
        if (const platform::ObjectHandle cover = forms::closed(*this); !cover.empty()) aaa = cover;
    if (w.wall) {
        // The next turn goes to IronSource's wall when it has one.
        if (!ironsource_wall(*this)) {
            // With 1, TapjoyRewardedshow3 comes back to this loader, so new content for the wall
            // is requested at once. With 2 the next press goes to IronSource, and nothing is
            // requested here.
            fields(*this).Offerwall_12show = 1;
            LoadTapjoyOfferwall();
        } else {
            fields(*this).Offerwall_12show = 2;
        }
    }
}

void TapjoyRewardedload::HandlePlacementContentDismiss(Placement placement) {
    // The interstitial's real end, whatever the start-up took it for.
    if (placement == fields(*this).Interstitial) kit::interstitial_ended(*this);
    // What the player earned on the wall is reported with the balance.
    if (which(placement).wall) sdk(*this).get_currency_balance();
}

// Completed at once; nothing is granted for either.
void TapjoyRewardedload::HandleOnPurchaseRequest(Placement /*placement*/, ActionRequest request,
                                                 std::string_view /*product*/) {
    sdk(*this).complete_action_request(request);
}

void TapjoyRewardedload::HandleOnRewardRequest(Placement /*placement*/, ActionRequest request,
                                               std::string_view /*item*/, int /*quantity*/) {
    sdk(*this).complete_action_request(request);
}

void TapjoyRewardedload::HandleVideoComplete(Placement placement) {
    // The reward hangs on completion, not on dismissal: a video closed without a completion event
    // places nothing. TapjoyReAB names the slot, so it has to be set before the video completes.
    if (which(placement).video) kit::place_reward_for_slot(*this, kNetwork, fields(*this).TapjoyReAB, Reward, Reward2);
}

// --- currency ---------------------------------------------------------------------------

void TapjoyRewardedload::HandleEarnedCurrency(std::string_view /*currency*/, int amount) {
    // Reward3int holds the amount only while pay_out runs and is cleared afterwards, so it does
    // not linger in the field. The SDK's alert comes after the payout.
    Reward3int = amount;
    fsm = kit::pay_out(*this, kNetwork, names::Reward14, Reward3int);
    Reward3int = 0;
    sdk(*this).show_default_earned_currency_alert();
}

// --- triggers -------------------------------------------------------------------------------

platform::ClassInfo TapjoyRewardedshow::describe() {
    return platform::ClassBuilder<TapjoyRewardedshow>("TapjoyRewardedshow").build();
}

platform::ClassInfo TapjoyRewardedshow2::describe() {
    return platform::ClassBuilder<TapjoyRewardedshow2>("TapjoyRewardedshow2").build();
}

platform::ClassInfo TapjoyRewardedshow3::describe() {
    return platform::ClassBuilder<TapjoyRewardedshow3>("TapjoyRewardedshow3").build();
}

void TapjoyRewardedshow3::on_start() {
    // If Tapjoy's wall was last shown while IronSource had none, the value is 1 and the press
    // shows Tapjoy's again; had IronSource had one, it would be 2 and the press would go there.
    // Other values send nothing.
    switch (fields(*this).Offerwall_12show) {
    case 1: send(fields(*this).Taob, msg::ShowTapjoyOfferwall); break;
    case 2: send(process().get<shared::IronSourceload>().Ironob, msg::ShowOfferwallButtonClicked); break;
    default: break;
    }
}

void register_tapjoy(platform::ClassRegistry& registry) {
    registry.add<TapjoyRewardedload>();
    registry.add<TapjoyRewardedshow>();
    registry.add<TapjoyRewardedshow2>();
    registry.add<TapjoyRewardedshow3>();
}

} // namespace adrelay
