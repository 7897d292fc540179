#include "adrelay/sim/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace adrelay::sim {
namespace {

using Queue = Scheduler<int>;
constexpr std::int64_t kSlotUs = std::int64_t{1} << Queue::kSlotShift;
constexpr std::int64_t kReachUs = kSlotUs * Queue::kSlots;

std::vector<int> drain(Queue& q) {
    std::vector<int> out;
    while (!q.empty())
        out.push_back(q.pop());
    return out;
}

// The queue beside a plain list of (due, id), ids growing with scheduling:
// the smallest pair is what the queue must give next.
struct Checked {
    explicit Checked(std::uint32_t few = Queue::kFew) : q(few) {}
    void push(std::int64_t delay) {
        q.push(now + delay, next_id);
        reference.emplace_back(now + delay, next_id++);
    }
    // Takes the earliest out of both, and says where they differ.
    ::testing::AssertionResult pop() {
        const auto first = std::min_element(reference.begin(), reference.end());
        const auto [due, id] = *first;
        reference.erase(first);
        now = due;
        if (q.next_due() != due) return ::testing::AssertionFailure() << "next due " << q.next_due() << ", not " << due;
        if (const int got = q.pop(); got != id)
            return ::testing::AssertionFailure() << "popped " << got << ", not " << id;
        if (q.size() != reference.size()) return ::testing::AssertionFailure() << "size " << q.size();
        return ::testing::AssertionSuccess();
    }
    // What is left, in the order it must come out.
    std::vector<int> rest() {
        std::sort(reference.begin(), reference.end());
        std::vector<int> out;
        for (const auto& r : reference)
            out.push_back(std::get<1>(r));
        return out;
    }
    Queue q;
    std::vector<std::tuple<std::int64_t, int>> reference;
    std::int64_t now = 0;
    int next_id = 0;
};

TEST(Scheduler, EqualDueTimesComeOutInSchedulingOrderWhereverTheyWait) {
    // Same instant in the ready slot, further out on the wheel and beyond
    // its reach, where entries move onto the wheel before they are due.
    for (const std::int64_t due : {std::int64_t{0}, kSlotUs * 3 + 5, kReachUs * 2 + 7}) {
        Queue q;
        for (int i = 0; i < 50; ++i)
            q.push(due, i);
        std::vector<int> expected(50);
        for (int i = 0; i < 50; ++i)
            expected[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(drain(q), expected) << "due " << due;
    }
}

TEST(Scheduler, EntriesScheduledWhileDrainingKeepTheOrder) {
    // An entry pushed for the instant being drained goes after those already
    // there; one pushed earlier than the turn the wheel reached still comes
    // first; one a full turn of the wheel ahead lands in the right lap. The
    // same off the wheel and on it.
    for (const std::uint32_t few : {Queue::kFew, 0u}) {
        Queue q(few);
        q.push(kSlotUs * 10, 1);
        q.push(kSlotUs * 10, 2);
        EXPECT_EQ(q.next_due(), kSlotUs * 10); // turns the wheel to slot 10
        q.push(kSlotUs * 10, 3);
        q.push(kSlotUs * 2, 0);
        q.push(kSlotUs * 10 + kReachUs - 1, 5);
        q.push(kSlotUs * 11, 4);
        EXPECT_EQ(drain(q), (std::vector<int>{0, 1, 2, 3, 4, 5})) << "few " << few;
    }
}

TEST(Scheduler, MatchesAReferenceOrderUnderRandomUse) {
    // Interleaved pushes and pops with delays from zero to hours, clustered
    // so equal due times are common.
    std::mt19937_64 random(7);
    Checked c;
    for (int step = 0; step < 20000; ++step) {
        if (random() % 3 != 0 || c.reference.empty()) {
            // Mostly within a minute; some minutes to hours out, past each
            // level of the wheel and into the heap beyond its last (hours).
            const std::uint64_t kind = random() % 16;
            c.push(kind == 0  ? static_cast<std::int64_t>(random() % (std::int64_t{1} << 35))
                   : kind < 4 ? static_cast<std::int64_t>(random() % (3 * kReachUs))
                              : static_cast<std::int64_t>(random() % 64) * 1000);
        } else {
            ASSERT_TRUE(c.pop()) << "step " << step;
        }
    }
    EXPECT_EQ(drain(c.q), c.rest());
}

TEST(Scheduler, EqualDueTimesKeepSchedulingOrderAcrossLevels) {
    // Calls for one instant scheduled from hours, minutes and seconds before
    // it wait in the far heap, the second level and the wheel, and meet in
    // one slot; a crowded slot (sorted, not ordered by insertion) and the
    // last instant there is keep the order too.
    const std::int64_t target = kReachUs * 300 + 12345;
    for (const int crowd : {1, 40}) {
        Queue q(0); // the wheel alone, however few wait
        std::vector<int> expected;
        int id = 0;
        for (const std::int64_t at : {std::int64_t{0}, kReachUs * 250, target - kReachUs * 2, target - kSlotUs}) {
            // A marker runs the queue up to `at`; then the target is scheduled.
            q.push(at, -1);
            ASSERT_EQ(q.pop(), -1);
            for (int k = 0; k < crowd; ++k) {
                q.push(target, id);
                expected.push_back(id++);
            }
        }
        q.push(target - 1, -2);
        q.push(INT64_MAX, -3);
        q.push(INT64_MAX, -4);
        expected.insert(expected.begin(), -2);
        expected.push_back(-3);
        expected.push_back(-4);
        EXPECT_EQ(drain(q), expected) << "crowd " << crowd;
    }
}

TEST(Scheduler, MatchesAReferenceAcrossWrapsAndLevels) {
    // Many laps of the wheel, with delays on the edges of its groups and of
    // the second level's reach, in the past, and at once; on the wheel
    // alone, and with few entries kept off it.
    for (std::uint64_t seed = 1; seed <= 6; ++seed) {
        std::mt19937_64 random(seed);
        Checked c(seed % 2 == 0 ? 0 : Queue::kFew);
        for (int step = 0; step < 6000; ++step) {
            if (random() % 2 == 0 || c.reference.empty()) {
                const auto edge = static_cast<std::int64_t>(random() % 3) - 1;
                std::int64_t delay = 0;
                switch (random() % 6) {
                case 0: delay = static_cast<std::int64_t>(random() % 5) * kReachUs + edge; break;
                case 1: delay = (255 + static_cast<std::int64_t>(random() % 4)) * kReachUs + edge; break;
                case 2: delay = -static_cast<std::int64_t>(random() % 5000); break;
                case 3: delay = 0; break;
                case 4: delay = static_cast<std::int64_t>(random() % (3 * kReachUs)); break;
                default: delay = static_cast<std::int64_t>(random() % 8) * kSlotUs; break;
                }
                c.push(delay);
            } else {
                ASSERT_TRUE(c.pop()) << "seed " << seed << " step " << step;
            }
        }
        EXPECT_EQ(drain(c.q), c.rest()) << "seed " << seed;
    }
}

TEST(Scheduler, MatchesAReferenceAroundTheFewItKeepsOffTheWheel) {
    // The queue fills to a length on either side of the few it keeps in
    // order without the wheel and drains to empty, again and again: entries
    // move onto the wheel while others wait at equal and earlier times, and
    // an empty queue starts off the wheel again.
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        std::mt19937_64 random(seed);
        Checked c;
        bool filling = true;
        std::size_t target = Queue::kFew;
        int crossings = 0;
        for (int step = 0; step < 20000; ++step) {
            if (filling && c.reference.size() >= target) {
                filling = false;
                crossings += target > Queue::kFew ? 1 : 0;
            } else if (!filling && c.reference.empty()) {
                filling = true;
                target = Queue::kFew / 2 + random() % (Queue::kFew * 3 / 2);
            }
            if (c.reference.empty() || (filling ? random() % 4 != 0 : random() % 4 == 0))
                c.push(random() % 3 == 0 ? -static_cast<std::int64_t>(random() % 3)
                                         : static_cast<std::int64_t>(random() % 5) * kSlotUs / 2);
            else
                ASSERT_TRUE(c.pop()) << "seed " << seed << " step " << step;
        }
        EXPECT_GT(crossings, 20) << "seed " << seed;
    }
}

TEST(Scheduler, PayloadsMoveInAndOut) {
    Scheduler<std::string> q;
    q.push(5, std::string(100, 'b'));
    q.push(1, "a");
    EXPECT_EQ(q.pop(), "a");
    q.push(2, "c");
    EXPECT_EQ(q.pop(), "c");
    EXPECT_EQ(q.pop(), std::string(100, 'b'));
    EXPECT_TRUE(q.empty());
}

} // namespace
} // namespace adrelay::sim
