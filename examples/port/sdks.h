#pragma once

// Stand-ins for the eleven ad SDKs. A game links the networks' real SDKs here:
// each interface of adrelay/platform/sdk/ is the few operations the layer
// calls and the callbacks it listens to. A stand-in shows every call and gives
// its answer from the main loop a little later, as a real SDK's answer arrives
// on the main thread after the call that asked for it has returned.

#include "engine.h"

#include <map>
#include <memory>
#include <string>

namespace port {

struct Policy {
    bool fills = true;    // whether a request finds an ad
    double latency = 2.0; // seconds from a call to its answer
    double watch = 5.0;   // seconds an ad stays on screen
};

// By network, as the SDK accessors name them ("admob", "zanth_ads"); a
// network not named fills.
using Policies = std::map<std::string, Policy, std::less<>>;

std::unique_ptr<platform::Sdks> make_stand_in_sdks(Engine& engine, const Policies& policies = {});

} // namespace port
