// The configuration file: read or refused, then every value's form checked.
#include "adrelay/layer.h"
#include "adrelay/sim/scenario.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const adrelay::platform::Configuration config =
            adrelay::sim::parse_configuration(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json");
        (void)adrelay::check_configuration(config);
    } catch (const adrelay::sim::InputError&) {
    }
    return 0;
}
