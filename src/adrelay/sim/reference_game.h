#pragma once

#include "adrelay/platform/registry.h"
#include "adrelay/sim/game.h"

namespace adrelay::sim {

// The scenes and templates the built-in game provides.
GameSpec reference_game();

} // namespace adrelay::sim
