#pragma once

#include <cstdint>

namespace adrelay {

// What `fill` holds: the network whose loaded interstitial "fill3" shows.
// Its own type, so that it cannot be mixed up with a waterfall step, where
// the same numbers name other networks.
enum class AdSource : std::int32_t {
    None = 0,
    AdMob = 1,
    Vungle = 2,
    AdColony = 3,
    AppLovin = 4,
    IronSource = 5,
    Tapjoy = 6,
    ZanthAds = 7,
    Ogury = 8,
    Facebook = 9, // shows its own ads; "fill3" only clears the code
    AppBrain = 10,
};

// The entries of the waterfall's shuffled order that ask a network. The
// order holds every number from 1 to 10; those not listed (1, 2, 3, 10) ask
// nobody and the waterfall moves straight on.
enum class WaterfallStep : std::int32_t {
    ZanthAds = 4,
    IronSource = 5,
    Vungle = 6,
    AppLovin = 7,
    Tapjoy = 8,
    AdColony = 9,
};

[[nodiscard]] constexpr std::int32_t code_of(AdSource s) { return static_cast<std::int32_t>(s); }

} // namespace adrelay
