/*
 * Adds the two banner controllers and the Banner3 marker to the class registry it is given.
 */
#include "adrelay/banners/banners.h"

#include "adrelay/banners/admob_banner.h"
#include "adrelay/banners/admob_banner2.h"

namespace adrelay {

void register_banners(platform::ClassRegistry& registry) {
    registry.add<AdMobBanner>();
    registry.add<Banner3>();
    registry.add<AdMobBanner2>();
}

} // namespace adrelay
