#include "adrelay/banners/admob_banner.h"

#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

#include <algorithm>

namespace adrelay {
namespace {

using platform::sdk::AppLovin;
using platform::sdk::Facebook;
using platform::sdk::IronSource;

constexpr std::string_view kClass = "AdMobBanner";

shared::AdMobBanner& fields(platform::Process& p) { return p.get<shared::AdMobBanner>(); }
bool banner3_top(platform::Process& p) { return p.get<shared::Banner3>().Banner3TOP; }

platform::sdk::AdMob& admob(const platform::Behaviour& b) { return b.engine().sdks().admob(); }
Facebook& facebook(const platform::Behaviour& b) { return b.engine().sdks().facebook(); }
IronSource& ironsource(const platform::Behaviour& b) { return b.engine().sdks().ironsource(); }

// Every network's banner goes to the top or the bottom.
template <class Position> Position placed(bool top) { return top ? Position::Top : Position::Bottom; }

} // namespace

platform::ClassInfo AdMobBanner::describe() {
    using B = AdMobBanner;
    using platform::sdk::AdMob;
    return platform::ClassBuilder<B>("AdMobBanner")
        .method<&B::FB1>(msg::FB1)
        .method<&B::FB3>(msg::FB3)
        .method<&B::lovin>(msg::lovin)
        .method<&B::irads>(msg::irads)
        .field<&B::size, AdMob::banner_size_names>("size")
        .field<&B::anchor, AdMob::anchor_names>("anchor")
        .field<&B::MoreBannerESC>("MoreBannerESC")
        .build();
}

void AdMobBanner::on_create() { fields(process()).AdMobBannerOb1 = self(); }

void AdMobBanner::on_start() {
    shared::AdMobBanner& f = fields(process());
    const bool mode3 = FBbanner13;
    // Mode 1's banners always go to the bottom.
    const bool top = mode3 && banner3_top(process());
    if (!MoreBannerESC.empty()) engine().set_active(MoreBannerESC, true);
    if (f.applovin_Banner) {
        if (mode3)
            engine().sdks().applovin().show_banner(placed<AppLovin::BannerPosition>(top));
        else
            invoke(msg::lovin, 10.0f);
    }
    if (f.IronSourceBanner && !mode3) invoke(msg::irads, 1.0f);
    // Nothing listens for this banner's failure unless an earlier
    // IronShowBanner subscribed.
    if (f.IronSourceBanner3 && mode3) ironsource(*this).load_banner(placed<IronSource::BannerPosition>(top));
    if (f.ADMOBBanner && !mode3) ShowBanner();
    if (f.ADMOBBanner3 && mode3) ShowBanner();
    if (f.FB_Banner && !banner3_top(process()) && !mode3) show_facebook(false, false);
    if (f.FB_Banner3 && mode3) show_facebook(true, top);
}

void AdMobBanner::on_destroy() {
    shared::AdMobBanner& f = fields(process());
    const bool mode3 = FBbanner13;
    if (!MoreBannerESC.empty()) engine().set_active(MoreBannerESC, false);
    if (f.applovin_Banner) engine().sdks().applovin().hide_banner();
    if ((f.IronSourceBanner && !mode3) || (f.IronSourceBanner3 && mode3)) ironsource(*this).destroy_banner();
    if ((f.ADMOBBanner && !mode3) || (f.ADMOBBanner3 && mode3)) HideBanner();
    if (f.FB_Banner && !mode3) dispose_if_alive(adView);
    if (f.FB_Banner3 && mode3) dispose_if_alive(adView3);
}

void AdMobBanner::FB1() { select_mode(false); }

void AdMobBanner::FB3() { select_mode(true); }

void AdMobBanner::select_mode(bool mode3) {
    FBbanner13 = mode3;
    *subscribed_mode_ = mode3;
}

std::string AdMobBanner::sceneBannerId() const {
    return std::string(engine().scene_name()) + "_" + std::string(engine().name(self()));
}

// --- Facebook -----------------------------------------------------------------------

void AdMobBanner::dispose_if_alive(platform::sdk::FacebookBannerView view) {
    if (!view.empty() && facebook(*this).is_banner_alive(view)) facebook(*this).dispose_banner(view);
}

void AdMobBanner::show_facebook(bool mode3, bool top) {
    Facebook& fb = facebook(*this);
    platform::sdk::FacebookBannerView& view = mode3 ? adView3 : adView;
    dispose_if_alive(view);
    const shared::FBload& ids = process().get<shared::FBload>();
    view = fb.create_banner_view(mode3 ? ids.FBBanner3 : ids.FBBanner, Facebook::BannerSize::Height50);
    using platform::Callback;
    fb.set_banner_listener(
        view, {
                  .loaded = Callback<>::bind(*this,
                                             [mode3, top](AdMobBanner& self) {
                                                 facebook(self).show_banner(self.view_of(mode3),
                                                                            placed<Facebook::BannerPosition>(top));
                                             }),
                  .failed = Callback<std::string_view>::bind(
                      *this, [mode3](AdMobBanner& self, std::string_view /*error*/) { self.facebook_failed(mode3); }),
                  .impression_logged = platform::bind<&AdMobBanner::ignored>(*this),
                  .clicked = platform::bind<&AdMobBanner::ignored>(*this),
              });
    fb.register_banner_view(view, self());
    fb.load_banner(view);
}

void AdMobBanner::facebook_failed(bool mode3) {
    dispose_if_alive(view_of(mode3));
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
    shared::AdMobBanner& f = fields(process());
    platform::sdk::AdMob& sdk = admob(*this);
    const std::string id = sceneBannerId();
    shared::AdMobBanner::Registry& registry = f.registerdBanners();
    auto it = registry.find(id);
    if (it == registry.end())
        it = registry.emplace(id, shared::AdMobBanner::Registered{sdk.create_banner(anchor, size)}).first;
    f.banner = it->second.view;
    if (it->second.destroyed) {
        engine().log("AdMobBanner: " + id + ": its AdMob banner was destroyed after a failed load; nothing shown");
        return;
    }
    failed_handlers_.emplace_back(f.banner, sdk.add_banner_failed_handler(f.banner, failed_to_load_handler()));
    // One still loading shows itself when it has loaded.
    if (sdk.is_banner_loaded(f.banner) && !sdk.is_banner_on_screen(f.banner)) sdk.show_banner(f.banner);
}

void AdMobBanner::HideBanner() {
    shared::AdMobBanner::Registry& registry = fields(process()).registerdBanners();
    const auto it = registry.find(sceneBannerId());
    if (it == registry.end() || it->second.destroyed) return;
    platform::sdk::AdMob& sdk = admob(*this);
    const AdMobView banner = it->second.view;
    if (!sdk.is_banner_loaded(banner))
        sdk.clear_show_on_load(banner);
    else if (sdk.is_banner_on_screen(banner))
        sdk.hide_banner(banner);
}

// Handlers stay on a banner after their controller is gone, and the banner
// may fail later still: the handler belongs to the process and asks first
// whether its controller lives.
platform::Callback<AdMobBanner::AdMobView> AdMobBanner::failed_to_load_handler() {
    return platform::Callback<AdMobView>::process_wide(
        engine(), kClass,
        [engine = &engine(), controller = platform::bind<&AdMobBanner::OnFailedLoadingAction>(*this),
         id = sceneBannerId()](AdMobView failed) {
            if (engine->resolve(controller.owner()) != nullptr) {
                controller("admob banner_failed", failed);
                return;
            }
            engine->log("AdMobBanner: " + id + ": AdMob banner " + std::to_string(failed.id) +
                        " failed after its controller was destroyed; ignored");
        });
}

void AdMobBanner::OnFailedLoadingAction(AdMobView failed) {
    platform::sdk::AdMob& sdk = admob(*this);
    if (const auto mine = std::find_if(failed_handlers_.begin(), failed_handlers_.end(),
                                       [failed](const auto& h) { return h.first == failed; });
        mine != failed_handlers_.end()) {
        mine->second.release();
        failed_handlers_.erase(mine);
    }
    HideBanner();
    sdk.destroy_banner(sdk.banner_id(failed));
    shared::AdMobBanner& f = fields(process());
    for (auto& [id, registered] : f.registerdBanners())
        if (registered.view == failed) registered.destroyed = true;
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

void AdMobBanner::irads() { ironsource(*this).load_banner(IronSource::BannerPosition::Bottom); }

void AdMobBanner::IronShowBanner() {
    using platform::Callback;
    IronSource::BannerEvents& events = ironsource(*this).banner;
    // Never removed, one more pair each time: a failure runs the step once
    // per subscription, with the mode of the controller that made it.
    events.loaded.subscribe(Callback<>::process_wide(engine(), kClass, [] { BannerAdLoadedEvent(); }));
    events.load_failed.subscribe(Callback<std::string_view>::process_wide(
        engine(), kClass,
        [engine = &engine(), mode = std::shared_ptr<const bool>(subscribed_mode_)](std::string_view error) {
            BannerAdLoadFailedEvent(*engine, *mode, error);
        }));
    ironsource(*this).load_banner(IronSource::BannerPosition::Bottom);
}

void AdMobBanner::IronShowBanner2() { ironsource(*this).load_banner(IronSource::BannerPosition::Top); }

void AdMobBanner::BannerAdLoadFailedEvent(platform::Engine& engine, bool mode3, std::string_view /*error*/) {
    shared::AdMobBanner& f = fields(engine.process());
    f.IronSourceBanner = false;
    f.IronSourceBanner3 = false;
    if (f.applovin_Banner) return;
    f.applovin_Banner = true;
    engine.sdks().applovin().show_banner(placed<AppLovin::BannerPosition>(mode3 && banner3_top(engine.process())));
}

void AdMobBanner::lovin() { engine().sdks().applovin().show_banner(AppLovin::BannerPosition::Bottom); }

// --- Banner3 ------------------------------------------------------------------------------

platform::ClassInfo Banner3::describe() { return platform::ClassBuilder<Banner3>("Banner3").build(); }

void Banner3::on_start() { process().get<shared::Banner3>().Banner3TOP = true; }

void Banner3::on_destroy() { process().get<shared::Banner3>().Banner3TOP = false; }

} // namespace adrelay
