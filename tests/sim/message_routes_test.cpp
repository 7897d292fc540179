// Named messages on their routes: each behaviour of the target that has the
// method runs, in order, however many names an object is sent in turn; what
// happens under a walk (the object dies, the process ends) stops the rest;
// and a message or an SDK answer with no live receiver is dropped and traced.
#include "adrelay/sim/message_routes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

using platform::ObjectHandle;
using platform::Symbol;

const Symbol kA{"route a"};
const Symbol kB{"route b"};
const Symbol kC{"route c"};

// What each behaviour's methods do beyond writing themselves down.
struct Calls {
    std::vector<std::string> log;
    std::function<void(const std::string&)> then;
};
Calls* calls = nullptr;

template <char Tag> class Hearer : public platform::BehaviourOf<Hearer<Tag>> {
public:
    static platform::ClassInfo describe();
    void heard(const char* what, std::string_view arg) {
        std::string line = std::string(1, Tag) + ":" + what;
        if (!arg.empty()) line += "(" + std::string(arg) + ")";
        calls->log.push_back(line);
        if (calls->then) calls->then(line);
    }
    void a(std::string_view arg) { heard("a", arg); }
    void b(std::string_view arg) { heard("b", arg); }
    void c(std::string_view arg) { heard("c", arg); }
};
// X has all three names, Y only a and c, Z only b.
template <> platform::ClassInfo Hearer<'X'>::describe() {
    return platform::ClassBuilder<Hearer>("X")
        .method<&Hearer::a>(kA)
        .method<&Hearer::b>(kB)
        .method<&Hearer::c>(kC)
        .build();
}
template <> platform::ClassInfo Hearer<'Y'>::describe() {
    return platform::ClassBuilder<Hearer>("Y").method<&Hearer::a>(kA).method<&Hearer::c>(kC).build();
}
template <> platform::ClassInfo Hearer<'Z'>::describe() {
    return platform::ClassBuilder<Hearer>("Z").method<&Hearer::b>(kB).build();
}

class Routes : public ::testing::Test {
protected:
    Routes() : recorder(graph, frames.clock()), routes(graph, recorder, frames) {
        calls = &record;
        ObjectSpec spec = object("o", {behaviour("X"), behaviour("Y"), behaviour("Z"), behaviour("X")});
        slot = graph.add_object(spec, 0);
        for (const platform::ClassInfo* info : {&x, &y, &z, &x})
            graph.add_behaviour(slot, *info, true);
        target = graph.handle_of(slot);
    }
    ~Routes() override { calls = nullptr; }
    void send(Symbol name, std::string_view arg = {}) {
        if (ObjectRec* o = routes.target(target, name, arg)) routes.send(*o, target, name, arg);
    }
    std::vector<std::string> take() { return std::exchange(record.log, {}); }

    const platform::ClassInfo x = Hearer<'X'>::describe();
    const platform::ClassInfo y = Hearer<'Y'>::describe();
    const platform::ClassInfo z = Hearer<'Z'>::describe();
    Calls record;
    SceneGraph graph;
    FrameSequence frames{60, false};
    TraceRecorder recorder;
    MessageRoutes routes;
    std::uint32_t slot = 0;
    ObjectHandle target;
};

TEST_F(Routes, EachBehaviourWithTheMethodRunsInOrderAcrossNamesInTurn) {
    using V = std::vector<std::string>;
    // Three names in turn redraw a route each time; the answers stay the same.
    for (int round = 0; round < 2; ++round) {
        send(kA, "1");
        EXPECT_EQ(take(), (V{"X:a(1)", "Y:a(1)", "X:a(1)"}));
        send(kB);
        EXPECT_EQ(take(), (V{"X:b", "Z:b", "X:b"}));
        send(kC);
        EXPECT_EQ(take(), (V{"X:c", "Y:c", "X:c"}));
    }
    send(Symbol("nobody has it"));
    EXPECT_TRUE(take().empty());
}

TEST_F(Routes, ADeathOrTheEndUnderAWalkStopsTheRestOfIt) {
    using V = std::vector<std::string>;
    send(kB); // drawn before, so the walk below is on a kept route
    take();
    // The object dies under its second method.
    record.then = [this](const std::string& line) {
        if (line == "Z:b") {
            graph.retire(slot);
            routes.upheave();
        }
    };
    send(kB);
    EXPECT_EQ(take(), (V{"X:b", "Z:b"}));
}

TEST_F(Routes, TheEndOfTheProcessUnderAWalkStopsItToo) {
    using V = std::vector<std::string>;
    record.then = [this](const std::string& line) {
        if (line == "Y:a") {
            frames.end();
            routes.upheave();
        }
    };
    send(kA);
    EXPECT_EQ(take(), (V{"X:a", "Y:a"}));
}

TEST_F(Routes, AMessageOrAnswerWithNoLiveReceiverIsDroppedAndCounted) {
    recorder.trace().set_messages(true);
    send(kA, "hi");
    ASSERT_EQ(recorder.trace().records().size(), 1u);
    EXPECT_EQ(format_text(recorder.trace().records()[0]), "0.000 message o route a hi");
    take();

    const platform::BehaviourRef first = graph.ref_of(graph.object(slot).behaviours[0]);
    EXPECT_NE(routes.handler(first, "loaded"), nullptr);

    graph.retire(slot);
    graph.behaviour(first.slot).alive = false;
    send(kA);
    target = {};
    send(kA);
    EXPECT_EQ(routes.handler(first, "loaded"), nullptr);
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(recorder.dropped(), 3u);
    std::vector<std::string> lines;
    for (std::size_t i = 1; i < recorder.trace().records().size(); ++i)
        lines.push_back(format_text(recorder.trace().records()[i]));
    EXPECT_EQ(lines, (std::vector<std::string>{"0.000 drop message route a to a destroyed object",
                                               "0.000 drop message route a to an empty handle",
                                               "0.000 drop callback loaded for destroyed o/X"}));
}

} // namespace
} // namespace adrelay::sim
