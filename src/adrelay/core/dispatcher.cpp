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

void Interstitial_fillshow::on_create() { forms::interstitial(*this).fillz = self(); }

void Interstitial_fillshow::fill3() {
    auto& st = forms::interstitial(*this);
    platform::Sdks& sdks = engine().sdks();
    switch (st.fill()) {
    case 1: sdks.admob().show_interstitial(); break;
    case 2:
        sdks.vungle().play_ad({{"orientation", false}}, process().get<shared::Vungleload>().interstitial_placement());
        break;
    case 3: sdks.adcolony().show(process().get<shared::AdColonyload>().InterstitialAd); break;
    case 4: sdks.applovin().show_interstitial(); break;
    case 5: send(process().get<shared::IronSourceload>().Ironob, msg::ShowInterstitialButtonClicked); break;
    case 6: send(process().get<shared::TapjoyRewardedload>().Taob, msg::ShowTapjoyInterstitial); break;
    case 7: send(process().get<shared::zanthadsload>().zanthOB, msg::ShowVideo); break;
    case 8: send(process().get<shared::Ogury_Interstitial>().OguryOB, msg::OguryShowInterstitial); break;
    case 10: send(process().get<shared::AppBrainload>().AppBrainOB, msg::AppBrainShow); break;
    default: break; // 0, 9 (Facebook shows its own) and unknown codes
    }
    st.set_fill(0);
}

} // namespace adrelay
