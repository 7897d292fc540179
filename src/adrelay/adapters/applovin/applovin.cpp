#include "adrelay/adapters/applovin/applovin.h"

#include "adrelay/core/config.h"
#include "adrelay/core/forms.h"
#include "adrelay/core/handover.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/core/slots.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

namespace adrelay {
namespace {

constexpr AdSource kCode = AdSource::AppLovin;
constexpr std::string_view kNetwork = "applovin";
constexpr kit::Load kRewarded{"applovin", policies::AdKind::Rewarded};

platform::sdk::AppLovin& sdk(const platform::Behaviour& b) { return b.engine().sdks().applovin(); }
shared::Applovinload& fields(const platform::Behaviour& b) { return b.process().get<shared::Applovinload>(); }

// The SDK's texts are matched as they are written, case and all.
bool contains(std::string_view ev, std::string_view part) { return ev.find(part) != std::string_view::npos; }

// Whole seconds since 1970-01-01 00:00 UTC, cut toward zero.
std::int64_t seconds_since(const platform::Behaviour& b, std::int64_t jan1st1970) {
    return (b.engine().utc_now_ticks() - jan1st1970) / platform::kTicksPerSecond;
}

// The shortest time on screen that earns the reward.
constexpr std::int64_t kPaidSeconds = 10;

} // namespace

platform::ClassInfo Applovinload::describe() {
    using L = Applovinload;
    return platform::ClassBuilder<L>("Applovinload")
        .method<&L::AppLovinReward>(msg::AppLovinReward)
        .method<&L::onAppLovinEventReceived>(msg::onAppLovinEventReceived)
        .with(kit::slot_a<L>)
        .with(kit::slot_b<L>)
        .field<&L::More_BannerFail>("More_BannerFail")
        .field<&L::More_BannerFail2>("More_BannerFail2")
        .with(kit::times_out<L>)
        .build();
}

void Applovinload::on_create() {
    fields(*this).applovinOB = self();
    sdk(*this).set_sdk_key(process().get<HeldIdentifiers>().Applovinload_sdkKey);
    sdk(*this).initialize();
}

void Applovinload::on_start() {
    platform::sdk::AppLovin& s = sdk(*this);
    s.set_user_consent("true");
    s.set_age_restricted_user("false");
    s.register_event_receiver(engine().name(self()));
    invoke(msg::AppLovinReward, 35.0f);
}

void Applovinload::AppLovinReward() { request_rewarded(); }

void Applovinload::request_rewarded() {
    sdk(*this).request_rewarded();
    kit::requested(*this, kRewarded, [this] {
        engine().send(fields(*this).applovinOB, msg::onAppLovinEventReceived, "LOADREWARDEDFAILED");
    });
}

// Three groups, each tested whatever the one before did; within a group the
// first match acts.
void Applovinload::onAppLovinEventReceived(std::string_view ev) {
    // The reward's details are not a rewarded-video event, whatever words
    // their amount and currency hold.
    if (!contains(ev, "REWARDAPPROVEDINFO") && in_time(ev, kRewarded, "LOADEDREWARDED", "LOADREWARDEDFAILED"))
        rewarded_event(ev);
    if (in_time(ev, handover::kAppLovinBanner, "LOADEDBANNER", "LOADBANNERFAILED")) banner_event(ev);
    if (in_time(ev, handover::kAppLovinInterstitial, "LOADEDINTER", "LOADINTERFAILED")) interstitial_event(ev);
}

bool Applovinload::in_time(std::string_view ev, const kit::Load& load, std::string_view loaded,
                           std::string_view failed) {
    if (contains(ev, loaded)) return kit::answered(*this, load, loaded);
    if (contains(ev, failed)) return kit::answered(*this, load, failed);
    return true;
}

void Applovinload::rewarded_event(std::string_view ev) {
    if (contains(ev, "LOADEDREWARDED")) {
        slots::show(*this, O, X, true);
        slots::show(*this, O2, X2, true);
    } else if (contains(ev, "LOADREWARDEDFAILED")) {
        slots::show(*this, O, X, false);
        slots::show(*this, O2, X2, false);
    } else if (contains(ev, "HIDDENREWARDED")) {
        pay_by_time();
    } else if (contains(ev, "DISPLAYEDREWARDED")) {
        // The next one is asked for while this one is on screen.
        request_rewarded();
    }
}

// The SDK's own reward confirmation is not trusted: a video pays when it was
// hidden long enough after its show trigger asked for it.
void Applovinload::pay_by_time() {
    const shared::Applovinload& f = fields(*this);
    currentTimeMillis3 = seconds_since(*this, Jan1st1970Ms);
    currentTimeMillis4 = currentTimeMillis3 - f.currentTimeMillis2;
    if (currentTimeMillis4 >= kPaidSeconds)
        kit::place_reward_for_slot(*this, kNetwork, f.ApplovinReAB, Reward, Reward2);
}

// The one AppLovin banner may serve both controllers. The secondary one moves
// on to IronSource unless the primary one is on AppLovin too; the primary one
// moves on to the house banner, and takes the secondary one there with it.
void Applovinload::banner_event(std::string_view ev) {
    if (!contains(ev, "LOADBANNERFAILED") && !contains(ev, "DISPLAYFAILED")) return;
    shared::AdMobBanner& primary = process().get<shared::AdMobBanner>();
    shared::AdMobBanner2& secondary = process().get<shared::AdMobBanner2>();
    if (secondary.applovin_Banner2) {
        if (primary.applovin_Banner) {
            secondary.applovin_Banner2 = false;
            secondary.More_Banner2 = true;
            engine().set_active(More_BannerFail2, true);
        } else {
            secondary.applovin_Banner2 = false;
            secondary.IronSourceBanner2 = true;
            handover::load_ironsource_banner(*this, platform::sdk::IronSource::BannerPosition::Bottom);
        }
    }
    sdk(*this).hide_banner();
    if (primary.applovin_Banner) {
        primary.applovin_Banner = false;
        primary.More_Banner = true;
        engine().set_active(More_BannerFail, true);
        secondary.applovin_Banner2 = false;
        secondary.More_Banner2 = true;
        engine().set_active(More_BannerFail2, true);
    }
}

void Applovinload::interstitial_event(std::string_view ev) {
    if (contains(ev, "DISPLAYEDINTER")) {
        if (forms::interstitial(*this).fillfirst() == 0) aaa = forms::opened(*this);
    } else if (contains(ev, "HIDDENINTER")) {
        forms::closed(*this, [this] { aaa = forms::post_interstitial_hook(*this); });
    } else if (contains(ev, "LOADEDINTER")) {
        forms::loaded(*this, kCode);
    } else if (ev == "LOADINTERFAILED") {
        // Vungle is the next start-up candidate.
        forms::failed(*this, [this] {
            shared::Vungleload& vungle = process().get<shared::Vungleload>();
            vungle.vunglefail = true;
            handover::load_vungle_interstitial(*this);
        });
    }
}

template <class Self, std::int32_t Slot> void AppLovinShowTrigger<Self, Slot>::on_start() {
    shared::Applovinload& f = fields(*this);
    f.currentTimeMillis2 = seconds_since(*this, Jan1st1970Ms);
    f.ApplovinReAB = Slot;
    kit::rewarded_shown(*this, kNetwork);
    sdk(*this).show_rewarded();
}

template class AppLovinShowTrigger<Applovinshow, slots::A>;
template class AppLovinShowTrigger<Applovinshow2, slots::B>;

platform::ClassInfo Applovinshow::describe() { return platform::ClassBuilder<Applovinshow>("Applovinshow").build(); }

platform::ClassInfo Applovinshow2::describe() { return platform::ClassBuilder<Applovinshow2>("Applovinshow2").build(); }

void register_applovin(platform::ClassRegistry& registry) {
    registry.add<Applovinload>();
    registry.add<Applovinshow>();
    registry.add<Applovinshow2>();
}

} // namespace adrelay
