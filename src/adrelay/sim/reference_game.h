#pragma once

#include "adrelay/platform/registry.h"
#include "adrelay/sim/game.h"

namespace adrelay::sim {

// The scenes and templates the built-in game provides.
GameSpec reference_game();
// Behaviour classes that belong to the simulator's own demo scenes.
void register_sim_classes(platform::ClassRegistry& registry);

} // namespace adrelay::sim
