// What the recorder writes: at the clock's time, nested only where messages
// are shown, and behaviours named by their object's path and class, still
// after they are gone.
#include "adrelay/sim/trace_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

// Has no methods, fields or hooks, since only its class name matters here: it is the last part of
// a described path.
class Quiet : public platform::BehaviourOf<Quiet> {
public:
    static platform::ClassInfo describe() { return platform::ClassBuilder<Quiet>("Quiet").build(); }
};

std::vector<std::string> lines(const Trace& trace) {
    std::vector<std::string> out;
    for (const auto& r : trace.records())
        out.push_back(format_text(r));
    return out;
}

TEST(TraceRecorder, RecordsAtTheClockAndNestsOnlyWhereMessagesAreShown) {
    SceneGraph graph;
    std::int64_t now = 1'234'567;
    // The recorder follows `now` itself, so changing the variable later moves the time of the
    // records after it.
    TraceRecorder recorder(graph, now);
    // Set while messages are still off, so the first record must come out flush despite a depth of
    // 2.
    recorder.set_depth(2);
    recorder.record("state", "fill", "1");
    recorder.trace().set_messages(true);
    now = 2'000'000;
    recorder.record("state", "fill", "2");
    recorder.set_depth(0);
    recorder.log("plain");
    recorder.drop("call", "of nobody");
    EXPECT_EQ(recorder.dropped(), 1u);
    const std::vector<std::string> got = lines(recorder.trace());
    ASSERT_EQ(got.size(), 4u);
    // 1'234'567 us is 1234.567 ms, which rounds up to 1.235 s.
    EXPECT_EQ(got[0], "1.235 state fill 1");
    EXPECT_NE(got[1], "2.000 state fill 2"); // indented under its messages
    // With the check above, this leaves the width of the indent open.
    EXPECT_NE(got[1].find("state fill 2"), std::string::npos);
    EXPECT_EQ(got[2], "2.000 log plain");
    EXPECT_EQ(got[3], "2.000 drop call of nobody");
}

TEST(TraceRecorder, DescribesABehaviourByPathAndClassEvenAfterItWent) {
    SceneGraph graph;
    const std::int64_t now = 0;
    const TraceRecorder recorder(graph, now);
    const platform::ClassInfo info = Quiet::describe();
    const std::uint32_t panel = graph.add_object(object("panel"), 0);
    const std::uint32_t row = graph.add_object(object("row"), panel);
    // A second "row" under the same panel makes the name shared, which is why the first is shown
    // as "row#1".
    graph.add_object(object("row"), panel);
    const std::uint32_t b = graph.add_behaviour(row, info, true);
    const platform::BehaviourRef ref = graph.ref_of(b);
    EXPECT_EQ(recorder.describe(ref), "panel/row#1/Quiet");
    graph.retire(row);
    // With the instance gone too, the description can't come from the live object.
    graph.behaviour(b).instance.reset();
    EXPECT_EQ(recorder.describe(ref), "panel/row#1/Quiet");
    // An empty reference, or one the graph never gave out, yields "?" rather than failing.
    EXPECT_EQ(recorder.describe({}), "?");
    EXPECT_EQ(recorder.describe({999, 1}), "?");
}

} // namespace
} // namespace adrelay::sim
