#pragma once

#include "adrelay/platform/registry.h"

namespace adrelay {

// Makes the app shell's behaviours (sharing, device and display helpers)
// known by name.
void register_shell(platform::ClassRegistry& registry);

} // namespace adrelay
