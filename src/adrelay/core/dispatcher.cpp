/*
 * Shows the interstitial of the network whose code is in the shared state. The object registers
 * its handle there on creation; forms::loaded() later stores a code and sends fill3 to that
 * handle. Some networks are called directly through their SDK, others by a message to the object
 * kept in their shared state.
 */
#include "adrelay/core/dispatcher.h"

#include "adrelay/core/forms.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

namespace adrelay {

platform::ClassInfo Interstitial_fillshow::describe() {
    return platform::ClassBuilder<Interstitial_fillshow>("Interstitial_fillshow")
        .method<&Interstitial_fillshow::fill3>(msg::fill3)
        .build();
}

// Must run before the first fill3 is sent, because senders find this object only through the
// handle stored here.
void Interstitial_fillshow::on_create() { forms::interstitial(*this).fillz = self(); }

void Interstitial_fillshow::fill3() {
    auto& st = forms::interstitial(*this);
    platform::Sdks& sdks = engine().sdks();
    // A number outside the enumeration is still a valid value of its fixed underlying type, so it
    // simply reaches the default case.
    switch (static_cast<AdSource>(st.fill())) {
    case AdSource::AdMob: sdks.admob().show_interstitial(); break;
    case AdSource::Vungle:
        sdks.vungle().play_ad(shared::Vungleload::play_options(),
                              process().get<shared::Vungleload>().interstitial_placement());
        break;
    case AdSource::AdColony: sdks.adcolony().show(process().get<shared::AdColonyload>().InterstitialAd); break;
    case AdSource::AppLovin: sdks.applovin().show_interstitial(); break;
    case AdSource::IronSource:
        send(process().get<shared::IronSourceload>().Ironob, msg::ShowInterstitialButtonClicked);
        break;
    case AdSource::Tapjoy: send(process().get<shared::TapjoyRewardedload>().Taob, msg::ShowTapjoyInterstitial); break;
    case AdSource::ZanthAds: send(process().get<shared::zanthadsload>().zanthOB, msg::ShowVideo); break;
    case AdSource::Ogury: send(process().get<shared::Ogury_Interstitial>().OguryOB, msg::OguryShowInterstitial); break;
    case AdSource::AppBrain: send(process().get<shared::AppBrainload>().AppBrainOB, msg::AppBrainShow); break;
    case AdSource::None:
    case AdSource::Facebook: // shows its own
    default: break;          // not a network code
    }
    // Clearing follows every case, so a second fill3 without a newly stored code shows nothing.
    st.set_fill(AdSource::None);
}

} // namespace adrelay
