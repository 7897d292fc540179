#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/registry.h"

namespace adrelay {

// AppBrain: the last resort of the start-up chain and of every waterfall
// run, and code 10 of the dispatcher. Its SDK cannot be asked whether it has
// an ad, only told to show one, so a show is judged by its immediate answer
// 1 s later, and the latest answer stands in for "has an ad" until the next.
class AppBrainload : public platform::BehaviourOf<AppBrainload> {
public:
    static platform::ClassInfo describe();
    void on_create() override;
    void on_start() override;

    void AppBrainLoad();
    void AppBrainLoad2();
    void AppBrainShow();
    void AppBrainLoad3();
    void aaa22();

    // Switched on when AppBrain could not show an ad or cannot be counted on.
    platform::ObjectHandle aaa2;
};

// Makes the network's behaviours known by name.
void register_appbrain(platform::ClassRegistry& registry);

} // namespace adrelay
