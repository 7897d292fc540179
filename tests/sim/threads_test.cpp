// SDK answers that arrive on threads of their own. Built on its own so that
// the ThreadSanitizer preset compiles only this (see docs/conformance.md).

#include "adrelay/sim/world.h"

#include "adrelay/platform/callback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace adrelay::sim {
namespace {

using ::testing::ElementsAre;

// A fake SDK whose answers come from a pool of threads: a request carries the
// requester's callback, and a worker posts the call of it to the main loop.
class ThreadedSdk {
public:
    explicit ThreadedSdk(platform::Engine& engine, int threads) : engine_(engine) {
        for (int i = 0; i < threads; ++i)
            workers_.emplace_back([this] { work(); });
    }
    ~ThreadedSdk() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& w : workers_)
            w.join();
    }
    ThreadedSdk(const ThreadedSdk&) = delete;
    ThreadedSdk& operator=(const ThreadedSdk&) = delete;

    void request(platform::Callback<int> answer, int id) {
        {
            const std::lock_guard lock(mutex_);
            requests_.emplace_back(std::move(answer), id);
        }
        wake_.notify_one();
    }
    // Waits until `count` answers in all have been posted.
    void wait_for_posted(int count) {
        std::unique_lock lock(mutex_);
        posted_all_.wait(lock, [&] { return posted_ >= count; });
    }

private:
    void work() {
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
            if (requests_.empty()) return;
            auto [answer, id] = std::move(requests_.front());
            requests_.pop_front();
            lock.unlock();
            engine_.post_to_main_loop([answer = std::move(answer), id = id] { answer("loaded", id); });
            lock.lock();
            ++posted_;
            posted_all_.notify_all();
        }
    }

    platform::Engine& engine_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable posted_all_;
    std::deque<std::pair<platform::Callback<int>, int>> requests_;
    bool stopping_ = false;
    int posted_ = 0;
    std::vector<std::thread> workers_;
};

// What the loaders saw; touched on the main loop only.
struct Board {
    ThreadedSdk* sdk = nullptr;
    bool requesting = true;
    int next_id = 0;
    std::set<int> received;
    int doubled = 0;
    int after_destroy = 0;
};
Board* board = nullptr;

// Asks for a few loads every frame, as a waterfall does.
class Loader final : public platform::BehaviourOf<Loader> {
public:
    static platform::ClassInfo describe() { return platform::ClassBuilder<Loader>("Loader").build(); }
    void on_frame() override {
        for (int i = 0; i < 4; ++i)
            request();
    }
    // A request on the way out: however fast the SDK threads are, its answer
    // finds the loader gone.
    void on_destroy() override {
        destroyed_ = true;
        request();
    }
    void loaded(int id) {
        if (destroyed_) ++board->after_destroy;
        if (!board->received.insert(id).second) ++board->doubled;
    }

private:
    void request() {
        if (board != nullptr && board->requesting)
            board->sdk->request(platform::Callback<int>::bind<&Loader::loaded>(*this), board->next_id++);
    }
    bool destroyed_ = false;
};

const platform::ClassRegistry& classes() {
    static const platform::ClassRegistry registry = [] {
        platform::ClassRegistry r;
        r.add<Loader>();
        return r;
    }();
    return registry;
}

GameSpec two_scenes() {
    GameSpec game;
    game.first_scene = "a";
    game.templates.push_back(object("spare", {behaviour("Loader")}));
    for (const char* name : {"a", "b"})
        game.scenes.push_back(
            {name, {object("loader", {behaviour("Loader")}), object("other", {behaviour("Loader")})}});
    return game;
}

TEST(Threads, EveryAnswerFromSdkThreadsArrivesOnceOrIsDroppedWhileScenesChange) {
    World world(classes(), two_scenes());
    Board seen;
    board = &seen;
    {
        ThreadedSdk sdk(world, 4);
        seen.sdk = &sdk;
        world.boot();
        for (int step = 0; step < 600; ++step) {
            world.run_for(1.0 / 60);
            if (step % 50 == 49) world.load_scene(step % 100 == 49 ? "b" : "a");
            if (step % 7 == 3)
                if (const platform::ObjectHandle loader = world.lookup("loader")) world.destroy(loader);
            if (step % 7 == 5) world.spawn("spare");
        }
        seen.requesting = false;
        sdk.wait_for_posted(seen.next_id);
        world.run_for(1.0 / 60);
    }
    board = nullptr;

    EXPECT_GT(seen.next_id, 2000);
    EXPECT_GT(world.dropped(), 0u) << "no answer found its loader gone: the scene changes test nothing";
    EXPECT_EQ(seen.doubled, 0);
    EXPECT_EQ(seen.after_destroy, 0);
    EXPECT_EQ(seen.received.size() + world.dropped(), static_cast<std::size_t>(seen.next_id));
}

// On one thread the inbox is part of the deterministic run: an answer runs at
// the time it is taken in, ahead of what else is due then, and an idle world
// does not jump past it.
TEST(Threads, PostedAnswerRunsWhenTakenInAheadOfDueCallsAndWakesAnIdleWorld) {
    World world(classes(), {});
    std::vector<std::string> order;
    world.run_until(1'000'000);
    auto note = [&](std::string what) { order.push_back(what + "@" + std::to_string(world.now_us())); };
    world.at(1'000'000, [&] { note("due"); });
    world.post_to_main_loop([&] {
        note("answer");
        world.post_to_main_loop([&] { note("answer posted by an answer"); });
    });
    world.run_until(1'000'000);
    world.post_to_main_loop([&] { note("answer to an idle world"); });
    world.run_until(60'000'000);
    EXPECT_THAT(order, ElementsAre("answer@1000000", "answer posted by an answer@1000000", "due@1000000",
                                   "answer to an idle world@1000000"));

    world.post_to_main_loop([&] { note("after the end"); });
    world.kill();
    world.run_until(70'000'000);
    EXPECT_EQ(order.size(), 4u);
}

} // namespace
} // namespace adrelay::sim

namespace adrelay::platform {
namespace {

// Worlds on many threads look names up without a lock while others add
// them: every thread must see one id per name, and the table grows under
// the readers (a few thousand names, past its first size).
TEST(Symbols, NamesAddedAndLookedUpFromManyThreadsGetOneIdEach) {
    constexpr int kThreads = 8;
    constexpr int kNames = 3000;
    auto name = [](int i) { return "threads test name " + std::to_string(i); };
    std::vector<std::vector<std::uint32_t>> seen(kThreads, std::vector<std::uint32_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kNames; ++k) {
                const int i = (k * 7 + t * 397) % kNames; // all names, each thread from elsewhere
                const Symbol s(name(i));
                const Symbol found = Symbol::find(name(i));
                seen[t][i] = found.id() == s.id() && found.text() == name(i) ? s.id() : 0;
            }
        });
    for (std::thread& th : threads)
        th.join();
    std::set<std::uint32_t> ids;
    for (int i = 0; i < kNames; ++i) {
        for (int t = 0; t < kThreads; ++t)
            ASSERT_EQ(seen[t][i], seen[0][i]) << name(i) << " on thread " << t;
        ASSERT_NE(seen[0][i], 0u) << name(i);
        ids.insert(seen[0][i]);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kNames));
    EXPECT_TRUE(Symbol::find("threads test name never added").empty());
}

} // namespace
} // namespace adrelay::platform
