#pragma once

#include "adrelay/platform/registry.h"

namespace adrelay {

// Makes the banner controllers known by name.
void register_banners(platform::ClassRegistry& registry);

} // namespace adrelay
