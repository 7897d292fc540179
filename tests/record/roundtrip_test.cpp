// run --record, then replay: the same trace, byte for byte.
#include "record_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace adrelay::testing {
namespace {

TEST(RoundTrip, EveryScenarioReplaysToTheSameTrace) {
    for (const auto& entry : std::filesystem::directory_iterator(ADRELAY_SOURCE_DIR "/scenarios")) {
        if (entry.path().extension() != ".json") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const RecordedRun run = record_file(entry.path().string());
        const Replayed again = replay(run.recording);
        EXPECT_FALSE(again.divergence) << again.divergence.value_or("");
        expect_same_trace(run.trace, again.trace);
    }
}

} // namespace
} // namespace adrelay::testing
