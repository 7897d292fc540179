#pragma once

#include "adrelay/platform/configuration.h"
#include "adrelay/sim/json_input.h"

#include <map>
#include <string>

namespace adrelay::sim {

// The mediation policies of a configuration file or a scenario (a JSON
// object at `pointer` of `doc`) as the configuration keys the layer reads
// ("policies.load_timeout_seconds.ogury" = "5"), checked by the layer's own
// rules. Throws InputError at the offending value, or at the key for an
// unknown name, with the file, line and column.
std::map<std::string, std::string> read_policies(const JsonText& doc, const std::string& pointer);

// Configuration keys as the nested "policies" object a scenario gives.
nlohmann::ordered_json policies_json(const std::map<std::string, std::string>& policies);

// `config` with its policy keys replaced by `policies`.
platform::Configuration with_policies(const platform::Configuration& config,
                                      const std::map<std::string, std::string>& policies);

} // namespace adrelay::sim
