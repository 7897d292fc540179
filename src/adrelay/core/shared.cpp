#include "adrelay/core/shared.h"

#include "adrelay/platform/engine.h"

namespace adrelay::shared {

Constants::Constants(Process& p) {
    const Ads_ALL& a = p.get<Ads_ALL>();
    AppID = a.AppID;
    InterstitialZoneID = a.InterstitialZoneID;
    CurrencyZoneID = a.CurrencyZoneID;
    AdViewZoneID = config::value(p.engine().configuration(), config::AdViewZoneID);
}

} // namespace adrelay::shared
