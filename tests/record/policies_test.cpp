// A recording carries the mediation policies its session ran under, and
// the fakes' impressions: a replay runs under the same policies, whatever
// configuration file it is given, and writes the same prices.
#include "record_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace adrelay::testing {
namespace {

constexpr const char* kScenario = R"({"seed": 3, "run_seconds": 30,
    "policies": {"load_timeout_seconds": {"ogury": 5, "vungle": {"interstitial": 6.5}}, "one_reward_per_show": true},
    "networks": {"ogury": {"interstitial": {"answer": "never"}},
                 "admob": {"interstitial": {"answer": "fill", "ecpm": {"min": 1, "max": 20}}}}})";

TEST(RecordedPolicies, TravelInTheConfigLineAndReplayToTheSameTrace) {
    const RecordedRun run = record_text(kScenario, "policies");
    const std::string text = read_text(run.recording);
    EXPECT_NE(
        text.find(
            R"("policies":{"load_timeout_seconds.ogury":"5","load_timeout_seconds.vungle.interstitial":"6.5","one_reward_per_show":"true"})"),
        std::string::npos)
        << text.substr(0, 400);
    EXPECT_NE(run.trace.find("log timeout ogury interstitial after 5.000 s"), std::string::npos);
    EXPECT_NE(run.trace.find(" impression admob interstitial ecpm="), std::string::npos);
    const Replayed again = replay(run.recording);
    EXPECT_FALSE(again.divergence) << *again.divergence;
    expect_same_trace(run.trace, again.trace);
}

TEST(RecordedPolicies, AreTheScenariosPoliciesWhenTheRecordingIsWrittenAsOne) {
    const RecordedRun run = record_text(kScenario, "policies-scenario");
    const auto s = sim::recording_to_scenario(run.recording);
    EXPECT_EQ(s["policies"], nlohmann::ordered_json::parse(R"({"load_timeout_seconds": {"ogury": 5,
        "vungle": {"interstitial": 6.5}}, "one_reward_per_show": true})"));
}

} // namespace
} // namespace adrelay::testing
