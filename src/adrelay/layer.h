#pragma once

#include "adrelay/platform/registry.h"

namespace adrelay {

// Registers every behaviour class of the layer, so scenes can name them.
void register_layer_classes(platform::ClassRegistry& registry);

} // namespace adrelay
