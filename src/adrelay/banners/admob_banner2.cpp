/*
 * Runs a second banner for a scene from process-wide flags, one flag per network. On start it asks
 * each network whose flag is set; on destruction it takes down the banners of the networks whose
 * flags are set by then. A failed Facebook or AdMob load clears its own flag, sets the next
 * network's and asks that one at once, so later controllers start from where the flags stand. The
 * same process-wide struct is passed to admob_ as its banner registry.
 */
#include "adrelay/banners/admob_banner2.h"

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

shared::AdMobBanner2& fields(platform::Process& p) { return p.get<shared::AdMobBanner2>(); }

} // namespace

platform::ClassInfo AdMobBanner2::describe() {
    using B = AdMobBanner2;
    using platform::sdk::AdMob;
    return platform::ClassBuilder<B>(kClass)
        .method<&B::irads2>(msg::irads2)
        .method<&B::lovin>(msg::lovin)
        .field<&B::size, AdMob::banner_size_names>("size")
        .field<&B::anchor, AdMob::anchor_names>("anchor")
        .field<&B::MoreBannerESC2>("MoreBannerESC2")
        .with(kit::times_out<B>)
        .build();
}

void AdMobBanner2::on_create() { fields(process()).AdMobBannerOb2 = self(); }

void AdMobBanner2::on_start() {
    shared::AdMobBanner2& f = fields(process());
    banners::show_while_running(*this, MoreBannerESC2, true);
    // IronSource is asked after one second and AppLovin after ten. Both are delayed calls on this
    // behaviour, so they are dropped if the controller is destroyed first.
    if (f.IronSourceBanner2) invoke(msg::irads2, 1.0f);
    if (f.applovin_Banner2) invoke(msg::lovin, 10.0f);
    if (f.ADMOBBanner2) ShowBanner();
    if (f.FB_Banner2)
        banners::load_facebook_view(*this, &AdMobBanner2::adView, process().get<shared::FBload>().FBBanner2,
                                    Facebook::BannerPosition::Bottom,
                                    [](AdMobBanner2& self) { self.facebook_failed(); });
}

// The flags are read afresh, not remembered from on_start. After a Facebook failure, for instance,
// FB_Banner2 is false and ADMOBBanner2 true, so the AdMob banner is hidden and the view, already
// disposed of, is left alone.
void AdMobBanner2::on_destroy() {
    shared::AdMobBanner2& f = fields(process());
    banners::show_while_running(*this, MoreBannerESC2, false);
    if (f.IronSourceBanner2) engine().sdks().ironsource().destroy_banner();
    if (f.applovin_Banner2) engine().sdks().applovin().hide_banner();
    if (f.ADMOBBanner2) HideBanner();
    if (f.FB_Banner2) banners::dispose_if_alive(*this, adView);
}

void AdMobBanner2::facebook_failed() {
    banners::dispose_if_alive(*this, adView);
    shared::AdMobBanner2& f = fields(process());
    f.FB_Banner2 = false;
    f.ADMOBBanner2 = true;
    ShowBanner();
}

void AdMobBanner2::ShowBanner() {
    admob_.show(*this, fields(process()), anchor, size, platform::bind<&AdMobBanner2::OnFailedLoadingAction>(*this));
}

void AdMobBanner2::HideBanner() { banners::AdMobBanners::hide(*this, fields(process())); }

void AdMobBanner2::OnFailedLoadingAction(AdMobView failed) {
    shared::AdMobBanner2& f = fields(process());
    admob_.failed(*this, f, failed);
    f.ADMOBBanner2 = false;
    f.applovin_Banner2 = true;
    // AppLovin is asked at once here, without the ten seconds that on_start leaves.
    handover::show_applovin_banner(*this, AppLovin::BannerPosition::Bottom);
}

void AdMobBanner2::irads2() { handover::load_ironsource_banner(*this, IronSource::BannerPosition::Bottom); }

void AdMobBanner2::lovin() { handover::show_applovin_banner(*this, AppLovin::BannerPosition::Bottom); }

} // namespace adrelay
