/*
 * Controls the banners of four networks, steered by on/off flags in shared process state. The
 * controller runs in mode 1 or mode 3, which must be selected before it starts because the start
 * reads the mode to pick flags and positions. When a banner fails, its flag is cleared and the
 * next network's is set, in the order Facebook, AdMob, IronSource, AppLovin. Since the flags
 * outlive the controller, they also decide what its destruction removes and what a later
 * controller starts with. A separate behaviour switches mode 3 banners to the top while it is
 * running.
 */
#include "adrelay/banners/admob_banner.h"

#include "adrelay/core/handover.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

namespace adrelay {
namespace {

using platform::sdk::AppLovin;
using platform::sdk::Facebook;
using platform::sdk::IronSource;

shared::AdMobBanner& fields(platform::Process& p) { return p.get<shared::AdMobBanner>(); }
bool banner3_top(platform::Process& p) { return p.get<shared::Banner3>().Banner3TOP; }

IronSource& ironsource(const platform::Behaviour& b) { return b.engine().sdks().ironsource(); }

// Every network's banner goes to the top or the bottom.
template <class Position> Position placed(bool top) { return top ? Position::Top : Position::Bottom; }

} // namespace

platform::ClassInfo AdMobBanner::describe() {
    using B = AdMobBanner;
    using platform::sdk::AdMob;
    return platform::ClassBuilder<B>(kClass)
        .method<&B::FB1>(msg::FB1)
        .method<&B::FB3>(msg::FB3)
        .method<&B::lovin>(msg::lovin)
        .method<&B::irads>(msg::irads)
        .field<&B::size, AdMob::banner_size_names>("size")
        .field<&B::anchor, AdMob::anchor_names>("anchor")
        .field<&B::MoreBannerESC>("MoreBannerESC")
        .with(kit::times_out<B>)
        .build();
}

void AdMobBanner::on_create() { fields(process()).AdMobBannerOb1 = self(); }

// The flags are tested independently, so several networks can start together.
void AdMobBanner::on_start() {
    shared::AdMobBanner& f = fields(process());
    const bool mode3 = FBbanner13;
    // Mode 1's banners always go to the bottom.
    const bool top = mode3 && banner3_top(process());
    banners::show_while_running(*this, MoreBannerESC, true);
    // AppLovin has one flag for both modes: mode 3 shows it at once, at the chosen edge, while
    // mode 1 waits ten seconds and uses the bottom.
    if (f.applovin_Banner) {
        if (mode3)
            handover::show_applovin_banner(*this, placed<AppLovin::BannerPosition>(top));
        else
            invoke(msg::lovin, 10.0f);
    }
    if (f.IronSourceBanner && !mode3) invoke(msg::irads, 1.0f);
    // Nothing listens for this banner's failure unless an earlier
    // IronShowBanner subscribed.
    if (f.IronSourceBanner3 && mode3) handover::load_ironsource_banner(*this, placed<IronSource::BannerPosition>(top));
    if (f.ADMOBBanner && !mode3) ShowBanner();
    if (f.ADMOBBanner3 && mode3) ShowBanner();
    // Unlike the AdMob line for mode 1, this one also needs Banner3TOP to be off: with FB_Banner
    // on and Banner3TOP on, mode 1 loads no Facebook view.
    if (f.FB_Banner && !banner3_top(process()) && !mode3) show_facebook(false, false);
    if (f.FB_Banner3 && mode3) show_facebook(true, top);
}

// The flags are read as they are now, not as they were at the start, so a fallback's banner is
// removed too. For example, mode 1 starts with only FB_Banner on and Facebook fails: FB_Banner is
// now false and ADMOBBanner true, so HideBanner runs.
void AdMobBanner::on_destroy() {
    shared::AdMobBanner& f = fields(process());
    const bool mode3 = FBbanner13;
    banners::show_while_running(*this, MoreBannerESC, false);
    if (f.applovin_Banner) engine().sdks().applovin().hide_banner();
    if ((f.IronSourceBanner && !mode3) || (f.IronSourceBanner3 && mode3)) ironsource(*this).destroy_banner();
    if ((f.ADMOBBanner && !mode3) || (f.ADMOBBanner3 && mode3)) HideBanner();
    if (f.FB_Banner && !mode3) banners::dispose_if_alive(*this, adView);
    if (f.FB_Banner3 && mode3) banners::dispose_if_alive(*this, adView3);
}

void AdMobBanner::FB1() { select_mode(false); }

void AdMobBanner::FB3() { select_mode(true); }

// The second write goes through the shared pointer instead of replacing it, so failure callbacks
// that already hold the pointer see the new mode.
void AdMobBanner::select_mode(bool mode3) {
    FBbanner13 = mode3;
    *subscribed_mode_ = mode3;
}

// --- Facebook -----------------------------------------------------------------------

void AdMobBanner::show_facebook(bool mode3, bool top) {
    const shared::FBload& ids = process().get<shared::FBload>();
    // The failure handler captures the mode of this load, so it disposes of the matching view even
    // if the mode is changed before the answer comes.
    banners::load_facebook_view(*this, mode3 ? &AdMobBanner::adView3 : &AdMobBanner::adView,
                                mode3 ? ids.FBBanner3 : ids.FBBanner, placed<Facebook::BannerPosition>(top),
                                [mode3](AdMobBanner& self) { self.facebook_failed(mode3); });
}

// Moving the flag to AdMob before showing it lets on_destroy find the replacement banner.
void AdMobBanner::facebook_failed(bool mode3) {
    banners::dispose_if_alive(*this, mode3 ? adView3 : adView);
    shared::AdMobBanner& f = fields(process());
    if (mode3) {
        f.FB_Banner3 = false;
        f.ADMOBBanner3 = true;
    } else {
        f.FB_Banner = false;
        f.ADMOBBanner = true;
    }
    ShowBanner();
}

// --- AdMob --------------------------------------------------------------------------

void AdMobBanner::ShowBanner() {
    admob_.show(*this, fields(process()), anchor, size, platform::bind<&AdMobBanner::OnFailedLoadingAction>(*this));
}

void AdMobBanner::HideBanner() { banners::AdMobBanners::hide(*this, fields(process())); }

// At most one branch runs. Mode 1 without Banner3 goes to the bottom through IronShowBanner; mode
// 3 goes to the bottom the same way, or to the top through IronShowBanner2 when Banner3TOP is on.
void AdMobBanner::OnFailedLoadingAction(AdMobView failed) {
    shared::AdMobBanner& f = fields(process());
    admob_.failed(*this, f, failed);
    const bool top = banner3_top(process());
    // Mode 1 under a Banner3 keeps its flags: it has no IronSource step.
    if (!top && !FBbanner13) {
        f.ADMOBBanner = false;
        f.IronSourceBanner = true;
        IronShowBanner();
    }
    if (FBbanner13) {
        f.ADMOBBanner3 = false;
        f.IronSourceBanner3 = true;
        if (!top)
            IronShowBanner();
        else
            IronShowBanner2();
    }
}

// --- IronSource and AppLovin ------------------------------------------------------------

void AdMobBanner::irads() { handover::load_ironsource_banner(*this, IronSource::BannerPosition::Bottom); }

// Both handlers are subscribed before the load is requested, so its report finds them in place.
void AdMobBanner::IronShowBanner() {
    using platform::Callback;
    IronSource::BannerEvents& events = ironsource(*this).banner;
    // Never removed, one more pair each time: a failure runs the step once
    // per subscription, with the mode of the controller that made it.
    events.loaded.subscribe(Callback<>::process_wide(engine(), kClass, [engine = &engine()] {
        if (kit::answered(*engine, handover::kIronSourceBanner, "banner_loaded")) BannerAdLoadedEvent();
    }));
    // The subscription can outlive this controller, so it captures the engine, a share of the mode
    // and a resolvable reference, not a bare pointer to the controller.
    events.load_failed.subscribe(Callback<std::string_view>::process_wide(
        engine(), kClass,
        [engine = &engine(), mode = std::shared_ptr<const bool>(subscribed_mode_), me = ref()](std::string_view error) {
            if (kit::answered(*engine, handover::kIronSourceBanner, "banner_load_failed"))
                BannerAdLoadFailedEvent(*engine, *mode, me, error);
        }));
    handover::load_ironsource_banner(*this, IronSource::BannerPosition::Bottom);
}

// Adds no subscription of its own, so a failure here reaches only handlers that an earlier
// IronShowBanner left behind.
void AdMobBanner::IronShowBanner2() { handover::load_ironsource_banner(*this, IronSource::BannerPosition::Top); }

// Clears both modes' flags, whichever mode asked. The applovin_Banner test makes repeats harmless:
// with two subscriptions, the first run turns it from false to true and shows the banner, and a
// second run returns there. The top is used only when the subscriber's mode is 3 and Banner3TOP is
// on. If the subscriber no longer resolves, the SDK is called directly, as no behaviour is left to
// ask on behalf of.
void AdMobBanner::BannerAdLoadFailedEvent(platform::Engine& engine, bool mode3, platform::BehaviourRef subscriber,
                                          std::string_view /*error*/) {
    shared::AdMobBanner& f = fields(engine.process());
    f.IronSourceBanner = false;
    f.IronSourceBanner3 = false;
    if (f.applovin_Banner) return;
    f.applovin_Banner = true;
    const auto position = placed<AppLovin::BannerPosition>(mode3 && banner3_top(engine.process()));
    if (const platform::Behaviour* asker = engine.resolve(subscriber))
        handover::show_applovin_banner(*asker, position);
    else
        engine.sdks().applovin().show_banner(position);
}

void AdMobBanner::lovin() { handover::show_applovin_banner(*this, AppLovin::BannerPosition::Bottom); }

// --- Banner3 ------------------------------------------------------------------------------

platform::ClassInfo Banner3::describe() { return platform::ClassBuilder<Banner3>("Banner3").build(); }

// Only the flag changes here: a banner already on screen is not moved, and the new value counts
// from the next time a controller reads it.
void Banner3::on_start() { process().get<shared::Banner3>().Banner3TOP = true; }

void Banner3::on_destroy() { process().get<shared::Banner3>().Banner3TOP = false; }

} // namespace adrelay
