#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/handle.h"

namespace adrelay {

// At quit: saves the stored settings, then, on a device, ends the process at
// once, with no further shutdown. Inside the authoring tool it only saves,
// so the tool keeps running.
class ESC : public platform::BehaviourOf<ESC> {
public:
    static platform::ClassInfo describe();
    void on_quit() override;
};

// Saves the stored settings when it starts.
class ESC2 : public platform::BehaviourOf<ESC2> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
};

// Fixes the screen in portrait each time it is enabled.
class portrait2 : public platform::BehaviourOf<portrait2> {
public:
    static platform::ClassInfo describe();
    void on_enable() override;
};

// Fixes the screen in landscape-left each time it is enabled.
class portrait3 : public platform::BehaviourOf<portrait3> {
public:
    static platform::ClassInfo describe();
    void on_enable() override;
};

// Keeps the screen awake for the rest of the process, from its start.
class Sleep : public platform::BehaviourOf<Sleep> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
};

// Inside the authoring tool only, tells the state machine of "box_Touch_test"
// that the game runs there, when it starts.
class Touch_isEditor : public platform::BehaviourOf<Touch_isEditor> {
public:
    static platform::ClassInfo describe();
    void on_start() override;

private:
    // The state machine is reached through the object that carries it.
    platform::ObjectHandle fsm;
};

} // namespace adrelay
