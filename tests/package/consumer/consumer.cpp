// A game's first use of the layer: its classes registered for the scenes to
// name, and its identifiers checked. Built by the package tests through
// pkg-config and through add_subdirectory.
//
//   consumer [VERSION]   fails unless the layer says it is that version

#include "adrelay/layer.h"
#include "adrelay/version.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    adrelay::platform::ClassRegistry registry;
    adrelay::register_layer_classes(registry);
    const adrelay::platform::Configuration none;
    const std::size_t problems = adrelay::check_configuration(none).size();
    std::printf("adrelay %s: %zu behaviour classes; an empty configuration has %zu problems\n", adrelay::kVersionText,
                registry.all().size(), problems);
    if (argc > 1 && std::string_view(argv[1]) != adrelay::kVersion) return 1;
    return registry.find("Create_load") != nullptr && problems > 0 ? 0 : 1;
}
