// Skipping idle frames is invisible: every example scenario, and a world whose
// every-frame hooks come and go, give the same trace and frame count whether
// the world steps every frame or goes from one due event to the next.
#include "adrelay/sim/runner.h"
#include "adrelay/sim/scenario.h"
#include "adrelay/sim/world.h"
#include "text_of.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

TEST(Advance, EveryExampleScenarioGivesTheSameTraceSteppedOrNot) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(ADRELAY_SOURCE_DIR "/scenarios"))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    ASSERT_FALSE(files.empty());
    RunOptions messages;
    messages.messages = true;
    for (const auto& file : files) {
        Scenario s = load_scenario(file.string(), all_classes());
        s.options.step_every_frame = true;
        const auto stepped = run_scenario(s, all_classes(), messages);
        s.options.step_every_frame = false;
        const auto skipped = run_scenario(s, all_classes(), messages);
        EXPECT_EQ(text_of(*stepped), text_of(*skipped)) << file;
        EXPECT_EQ(stepped->frames(), skipped->frames()) << file;
        EXPECT_EQ(stepped->now_us(), skipped->now_us()) << file;
    }
}

const platform::Symbol kRest{"rest"};
const platform::Symbol kWake{"wake"};

// Logs its frames, and switches its own every-frame hook off and on again by
// disabling itself for a while.
class Ticker : public platform::BehaviourOf<Ticker> {
public:
    static platform::ClassInfo describe() {
        return platform::ClassBuilder<Ticker>("Ticker").method<&Ticker::rest>(kRest).build();
    }
    void on_start() override { engine().log("ticker start"); }
    void on_frame() override {
        if (++frames % 7 == 0) engine().log("tick " + std::to_string(frames));
        if (frames == 20) send(self(), kRest);
        if (frames == 45) engine().destroy(self());
    }
    void rest() { engine().set_enabled(ref(), false); }
    int frames = 0;
};

// Wakes every ticker it finds after a delay of its own.
class Waker : public platform::BehaviourOf<Waker> {
public:
    static platform::ClassInfo describe() {
        return platform::ClassBuilder<Waker>("Waker").method<&Waker::wake>(kWake).build();
    }
    void on_start() override { invoke(kWake, 1.3f); }
    void wake() {
        if (const platform::ObjectHandle t = engine().find("ticker"); !t.empty())
            for (platform::Behaviour* b : world->behaviours_of(t))
                engine().set_enabled(b->ref(), true);
    }
    World* world = nullptr;
};

TEST(Advance, HooksThatComeAndGoGiveTheSameTraceSteppedOrNot) {
    platform::ClassRegistry classes;
    classes.add<Ticker>();
    classes.add<Waker>();
    std::string traces[2];
    std::uint64_t frames[2];
    for (const bool step : {true, false}) {
        WorldOptions options;
        options.step_every_frame = step;
        options.frame_rate = 30; // frame times that do not fall on whole milliseconds
        World world(classes, {}, options);
        world.trace().set_messages(true);
        world.at(World::to_us(0.5001), [&] { world.spawn(object("ticker", {behaviour("Ticker")})); });
        world.at(World::to_us(0.6), [&] {
            const platform::ObjectHandle w = world.spawn(object("waker", {behaviour("Waker")}));
            world.find_behaviour<Waker>(w)->world = &world;
        });
        world.at(World::to_us(9), [&] { world.log("late"); });
        world.run_until(World::to_us(5));
        world.run_for(7);
        traces[step] = text_of(world);
        frames[step] = world.frames();
    }
    EXPECT_NE(traces[0].find("tick 42"), std::string::npos) << traces[0];
    EXPECT_EQ(traces[0], traces[1]);
    EXPECT_EQ(frames[0], frames[1]);
}

// An object given at a frame's instant starts in that frame when the world
// stopped before it, in the next when the frame ran first; the same whether
// the idle frame was stepped through or skipped.
TEST(Advance, InputAtAFrameInstantComesBeforeItsFrameOnlyWhenTheWorldStoppedBefore) {
    platform::ClassRegistry classes;
    classes.add<Ticker>();
    for (const bool step : {true, false})
        for (const bool before : {true, false}) {
            WorldOptions options;
            options.step_every_frame = step;
            World world(classes, {}, options);
            const std::int64_t instant = World::to_us(0.5); // frame 30 at 60 a second
            if (before)
                world.run_before_frame_at(instant);
            else
                world.run_until(instant);
            world.input_at(instant, [&] { world.spawn(object("ticker", {behaviour("Ticker")})); });
            world.run_until(World::to_us(1));
            const std::string trace = text_of(world);
            EXPECT_NE(trace.find(before ? "0.500 log ticker start" : "0.517 log ticker start"), std::string::npos)
                << "stepped " << step << ", before " << before << ":\n"
                << trace;
        }
}

} // namespace
} // namespace adrelay::sim
