#pragma once

#include "adrelay/platform/configuration.h"
#include "adrelay/platform/registry.h"

#include <string>
#include <vector>

namespace adrelay {

// Registers every behaviour class of the layer, so scenes can name them.
void register_layer_classes(platform::ClassRegistry& registry);

// Every problem of an identifier configuration, one line each (field name and
// expected form; values are never shown in full). Empty when it is usable.
std::vector<std::string> check_configuration(const platform::Configuration& configuration);

} // namespace adrelay
