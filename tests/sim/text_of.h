#pragma once

#include "adrelay/sim/world.h"

#include <string>

namespace adrelay::sim {

// A world's kept trace as the text the command prints.
inline std::string text_of(const World& world) {
    std::string out;
    for (const auto& r : world.trace().records())
        out += format_text(r) + "\n";
    return out;
}

} // namespace adrelay::sim
