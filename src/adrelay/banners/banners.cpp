#include "adrelay/banners/banners.h"

#include "adrelay/banners/admob_banner.h"

namespace adrelay {

void register_banners(platform::ClassRegistry& registry) {
    registry.add<AdMobBanner>();
    registry.add<Banner3>();
}

} // namespace adrelay
