#pragma once

// Banner controllers on the fake SDKs: the reference game, started in a
// scene with no controller, its interstitial chain kept out of the way, and
// the banner calls of the trace counted and timed.
#include "fixture.h"

#include "adrelay/sim/fakes.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace adrelay::testing {

// The reference game, first in the scene "Plain", which carries nothing,
// and without the scene objects named, so that a test sees the controllers
// it is about.
inline sim::GameSpec banner_game(std::initializer_list<const char*> left_out) {
    sim::GameSpec game = sim::reference_game();
    for (sim::SceneSpec& scene : game.scenes)
        for (const char* name : left_out)
            std::erase_if(scene.objects, [name](const sim::ObjectSpec& o) { return o.name == name; });
    game.scenes.push_back(sim::SceneSpec{"Plain", {}});
    game.first_scene = "Plain";
    return game;
}

class BannerTest : public LayerTest {
protected:
    using Answer = sim::AdPolicy::Answer;

    explicit BannerTest(sim::GameSpec game) : LayerTest(std::move(game)) {}
    void SetUp() override {
        policy("ogury", "interstitial", Answer::Never);
        for (const char* network : {"facebook", "admob", "ironsource"})
            policy(network, "banner", Answer::Never);
        boot();
    }
    // Loads a scene and runs its first frame, where its controllers start.
    void enter(const char* scene) {
        world.load_scene(scene);
        world.run_for(0.05);
    }
    // SDK calls of a network from record `from` on whose details begin so.
    int calls(const char* network, const std::string& op, std::size_t from = 0) {
        int n = 0;
        const auto& records = world.trace().records();
        for (std::size_t i = from; i < records.size(); ++i)
            n += records[i].kind == "sdk" && records[i].subject == network && records[i].details.rfind(op, 0) == 0;
        return n;
    }
    // Every banner call into any SDK from record `from` on.
    int banner_calls(std::size_t from) {
        return calls("facebook", "", from) + calls("admob", "create_banner", from) +
               calls("admob", "show_banner", from) + calls("ironsource", "load_banner", from) +
               calls("applovin", "show_banner", from);
    }
    // When the scene last loaded: its controllers started then.
    std::int64_t loaded_at(const std::string& scene) {
        std::int64_t t = -1;
        for (const auto& r : world.trace().records())
            if (r.kind == "scene" && r.subject == scene && r.details == "loaded") t = r.time_us;
        return t;
    }
    std::vector<std::int64_t> times_of(const std::string& network, const std::string& details) {
        std::vector<std::int64_t> out;
        for (const auto& r : world.trace().records())
            if (r.kind == "sdk" && r.subject == network && r.details == details) out.push_back(r.time_us);
        return out;
    }
};

} // namespace adrelay::testing
