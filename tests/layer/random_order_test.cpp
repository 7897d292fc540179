// Every network's fake callbacks in random orders: any order, duplicated,
// late, after the loader's scene was left, after its object was destroyed.
// Fed by the fakes' callback tables, so a network joins by having one. A
// failing sequence prints its seed and a scenario that replays it with
// `adrelay run`.
#include "fixture.h"
#include "random_sessions.h"

#include "adrelay/layer.h"
#include "adrelay/sim/fakes.h"
#include "adrelay/sim/invariants.h"
#include "adrelay/sim/random.h"
#include "adrelay/sim/reference_game.h"
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace adrelay::testing {
namespace {

// Sequences per network; ADRELAY_RANDOM_SEQUENCES raises it for a long run.
int sequences() {
    if (const char* n = std::getenv("ADRELAY_RANDOM_SEQUENCES")) return std::max(1, std::atoi(n));
    return 300;
}

class RandomOrder : public ::testing::TestWithParam<std::string> {};

TEST_P(RandomOrder, CallbacksInAnyOrderKeepTheLayerSound) {
    const sim::NetworkInfo* network = sim::FakeSdks::find(GetParam());
    ASSERT_NE(network, nullptr);
    const int n = sequences();
    for (int i = 0; i < n; ++i) {
        const std::uint64_t seed = 1000u * static_cast<std::uint64_t>(i + 1) + network->callbacks.size();
        const ordered_json scenario = Generator(seed, *network).scenario(seed);
        const std::string text = scenario.dump(1);
        const auto replay = [&] { return "seed " + std::to_string(seed) + "; replay with adrelay run FILE:\n" + text; };

        sim::Scenario parsed;
        try {
            parsed = sim::parse_scenario(text, "random", sim::all_classes());
        } catch (const sim::ScenarioError& e) {
            FAIL() << "the generator wrote a scenario the reader refuses: " << e.what() << "\n" << replay();
        }
        sim::InvariantChecker checker;
        sim::RunOptions options;
        options.messages = true;
        options.keep_records = false;
        options.sink = [&checker](const sim::TraceRecord& r) { checker(r); };
        const auto prepared = sim::prepare(parsed);
        checker.set_policies(policy_switches(*prepared->configuration));
        auto world = sim::make_world(prepared, sim::all_classes(), options);
        checker.set_world(world.get());
        for (const auto& step : scenario["script"]) {
            world->run_until(sim::World::to_us(step["at"].get<double>()));
            const std::string fault = checker.take();
            ASSERT_TRUE(fault.empty()) << fault << " after " << step.dump() << "\n" << replay();
        }
        world->run_for(120); // every late answer
        const std::string fault = checker.take();
        ASSERT_TRUE(fault.empty()) << fault << " at the end\n" << replay();
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, RandomOrder, ::testing::ValuesIn(networks_with_callbacks()),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace adrelay::testing
