#include "adrelay/layer.h"

#include "adrelay/adapters/zanth_ads/zanthads.h"
#include "adrelay/core/bootstrap.h"
#include "adrelay/core/config.h"
#include "adrelay/core/dispatcher.h"

namespace adrelay {

void register_layer_classes(platform::ClassRegistry& registry) {
    registry.add<Create_load>();
    registry.add<KeepAlive2>();
    registry.add<Interstitial_fillshow>();
    registry.add<zanthadsload>();
    registry.add<zanthadsshow>();
    registry.add<zanthadsshow2>();
}

std::vector<std::string> check_configuration(const platform::Configuration& configuration) {
    return config::check(configuration);
}

} // namespace adrelay
