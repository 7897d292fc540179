#pragma once

#include "adrelay/platform/registry.h"

namespace adrelay {

// Makes the test panels known by name.
void register_testpanels(platform::ClassRegistry& registry);

} // namespace adrelay
