#pragma once

#include "adrelay/platform/registry.h"
#include "adrelay/sim/game.h"

#include <string>
#include <vector>

namespace adrelay::sim {

// The scenes and templates the built-in game provides.
GameSpec reference_game();
// The reference game's show triggers, what a script brings in to ask for an
// ad: its templates of a single behaviour and no children.
const std::vector<std::string>& reference_triggers();

} // namespace adrelay::sim
