#include "adrelay/core/handover.h"

#include "adrelay/core/shared.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

#include <optional>

namespace adrelay::handover {

void request_adcolony_interstitial(const platform::Behaviour& self) {
    platform::Process& p = self.process();
    p.get<shared::AdColonyload>().InterstitialAd = {};
    self.engine().sdks().adcolony().request(p.get<shared::Constants>().InterstitialZoneID, std::nullopt);
}

} // namespace adrelay::handover
