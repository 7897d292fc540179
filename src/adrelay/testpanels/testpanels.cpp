/*
 * Adds the three Zanth Ads panels and the Ogury and AppBrain ones to the registry the caller
 * passes in.
 */
#include "adrelay/testpanels/testpanels.h"

#include "adrelay/testpanels/ogury2.h"
#include "adrelay/testpanels/zanth_panels.h"

namespace adrelay {

void register_testpanels(platform::ClassRegistry& registry) {
    registry.add<zanth_ads_example>();
    registry.add<zanth_ads_example2>();
    registry.add<zanth_ads_example3>();
    registry.add<ogury2>();
    registry.add<appbraintest>();
}

} // namespace adrelay
