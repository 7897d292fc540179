// The random-order check's sessions, recorded and replayed: a thousand of
// them over every network's callbacks, each to the same trace.
#include "../layer/random_sessions.h"
#include "record_fixture.h"

#include <gtest/gtest.h>

namespace adrelay::testing {
namespace {

TEST(RoundTrip, ThousandRandomSessionsReplayToTheSameTrace) {
    std::vector<const sim::NetworkInfo*> networks;
    for (const sim::NetworkInfo* n : sim::FakeSdks::catalogue())
        if (!n->callbacks.empty()) networks.push_back(n);
    for (int i = 0; i < 1000; ++i) {
        const sim::NetworkInfo& network = *networks[static_cast<std::size_t>(i) % networks.size()];
        const std::uint64_t seed = 1000u * static_cast<std::uint64_t>(i + 1) + network.callbacks.size();
        ordered_json scenario = Generator(seed, network).scenario(seed);
        // As the random-order check runs it: the script, then two minutes
        // for late answers.
        scenario["run_seconds"] = scenario["script"].back()["at"].get<double>() + 120;
        const std::string text = scenario.dump(1);
        const RecordedRun run = record_text(text, "random");
        const Replayed again = replay(run.recording);
        ASSERT_FALSE(again.divergence) << *again.divergence << "\nsession " << i << ":\n" << text;
        ASSERT_EQ(again.trace, run.trace) << "session " << i << ":\n" << text;
    }
}

} // namespace
} // namespace adrelay::testing
