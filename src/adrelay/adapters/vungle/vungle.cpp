#include "adrelay/adapters/vungle/vungle.h"

#include "adrelay/core/forms.h"
#include "adrelay/core/handover.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/core/slots.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

namespace adrelay {
namespace {

constexpr AdSource kCode = AdSource::Vungle;
constexpr std::string_view kNetwork = "vungle";
constexpr kit::Load kRewarded{"vungle", policies::AdKind::Rewarded};

platform::sdk::Vungle& sdk(const platform::Behaviour& b) { return b.engine().sdks().vungle(); }
shared::Vungleload& fields(const platform::Behaviour& b) { return b.process().get<shared::Vungleload>(); }

} // namespace

platform::ClassInfo Vungleload::describe() {
    using L = Vungleload;
    return platform::ClassBuilder<L>("Vungleload")
        .method<&L::vungleRewardload>(msg::vungleRewardload)
        .with(kit::slot_a<L>)
        .with(kit::slot_b<L>)
        .with(kit::times_out<L>)
        .build();
}

void Vungleload::on_create() {
    auto& f = fields(*this);
    // A behaviour is made before it belongs to a process, so the values it
    // takes when it is made are taken here, before anything can read them.
    androidAppID = f.VungleID1;
    placements = {{f.VungleID2, true}, {f.VungleID3, true}};

    f.vungleOB = self();
    f.placementIdList.clear();
    for (const auto& [id, wanted] : placements)
        f.placementIdList.push_back(id);
    // Subscribed before the SDK starts, never released: its initialised
    // report, which schedules the only rewarded request, may arrive before
    // this loader's start.
    using L = Vungleload;
    using platform::bind;
    auto& events = sdk(*this).events;
    events.initialized.subscribe(bind<&L::initialized>(*this));
    events.ad_started.subscribe(bind<&L::ad_started>(*this));
    events.ad_finished.subscribe(bind<&L::ad_finished>(*this));
    events.playable_changed.subscribe(bind<&L::playable_changed>(*this));
    sdk(*this).initialize(androidAppID);
}

bool Vungleload::is_rewarded(std::string_view placement) const {
    return placement == fields(*this).rewarded_placement();
}

bool Vungleload::is_interstitial(std::string_view placement) const {
    return placement == fields(*this).interstitial_placement();
}

void Vungleload::initialized() {
    sdk(*this).update_consent(platform::sdk::Vungle::Consent::Accepted, "1.0");
    invoke(msg::vungleRewardload, 5.0f);
}

void Vungleload::vungleRewardload() {
    sdk(*this).load_ad(fields(*this).rewarded_placement());
    kit::requested(*this, kRewarded, [&e = engine()] {
        e.sdks().vungle().events.playable_changed.emit(
            "vungle playable after its time-out", e.process().get<shared::Vungleload>().rewarded_placement(), false);
    });
}

void Vungleload::ad_started(std::string_view placement) {
    if (!fields(*this).vunglefail || !is_interstitial(placement)) return;
    if (const platform::ObjectHandle cover = forms::opened(*this); !cover.empty()) aaa = cover;
}

void Vungleload::ad_finished(std::string_view placement, const platform::sdk::Vungle::FinishDetails& details) {
    auto& f = fields(*this);
    auto& st = forms::interstitial(*this);
    const auto hook = [this] {
        if (const platform::ObjectHandle cover = forms::post_interstitial_hook(*this); !cover.empty()) aaa = cover;
    };
    if (is_interstitial(placement)) {
        kit::interstitial_ended(*this);
        if (st.fillfirst() == 1) f.vunglefail2 = false;
        if (st.fillfirst() == 2 && st.fillmore() == 0) hook();
        if (st.fillfirst() == 0) {
            f.vunglefail2 = false;
            f.vunglefail = false;
            st.set_fillfirst(1);
            hook();
        }
    } else if (details.completed_view && is_rewarded(placement)) {
        kit::place_reward_for_slot(*this, kNetwork, f.vungleReAB, Reward, Reward2, names::clone);
    }
    // Watched to the end or not, the next rewarded ad is asked for.
    if (is_rewarded(placement)) vungleRewardload();
}

void Vungleload::playable_changed(std::string_view placement, bool playable) {
    // A placement's playable report is the answer to its load.
    if (is_rewarded(placement) && !kit::answered(*this, kRewarded, "playable")) return;
    if (is_interstitial(placement) && !kit::answered(*this, handover::kVungleInterstitial, "playable")) return;
    auto& f = fields(*this);
    auto& st = forms::interstitial(*this);
    if (is_rewarded(placement)) {
        slots::show(*this, O, X, playable);
        slots::show(*this, O2, X2, playable);
    }
    if (!is_interstitial(placement)) return;
    if (playable) {
        if (st.fillfirst() == 0 && f.vunglefail) {
            // Marked before "fill3" plays it: the unplayable report that
            // comes with the play must not hand the start-up on.
            f.vunglefail2 = true;
            forms::loaded(*this, kCode);
        } else if (st.fillfirst() == 1) {
            forms::loaded(*this, kCode);
            f.vunglefail2 = true;
        }
        return;
    }
    // A reported ad stays the answer until it has finished. In start-up mode
    // only the candidate hands on, to Tapjoy.
    if (f.vunglefail2 || (st.fillfirst() == 0 && !f.vunglefail)) return;
    forms::failed(*this, [this, &f] {
        f.vunglefail = false;
        send(process().get<shared::TapjoyRewardedload>().Taob, msg::Tapjoyzz);
    });
}

void play_rewarded(const platform::Behaviour& trigger) {
    kit::rewarded_shown(trigger, kNetwork);
    sdk(trigger).play_ad(shared::Vungleload::play_options(), fields(trigger).rewarded_placement());
}

platform::ClassInfo Vungleshow::describe() { return platform::ClassBuilder<Vungleshow>("Vungleshow").build(); }

platform::ClassInfo Vungleshow2::describe() { return platform::ClassBuilder<Vungleshow2>("Vungleshow2").build(); }

void register_vungle(platform::ClassRegistry& registry) {
    registry.add<Vungleload>();
    registry.add<Vungleshow>();
    registry.add<Vungleshow2>();
}

} // namespace adrelay
