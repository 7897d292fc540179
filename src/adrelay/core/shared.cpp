/*
 * Joins a struct's entries into one text for the engine's state report, and copies AdColony's
 * identifiers from their two holders.
 */
#include "adrelay/core/shared.h"

#include "adrelay/platform/engine.h"

namespace adrelay::shared {

void Reporter::report() const {
    if (!engine_.reads_state()) return;
    std::string details;
    for (const Entry& e : entries_) {
        // Any earlier entry has left at least its '=', so spaces fall only between entries.
        if (!details.empty()) details += ' ';
        details += e.name;
        details += '=';
        e.append(details, e.value);
    }
    engine_.report_state(owner_, details);
}

Constants::Constants(Process& p) {
    const Ads_ALL& a = p.get<Ads_ALL>();
    AppID = a.AppID;
    InterstitialZoneID = a.InterstitialZoneID;
    CurrencyZoneID = a.CurrencyZoneID;
    AdViewZoneID = p.get<HeldIdentifiers>().Constants_AdViewZoneID;
}

} // namespace adrelay::shared
