#pragma once

#include "adrelay/core/policies.h"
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

// The problems of the configuration's policy keys alone, each with its key,
// for a reader that can say where in its file the key was given.
std::vector<policies::Problem> check_policies(const platform::Configuration& configuration);
// Which policies the configuration switches on.
policies::Switches policy_switches(const platform::Configuration& configuration);

} // namespace adrelay
