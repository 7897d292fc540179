#pragma once

#include "adrelay/platform/registry.h"
#include "adrelay/sim/game.h"

#include <memory>
#include <string>
#include <vector>

namespace adrelay::sim {

// The scenes and templates the built-in game provides.
GameSpec reference_game();
// The same, made once for the process and shared by every world that does
// not change it (a world that does copies it first).
const std::shared_ptr<GameSpec>& reference_game_shared();
// The reference game's show triggers, what a script brings in to ask for an
// ad: its templates of a single behaviour and no children.
const std::vector<std::string>& reference_triggers();

} // namespace adrelay::sim
