/*
 * Asks one network's SDK for an ad, then hands kit::requested the load's network and kind with a
 * callback that reports failure as that SDK would. AppLovin's failure travels as a text message to
 * a scene object; the others are emitted on the SDK object's own signals, so whoever is subscribed
 * there hears of a time-out too. The callbacks hold the engine, not the behaviour, and read
 * process fields when they run.
 */
#include "adrelay/core/handover.h"

#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

#include <optional>
#include <string>

namespace adrelay::handover {
namespace {

// Appended to the failure's name, as in "admob interstitial_failed after its time-out", which
// tells a time-out from a failure the SDK reported.
constexpr std::string_view kAfterTimeout = " after its time-out";

// What the AppLovin SDK sends its event receiver when a load fails.
void applovin_failure(platform::Engine& e, std::string_view text) {
    // The receiver's handle is read when the failure is sent, so a receiver replaced since the
    // request gets the text.
    e.send(e.process().get<shared::Applovinload>().applovinOB, msg::onAppLovinEventReceived, text);
}

} // namespace

void request_adcolony_interstitial(const platform::Behaviour& self) {
    platform::Process& p = self.process();
    // Has to come before the request: cleared afterwards, it could wipe an ad that arrived during
    // the call.
    p.get<shared::AdColonyload>().InterstitialAd = {};
    self.engine().sdks().adcolony().request(p.get<shared::Constants>().InterstitialZoneID, std::nullopt);
    kit::requested(self, kAdColonyInterstitial, [&e = self.engine()] {
        e.sdks().adcolony().request_failed.emit(std::string("adcolony request_failed").append(kAfterTimeout),
                                                e.process().get<shared::Constants>().InterstitialZoneID);
    });
}

void request_admob_interstitial(const platform::Behaviour& self) {
    self.engine().sdks().admob().request_interstitial();
    kit::requested(self, kAdMobInterstitial, [&e = self.engine()] {
        e.sdks().admob().interstitial.failed_to_load.emit(
            std::string("admob interstitial_failed").append(kAfterTimeout));
    });
}

void preload_applovin_interstitial(const platform::Behaviour& self) {
    self.engine().sdks().applovin().preload_interstitial();
    kit::requested(self, kAppLovinInterstitial, [&e = self.engine()] { applovin_failure(e, "LOADINTERFAILED"); });
}

void show_applovin_banner(const platform::Behaviour& self, platform::sdk::AppLovin::BannerPosition position) {
    self.engine().sdks().applovin().show_banner(position);
    kit::requested(self, kAppLovinBanner, [&e = self.engine()] { applovin_failure(e, "LOADBANNERFAILED"); });
}

void load_vungle_interstitial(const platform::Behaviour& self) {
    self.engine().sdks().vungle().load_ad(self.process().get<shared::Vungleload>().interstitial_placement());
    kit::requested(self, kVungleInterstitial, [&e = self.engine()] {
        // The failure is the placement reported with false as the last argument, on the signal for
        // changes of playability.
        e.sdks().vungle().events.playable_changed.emit(std::string("vungle playable").append(kAfterTimeout),
                                                       e.process().get<shared::Vungleload>().interstitial_placement(),
                                                       false);
    });
}

void load_ironsource_banner(const platform::Behaviour& self, platform::sdk::IronSource::BannerPosition position) {
    platform::sdk::IronSource& sdk = self.engine().sdks().ironsource();
    // The banner is asked for in every case; only the time-out below depends on there being a
    // subscriber.
    sdk.load_banner(position);
    // The banner's answers reach the layer only through subscriptions an
    // earlier failed AdMob banner made: without one nobody waits for it.
    if (sdk.banner.load_failed.size() == 0) return;
    kit::requested(self, kIronSourceBanner, [&e = self.engine()] {
        e.sdks().ironsource().banner.load_failed.emit(
            std::string("ironsource banner_load_failed").append(kAfterTimeout), "Load timed out");
    });
}

} // namespace adrelay::handover
