#pragma once

#include "engine.h"

namespace port {

// The scenes and templates the layer expects of a game (docs/layer.md, "The
// reference game"), with its behaviour classes registered: the first scene
// with the bootstrap and its twelve loader templates, the loading cover, the
// banner controllers, the waterfall and the state machines the layer feeds.
Game example_game();

} // namespace port
