/*
 * Joins the single IronSource SDK object to the two reward slots, the interstitial form and the
 * offerwall. Messages ask the SDK to load or show, and results come back as SDK events, which the
 * loader subscribes to when it is first enabled. Interstitial load answers and their time-out
 * share one path into the form. When the offerwall closes, flags in this network's and Tapjoy's
 * shared records decide whether Tapjoy's wall is loaded next. A separate behaviour starts the same
 * SDK with another key and forwards pauses.
 */
#include "adrelay/adapters/ironsource/ironsource.h"

#include "adrelay/core/forms.h"
#include "adrelay/core/shared.h"
#include "adrelay/core/slots.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

#include <charconv>
#include <optional>
#include <string>

namespace adrelay {
namespace {

constexpr AdSource kCode = AdSource::IronSource;
constexpr std::string_view kNetwork = "ironsource";
// Carries no ad object id, since the SDK's interstitial calls take none: network and kind alone
// identify the request.
constexpr kit::Load kInterstitial{"ironsource", policies::AdKind::Interstitial};

platform::sdk::IronSource& sdk(const platform::Behaviour& b) { return b.engine().sdks().ironsource(); }
shared::IronSourceload& fields(const platform::Behaviour& b) { return b.process().get<shared::IronSourceload>(); }

} // namespace

std::optional<std::int32_t> credits_of(const platform::sdk::IronSource::Credits& credits) {
    const auto it = credits.find("credits");
    if (it == credits.end()) return std::nullopt;
    std::int32_t value = 0;
    const char* end = it->second.data() + it->second.size();
    // from_chars skips no spaces and may stop early, so the end pointer is compared too. "25"
    // gives 25; "25x" stops at the x, " 25" does not parse and "99999999999" is out of range, and
    // all three give nothing.
    const auto [ptr, ec] = std::from_chars(it->second.data(), end, value);
    if (ec != std::errc() || ptr != end || it->second.empty()) return std::nullopt;
    return value;
}

platform::ClassInfo IronSourceload::describe() {
    using L = IronSourceload;
    return platform::ClassBuilder<L>("IronSourceload")
        .method<&L::ShowRewardedVideoButtonClicked>(msg::ShowRewardedVideoButtonClicked)
        .method<&L::LoadInterstitialButtonClicked>(msg::LoadInterstitialButtonClicked)
        .method<&L::ShowInterstitialButtonClicked>(msg::ShowInterstitialButtonClicked)
        .method<&L::ShowOfferwallButtonClicked>(msg::ShowOfferwallButtonClicked)
        .with(kit::slot_a<L>)
        .with(kit::slot_b<L>)
        .with(kit::offerwall<L>)
        .with(kit::times_out<L>)
        .build();
}

void IronSourceload::on_create() {
    auto& f = fields(*this);
    f.Ironob = self();
    // Both settings are made before initialize, so they are in place when the SDK starts.
    sdk(*this).set_client_side_callbacks(true);
    sdk(*this).set_consent(true);
    sdk(*this).initialize(f.appKey);
}

void IronSourceload::on_enable() {
    if (subscribed_) return;
    subscribed_ = true;
    using L = IronSourceload;
    using platform::bind;
    auto& rv = sdk(*this).rewarded_video;
    rv.opened.subscribe(bind<&L::ignored>(*this));
    rv.closed.subscribe(bind<&L::ignored>(*this));
    rv.availability_changed.subscribe(bind<&L::rewarded_availability_changed>(*this));
    rv.started.subscribe(bind<&L::ignored>(*this));
    rv.ended.subscribe(bind<&L::ignored>(*this));
    rv.rewarded.subscribe(bind<&L::rewarded>(*this));
    rv.show_failed.subscribe(bind<&L::ignored_text>(*this));
    rv.clicked.subscribe(bind<&L::ignored_text>(*this));
    auto& in = sdk(*this).interstitial;
    // Ready and load_failed answer a load request, so they go through kit::answer, which ties them
    // to kInterstitial. The other interstitial events are bound directly; show_failed reaches the
    // same handler as load_failed without belonging to a load.
    in.ready.subscribe(kit::answer(*this, kInterstitial, "interstitial_ready", [](L& l) { l.interstitial_ready(); }));
    in.load_failed.subscribe(kit::answer<std::string_view>(*this, kInterstitial, "interstitial_load_failed",
                                                           [](L& l, std::string_view e) { l.interstitial_failed(e); }));
    in.show_succeeded.subscribe(bind<&L::ignored>(*this));
    in.show_failed.subscribe(bind<&L::interstitial_failed>(*this));
    in.clicked.subscribe(bind<&L::ignored>(*this));
    in.opened.subscribe(bind<&L::interstitial_opened>(*this));
    in.closed.subscribe(bind<&L::interstitial_closed>(*this));
    auto& ow = sdk(*this).offerwall;
    ow.closed.subscribe(bind<&L::offerwall_closed>(*this));
    ow.opened.subscribe(bind<&L::ignored>(*this));
    ow.show_failed.subscribe(bind<&L::offerwall_show_failed>(*this));
    ow.credited.subscribe(bind<&L::offerwall_credited>(*this));
    ow.credits_failed.subscribe(bind<&L::ignored_text>(*this));
    ow.availability_changed.subscribe(bind<&L::offerwall_availability_changed>(*this));
}

// --- rewarded videos ------------------------------------------------------------

void IronSourceload::ShowRewardedVideoButtonClicked() {
    // Availability is asked again at the moment of showing, because the slot may still be on from
    // an earlier event. The showing is reported only when an ad will really be requested.
    if (sdk(*this).is_rewarded_video_available()) {
        kit::rewarded_shown(*this, kNetwork);
        sdk(*this).show_rewarded_video();
    } else
        slots::show(*this, O, X, false); // slot A only, whichever slot asked
}

// The SDK reports one availability for both slots, so they switch on and off together.
void IronSourceload::rewarded_availability_changed(bool available) {
    slots::show(*this, O, X, available);
    slots::show(*this, O2, X2, available);
}

void IronSourceload::rewarded(std::string_view /*placement*/) {
    // The slot is not taken from the event: IronSourceReAB in the shared record, read when the
    // reward arrives, chooses between Reward and Reward2.
    kit::place_reward_for_slot(*this, kNetwork, fields(*this).IronSourceReAB, Reward, Reward2);
}

// --- interstitials ---------------------------------------------------------------

void IronSourceload::LoadInterstitialButtonClicked() {
    sdk(*this).load_interstitial();
    // The time-out emits the SDK's own load_failed event instead of calling the handler, so it
    // takes the same subscribed path as a real failure. The lambda holds the engine, not this
    // loader.
    kit::requested(*this, kInterstitial, [&e = engine()] {
        e.sdks().ironsource().interstitial.load_failed.emit("ironsource interstitial_load_failed after its time-out",
                                                            "Load timed out");
    });
}

void IronSourceload::ShowInterstitialButtonClicked() { sdk(*this).show_interstitial(); }

void IronSourceload::interstitial_ready() { forms::loaded(*this, kCode); }

// Load and show failures alike; the next start-up candidate is Zanth Ads.
void IronSourceload::interstitial_failed(std::string_view /*error*/) {
    // A time-out arrives here too. The form receives the Zanth Ads message as a step to run, not
    // as one already sent.
    forms::failed(*this, [this] { send(process().get<shared::zanthadsload>().zanthOB, msg::zanthadswait); });
}

void IronSourceload::interstitial_opened() {
    // An empty handle means no cover was returned, and aaa then keeps its earlier value.
    if (const platform::ObjectHandle cover = forms::opened(*this); !cover.empty()) aaa = cover;
}

void IronSourceload::interstitial_closed() {
    if (const platform::ObjectHandle cover = forms::closed(*this); !cover.empty()) aaa = cover;
}

// --- the offerwall ------------------------------------------------------------------

void IronSourceload::ShowOfferwallButtonClicked() {
    kit::payout_shown(*this, kNetwork);
    sdk(*this).show_offerwall();
}

// Only stored, without touching the slot; offerwall_closed reads it later.
void IronSourceload::offerwall_availability_changed(bool available) { fields(*this).IronSourceOfferwallOX = available; }

void IronSourceload::offerwall_closed() {
    // With Tapjoy's wall available, Offerwall_12show becomes 1 and Tapjoy is asked to load.
    // Otherwise it becomes 2, and the slot is switched off only if IronSource has no wall either.
    auto& tapjoy = process().get<shared::TapjoyRewardedload>();
    if (tapjoy.TapjoyOfferwallOX) {
        tapjoy.Offerwall_12show = 1;
        send(tapjoy.Taob, msg::LoadTapjoyOfferwall);
        return;
    }
    tapjoy.Offerwall_12show = 2;
    if (!fields(*this).IronSourceOfferwallOX) slots::show(*this, O3, X3, false);
}

void IronSourceload::offerwall_show_failed(std::string_view /*error*/) {
    // Cleared before the closing steps, which read it. If Tapjoy's flag is false as well, the
    // failed show therefore ends with the offerwall slot switched off.
    fields(*this).IronSourceOfferwallOX = false;
    offerwall_closed();
}

void IronSourceload::offerwall_credited(const platform::sdk::IronSource::Credits& credits) {
    const std::optional<std::int32_t> amount = credits_of(credits);
    if (!amount) {
        // Paying a guessed amount would be worse than paying nothing.
        engine().log("IronSourceload: offerwall credit without a usable \"credits\" value; nothing paid");
        return;
    }
    // Reward3int holds the amount only for the length of the payout. Credits of "50" set it to 50,
    // pay_out receives that, and it is 0 again afterwards, while fsm keeps the handle pay_out
    // returned.
    Reward3int = *amount;
    fsm = kit::pay_out(*this, kNetwork, names::Reward14, Reward3int);
    Reward3int = 0;
}

// --- triggers and MyAppStart ------------------------------------------------------------

platform::ClassInfo IronSourceshow::describe() {
    return platform::ClassBuilder<IronSourceshow>("IronSourceshow").build();
}

platform::ClassInfo IronSourceshow2::describe() {
    return platform::ClassBuilder<IronSourceshow2>("IronSourceshow2").build();
}

platform::ClassInfo MyAppStart::describe() { return platform::ClassBuilder<MyAppStart>("MyAppStart").build(); }

void MyAppStart::on_start() {
    platform::sdk::IronSource& s = sdk(*this);
    // Set before initialize, as in the loader's on_create, but the key comes from HeldIdentifiers
    // and not from the loader's record.
    s.set_client_side_callbacks(true);
    (void)s.advertiser_id();
    s.validate_integration();
    s.initialize(process().get<HeldIdentifiers>().MyAppStart_appKey);
}

// Forwards both directions: true on pausing, false on resuming.
void MyAppStart::on_pause(bool paused) { sdk(*this).on_pause(paused); }

void register_ironsource(platform::ClassRegistry& registry) {
    registry.add<IronSourceload>();
    registry.add<IronSourceshow>();
    registry.add<IronSourceshow2>();
    registry.add<MyAppStart>();
}

} // namespace adrelay
