#include "adrelay/adapters/adcolony/adcolony.h"

#include "adrelay/core/forms.h"
#include "adrelay/core/handover.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/core/slots.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

namespace adrelay {
namespace {

constexpr AdSource kCode = AdSource::AdColony;
constexpr std::string_view kNetwork = "adcolony";
constexpr kit::Load kRewarded{"adcolony", policies::AdKind::Rewarded};

using platform::sdk::AdColonyAd;

platform::sdk::AdColony& sdk(const platform::Behaviour& b) { return b.engine().sdks().adcolony(); }
shared::AdColonyload& fields(const platform::Behaviour& b) { return b.process().get<shared::AdColonyload>(); }
const shared::Constants& ids(const platform::Behaviour& b) { return b.process().get<shared::Constants>(); }

// Both slot triggers: the slot is recorded even when there is no ad to show,
// and no other network is tried.
void show_rewarded(const platform::Behaviour& b, std::int32_t slot) {
    auto& f = fields(b);
    f.AdcolonyReAB = slot;
    if (!f.RewardedAd.empty()) kit::rewarded_shown(b, kNetwork);
    sdk(b).show(f.RewardedAd);
}

} // namespace

platform::ClassInfo AdColonyload::describe() {
    using L = AdColonyload;
    return platform::ClassBuilder<L>("AdColonyload")
        .method<&L::AdclolnyLoadRewarded>(msg::AdclolnyLoadRewarded)
        .with(kit::slot_a<L>)
        .with(kit::slot_b<L>)
        .with(kit::times_out<L>)
        .build();
}

bool AdColonyload::interstitial_zone(const AdColonyAd& ad) const { return ad.zone_id == ids(*this).InterstitialZoneID; }

bool AdColonyload::rewarded_zone(std::string_view zone) const { return zone == ids(*this).CurrencyZoneID; }

bool AdColonyload::startup_candidate() const {
    return fields(*this).Adclolnyfail && forms::interstitial(*this).fillfirst() == 0;
}

void AdColonyload::on_create() {
    auto& f = fields(*this);
    f.AdcolonyOB = self();
    f.InterstitialAd = {};
    f.RewardedAd = {};
    f.AdcolonyReAB = 0;
    // Subscribed before the SDK is configured, not at start: its answer to
    // the configuration comes as soon as this creation step has returned,
    // which for a loader made outside a frame is before its start. Kept for
    // the loader's whole life; a callback after it is gone is dropped by the
    // weak binding.
    using L = AdColonyload;
    using platform::bind;
    platform::sdk::AdColony& s = sdk(*this);
    s.configured.subscribe(bind<&L::configured>(*this));
    s.filled.subscribe(bind<&L::filled>(*this));
    s.request_failed.subscribe(bind<&L::request_failed>(*this));
    s.opened.subscribe(bind<&L::opened>(*this));
    s.closed.subscribe(bind<&L::closed>(*this));
    s.expiring.subscribe(bind<&L::expiring>(*this));
    s.rewarded.subscribe(bind<&L::rewarded>(*this));
    const shared::Constants& c = ids(*this);
    s.configure(c.AppID,
                {.gdpr_required = true, .gdpr_consent = "1", .orientation = platform::sdk::AdColony::Orientation::All},
                {c.InterstitialZoneID, c.CurrencyZoneID});
}

void AdColonyload::on_start() { invoke(msg::AdclolnyLoadRewarded, 65.0f); }

void AdColonyload::AdclolnyLoadRewarded() {
    fields(*this).RewardedAd = {};
    sdk(*this).request(ids(*this).CurrencyZoneID,
                       platform::sdk::AdColony::AdOptions{.pre_popup = false, .post_popup = false});
    kit::requested(*this, kRewarded, [&e = engine()] {
        e.sdks().adcolony().request_failed.emit("adcolony request_failed after its time-out",
                                                e.process().get<shared::Constants>().CurrencyZoneID);
    });
}

bool AdColonyload::in_time(std::string_view zone, std::string_view callback) const {
    if (zone == ids(*this).InterstitialZoneID) return kit::answered(*this, handover::kAdColonyInterstitial, callback);
    if (rewarded_zone(zone)) return kit::answered(*this, kRewarded, callback);
    return true;
}

void AdColonyload::configured(const std::vector<std::string>& /*zones*/) {
    auto& f = fields(*this);
    f.InterstitialAd = {};
    f.RewardedAd = {};
}

void AdColonyload::filled(const AdColonyAd& ad) {
    if (!in_time(ad.zone_id, "filled")) return;
    auto& f = fields(*this);
    // In start-up mode only the chain's own request counts; an interstitial
    // that is neither the chain's nor a run's is let go unstored.
    if (interstitial_zone(ad) && (startup_candidate() || forms::interstitial(*this).fillfirst() == 1)) {
        f.InterstitialAd = ad; // stored before "fill3" shows it
        forms::loaded(*this, kCode);
    }
    if (rewarded_zone(ad.zone_id)) {
        f.RewardedAd = ad;
        slots::show(*this, O, X, true);
        slots::show(*this, O2, X2, true);
    }
}

// A failure of either zone: the SDK's answer does not say which request it
// was, so a rewarded failure moves the chain and the waterfall on too.
void AdColonyload::request_failed(std::string_view zone) {
    if (!in_time(zone, "request_failed")) return;
    slots::show(*this, O, X, false);
    slots::show(*this, O2, X2, false);
    forms::failed(*this, [this] {
        auto& f = fields(*this);
        if (!f.Adclolnyfail) return;
        f.Adclolnyfail = false;
        send(process().get<shared::AppBrainload>().AppBrainOB, msg::AppBrainLoad2);
    });
}

void AdColonyload::opened(const AdColonyAd& ad) {
    if (interstitial_zone(ad) && startup_candidate()) {
        aaa = forms::opened(*this);
        AdclolnyLoadRewarded();
    }
    // The next rewarded ad is fetched while this one plays.
    if (rewarded_zone(ad.zone_id)) AdclolnyLoadRewarded();
}

void AdColonyload::closed(const AdColonyAd& ad) {
    if (!interstitial_zone(ad)) return; // a rewarded ad's end takes no step
    kit::interstitial_ended(*this);
    const bool startup = forms::interstitial(*this).fillfirst() == 0;
    // An interstitial of this zone shown in start-up mode that was not the
    // chain's leaves start-up mode as it is.
    if (startup && !fields(*this).Adclolnyfail) return;
    if (startup) fields(*this).Adclolnyfail = false;
    if (const platform::ObjectHandle cover = forms::closed(*this); !cover.empty()) aaa = cover;
    if (startup) AdclolnyLoadRewarded();
}

void AdColonyload::expiring(const AdColonyAd& /*ad*/) {}

// One reward object per grant, whatever its name and amount.
void AdColonyload::rewarded(std::string_view zone, bool success, std::string_view /*name*/, int /*amount*/) {
    if (success && rewarded_zone(zone))
        kit::place_reward_for_slot(*this, kNetwork, fields(*this).AdcolonyReAB, Reward, Reward2);
}

platform::ClassInfo AdColonyshow::describe() { return platform::ClassBuilder<AdColonyshow>("AdColonyshow").build(); }

void AdColonyshow::on_start() {
    if (!fields(*this).InMobiRewardFail) {
        send(process().get<shared::FBload>().FBob, msg::FBShowRewardedVideo);
        return;
    }
    show_rewarded(*this, slots::A);
}

platform::ClassInfo AdColonyshow2::describe() { return platform::ClassBuilder<AdColonyshow2>("AdColonyshow2").build(); }

void AdColonyshow2::on_start() { show_rewarded(*this, slots::B); }

void register_adcolony(platform::ClassRegistry& registry) {
    registry.add<AdColonyload>();
    registry.add<AdColonyshow>();
    registry.add<AdColonyshow2>();
}

} // namespace adrelay
