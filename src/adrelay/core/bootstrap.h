#pragma once

#include "adrelay/platform/behaviour.h"

namespace adrelay {

// Creates each loader object from a scene template, under a fixed name,
// unless an object of that name exists.
class Create_load : public platform::BehaviourOf<Create_load> {
public:
    static platform::ClassInfo describe();
    void on_start() override;

    platform::TemplateHandle loadReward, loadReward2, loadReward3, loadReward4, loadReward5, loadReward6, loadReward7,
        loadReward8, loadReward9, loadReward10, loadReward11, loadReward12;
};

// Keeps its object alive across scene loads, asked for when it starts.
class KeepAlive2 : public platform::BehaviourOf<KeepAlive2> {
public:
    static platform::ClassInfo describe();
    void on_start() override;
};

} // namespace adrelay
