#pragma once

#include "adrelay/platform/handle.h"

#include <string_view>

namespace adrelay::platform {

// The scene state machines: scene data that the layer only feeds.
class StateMachines {
public:
    virtual ~StateMachines() = default;
    virtual void send_event(ObjectHandle target, std::string_view event) = 0;
    virtual void set_int(ObjectHandle target, std::string_view variable, int value) = 0;
};

} // namespace adrelay::platform
