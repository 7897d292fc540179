#include "adrelay/sim/reference_game.h"

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/engine.h"

#include <string>

namespace adrelay::sim {
namespace {

using platform::Symbol;

const Symbol kPing{"ping"};
const Symbol kEcho{"echo"};

// Demo scene: shows the platform at work until the mediation scenes exist.
class DemoPing : public platform::BehaviourOf<DemoPing> {
public:
    static platform::ClassInfo describe() {
        return platform::ClassBuilder<DemoPing>("DemoPing")
            .method<&DemoPing::ping>(kPing)
            .field<&DemoPing::times>("times")
            .build();
    }
    void on_start() override {
        engine().log("demo: ping started");
        invoke(kPing, 2.0f);
    }
    void ping() {
        ++sent_;
        engine().settings().set_int("pings", sent_);
        send(engine().find("Echo"), kEcho);
        if (sent_ < times)
            invoke(kPing, 2.0f);
        else
            engine().settings().save();
    }
    std::int32_t times = 3;

private:
    int sent_ = 0;
};

class DemoEcho : public platform::BehaviourOf<DemoEcho> {
public:
    static platform::ClassInfo describe() {
        return platform::ClassBuilder<DemoEcho>("DemoEcho").method<&DemoEcho::echo>(kEcho).build();
    }
    void echo() { engine().state_machines().send_event(self(), "echoed"); }
};

} // namespace

void register_sim_classes(platform::ClassRegistry& registry) {
    registry.add<DemoPing>();
    registry.add<DemoEcho>();
}

GameSpec reference_game() {
    GameSpec game;
    game.first_scene = "Demo";
    ObjectSpec ping = object("Ping", {behaviour("DemoPing")});
    ObjectSpec echo = object("Echo", {behaviour("DemoEcho")});
    echo.state_machine = true;
    game.templates.push_back(ping);
    game.templates.push_back(echo);
    game.scenes.push_back(SceneSpec{"Demo", {ping, echo}});
    return game;
}

} // namespace adrelay::sim
