// Scenario files: any text is read or refused with an InputError, never
// anything worse.
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        (void)adrelay::sim::parse_scenario(text, "fuzz.json", adrelay::sim::all_classes());
    } catch (const adrelay::sim::InputError&) {
    }
    return 0;
}
