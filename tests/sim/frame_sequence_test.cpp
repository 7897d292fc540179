// The main loop on its own, driven by a host that writes down what it is
// asked to run: the order of due items, world actions and frames at one
// instant, where run_until and run_before_frame_at stop, which idle frames
// are skipped, what counts as a step, and posted answers first.
#include "adrelay/sim/frame_sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace adrelay::sim {
namespace {

class Spinner : public platform::BehaviourOf<Spinner> {
public:
    static platform::ClassInfo describe() { return platform::ClassBuilder<Spinner>("Spinner").build(); }
    void on_frame() override {
        ++frames;
        if (then) then(frames);
    }
    int frames = 0;
    std::function<void(int)> then; // what the hook does at its n-th frame
};

// Runs what the sequence hands it, and writes each step down with its time.
struct Host {
    explicit Host(FrameSequence& s) : seq(s) {}
    bool scene_pending() const { return false; }
    bool run_posted() {
        if (!seq.posted()) return false;
        for (const auto& answer : seq.take_posted())
            answer();
        return true;
    }
    bool run_input(std::int64_t) { return false; }
    void run_due(FrameSequence::Due& item) {
        if (item.action != FrameSequence::kNoAction)
            seq.take_action(item.action)();
        else
            log.push_back(std::to_string(seq.now_us()) + " call " + std::string(item.name.text()));
    }
    void run_frame() {
        log.push_back(std::to_string(seq.now_us()) + " frame");
        seq.run_hooks();
    }
    void note(const std::string& what) { log.push_back(std::to_string(seq.now_us()) + " " + what); }
    FrameSequence& seq;
    std::vector<std::string> log;
};

class Sequence : public ::testing::Test {
protected:
    // 10 frames a second: one every 100 000 µs.
    Sequence() : seq(10, false), host(seq) {}
    void action_at(std::int64_t t, const std::string& what, bool outside = false) {
        seq.schedule_action(
            t, [this, what] { host.note(what); }, outside);
    }
    // A behaviour with an every-frame hook, live.
    Spinner& spin() {
        info = Spinner::describe();
        rec.alive = true;
        rec.info = &info;
        rec.instance = info.make();
        seq.join(rec, 1);
        seq.set_hooks(rec, true);
        return static_cast<Spinner&>(*rec.instance);
    }
    FrameSequence seq;
    Host host;
    platform::ClassInfo info;
    BehaviourRec rec;
};

TEST_F(Sequence, DueItemsComeInTimeThenSchedulingOrderAndBeforeTheFrameOfTheirInstant) {
    spin();
    seq.schedule_call(100'000, {1, 1}, platform::Symbol("second"));
    action_at(100'000, "third");
    seq.schedule_call(50'000, {1, 1}, platform::Symbol("first"));
    seq.advance(host, 100'000, true);
    EXPECT_EQ(host.log, (std::vector<std::string>{"0 frame", "50000 call first", "100000 call second", "100000 third",
                                                  "100000 frame"}));
    EXPECT_EQ(seq.frames(), 2u);
    EXPECT_EQ(seq.now_us(), 100'000);
}

TEST_F(Sequence, StoppingBeforeAFrameLeavesItForWhatComesNext) {
    spin();
    seq.advance(host, 100'000, false);
    EXPECT_EQ(host.log, std::vector<std::string>{"0 frame"});
    EXPECT_EQ(seq.now_us(), 100'000);
    action_at(100'000, "given at the frame's instant");
    seq.advance(host, 100'000, true);
    EXPECT_EQ(host.log.back(), "100000 frame");
    EXPECT_EQ(host.log[1], "100000 given at the frame's instant");
}

TEST_F(Sequence, IdleFramesAreSkippedButCountedAndAreNoSteps) {
    action_at(250'000, "inside", false);
    action_at(250'000, "outside", true);
    seq.schedule_call(1'000'000, {1, 1}, platform::Symbol("late"));
    seq.advance(host, 2'000'000, true);
    // Nothing but the due items ran: no frame had a hook to run.
    EXPECT_EQ(host.log, (std::vector<std::string>{"250000 inside", "250000 outside", "1000000 call late"}));
    EXPECT_EQ(seq.steps(), 2u); // the outside action is no step
    EXPECT_EQ(seq.frames(), 21u);
    EXPECT_EQ(seq.now_us(), 2'000'000);

    // The same with every frame stepped: the same frames, and each a step
    // only when it runs a hook.
    FrameSequence stepped(10, true);
    Host other(stepped);
    stepped.schedule_call(1'000'000, {1, 1}, platform::Symbol("late"));
    stepped.advance(other, 2'000'000, true);
    EXPECT_EQ(stepped.frames(), 21u);
    EXPECT_EQ(stepped.steps(), 1u);
    EXPECT_EQ(other.log.size(), 22u);
}

TEST_F(Sequence, FramesWithALiveHookAreStepsUntilItGoes) {
    Spinner& s = spin();
    seq.advance(host, 200'000, true);
    EXPECT_EQ(s.frames, 3);
    EXPECT_EQ(seq.steps(), 3u);
    seq.set_hooks(rec, false);
    seq.advance(host, 1'000'000, true);
    EXPECT_EQ(s.frames, 3);
    EXPECT_EQ(seq.steps(), 3u);
    EXPECT_EQ(seq.frames(), 11u);
}

// Frames that run hooks follow one another quickly, but what a hook starts
// still comes between them in the loop's order: a call it schedules before
// the next frame, an answer it posts, the end.
TEST_F(Sequence, WhatAHookStartsComesBeforeTheNextFrame) {
    Spinner& s = spin();
    s.then = [this](int n) {
        host.note("hook " + std::to_string(n));
        if (n == 2) seq.schedule_call(seq.now_us() + 1, {1, 1}, platform::Symbol("soon"));
        if (n == 3) seq.post([this] { host.note("posted"); });
        if (n == 5) seq.end();
    };
    seq.advance(host, 1'000'000, true);
    EXPECT_EQ(host.log, (std::vector<std::string>{"0 frame", "0 hook 1", "100000 frame", "100000 hook 2",
                                                  "100001 call soon", "200000 frame", "200000 hook 3", "200000 posted",
                                                  "300000 frame", "300000 hook 4", "400000 frame", "400000 hook 5"}));
    EXPECT_EQ(seq.now_us(), 400'000);
}

TEST_F(Sequence, PostedAnswersRunFirstAndTheEndStopsTheLoop) {
    action_at(0, "due now");
    seq.post([this] { host.note("posted"); });
    action_at(300'000, "ends", false);
    seq.schedule_action(
        300'000, [this] { seq.end(); }, false);
    action_at(300'000, "after the end");
    seq.advance(host, 1'000'000, true);
    EXPECT_EQ(host.log, (std::vector<std::string>{"0 posted", "0 due now", "300000 ends"}));
    EXPECT_TRUE(seq.ended());
    EXPECT_EQ(seq.now_us(), 300'000); // an ended process keeps the time it ended at
}

// Frame n falls at n * 1e6 / rate µs, rounded down, whether the loop steps
// to it frame by frame or jumps to it past idle frames; rates that do not
// divide a second carry the rest from frame to frame.
TEST(FrameTime, FramesFallAtTheirOwnMicrosecondStepByStepAndAfterJumps) {
    for (const int rate : {7, 10, 60, 144, 999'983, 2'000'000}) {
        FrameSequence seq(rate, false);
        Host host(seq);
        platform::ClassInfo info = Spinner::describe();
        BehaviourRec rec;
        rec.alive = true;
        rec.info = &info;
        rec.instance = info.make();
        seq.join(rec, 1);
        const auto frame_us = [rate](std::uint64_t n) { return std::to_string(n * 1'000'000ULL / rate) + " frame"; };
        const std::int64_t twenty_frames = 20'000'000 / rate;
        // Stepping: a live hook runs every frame.
        seq.set_hooks(rec, true);
        seq.advance(host, twenty_frames, true);
        for (std::size_t n = 0; n < host.log.size(); ++n)
            ASSERT_EQ(host.log[n], frame_us(n)) << "rate " << rate;
        const std::uint64_t stepped = host.log.size();
        // Jumping: idle frames before a call due far ahead are skipped, and
        // stepping goes on from the frame jumped to.
        seq.set_hooks(rec, false);
        host.log.clear();
        const std::int64_t due = 5'123'457;
        seq.schedule_action(
            due, [&] { seq.set_hooks(rec, true); }, false);
        seq.advance(host, due + twenty_frames, true);
        ASSERT_FALSE(host.log.empty()) << "rate " << rate;
        const std::uint64_t first = (static_cast<std::uint64_t>(due) * rate + 999'999) / 1'000'000;
        ASSERT_GT(first, stepped);
        for (std::size_t i = 0; i < host.log.size(); ++i)
            ASSERT_EQ(host.log[i], frame_us(first + i)) << "rate " << rate << ", frame " << i << " after the jump";
    }
}

TEST(FrameTime, DelaysBecomeWholeMicroseconds) {
    struct Case {
        double seconds;
        std::int64_t us;
    };
    const Case cases[] = {
        {-1, 0},
        {std::nan(""), 0},
        {0, 0},
        {1.5, 1'500'000},
        {0.0000004, 0},
        {0.0000006, 1},
        {std::numeric_limits<double>::infinity(), 1'000'000'000'000'000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameSequence::to_us(c.seconds), c.us) << c.seconds;
    // Rounded as the library rounds, halves away from zero: delays come as
    // floats, and the trace's times depend on every microsecond.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200'000; ++i) {
        const double seconds = i % 2 == 0 ? static_cast<double>(std::uniform_real_distribution<float>(0, 4000)(random))
                                          : (static_cast<double>(random() % 4'000'000'000ULL) + 0.5) / 1e6;
        ASSERT_EQ(FrameSequence::to_us(seconds), std::llround(seconds * 1e6)) << seconds;
    }
}

} // namespace
} // namespace adrelay::sim
