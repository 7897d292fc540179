#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

namespace adrelay::sim {

// The queue of things due at a virtual instant (delayed calls, timed world
// actions): they come out in order of due time, then of scheduling.
//
// A timing wheel rather than a binary heap, because a session keeps many
// calls pending and almost all of them fall due within a minute: scheduling
// one links it into its slot, and only the slot that comes due is sorted,
// so the cost per call stays flat however many are pending. Calls further
// out than the wheel reaches wait in a heap and move onto the wheel once,
// when it turns close enough.
//
// Every buffer grows with the most entries ever pending at once and is then
// reused, so a queue that has held n entries schedules and fires up to n
// more without allocating.
template <class Payload> class Scheduler {
public:
    static constexpr int kSlotShift = 14;        // a slot spans 16.384 ms, about a frame
    static constexpr std::int64_t kSlots = 4096; // so the wheel reaches 67 s ahead

    void push(std::int64_t due, Payload payload) {
        place(Entry{due, seq_++, store(due, std::move(payload))});
        ++size_;
    }

    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] std::size_t size() const { return size_; }

    // The earliest due time; only on a non-empty queue. Not const: finding
    // it may turn the wheel.
    [[nodiscard]] std::int64_t next_due() {
        settle();
        return ready_.back().due;
    }

    // Takes out the earliest entry; only on a non-empty queue.
    Payload pop() {
        settle();
        const std::uint32_t n = ready_.back().node;
        ready_.pop_back();
        --size_;
        Payload out = std::move(nodes_[n].payload);
        nodes_[n].next = free_;
        free_ = n;
        return out;
    }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    struct Node {
        std::int64_t due = 0;
        std::uint64_t seq = 0;
        std::uint32_t next = kNone; // in its slot's list, or in the free list
        Payload payload{};
    };
    struct Entry {
        std::int64_t due;
        std::uint64_t seq;
        std::uint32_t node;
    };
    // Strict order "falls due after": the ready list is kept in this order,
    // so the next entry is at its back; the far heap's top is its earliest.
    static bool later(const Entry& a, const Entry& b) { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }
    static std::int64_t turn_of(std::int64_t due) { return due >> kSlotShift; }
    static std::size_t index_of(std::int64_t turn) { return static_cast<std::size_t>(turn & (kSlots - 1)); }
    static constexpr std::size_t kWords = static_cast<std::size_t>(kSlots) / 64;

    std::uint32_t store(std::int64_t due, Payload&& payload) {
        std::uint32_t n = free_;
        if (n == kNone) {
            n = static_cast<std::uint32_t>(nodes_.size());
            nodes_.emplace_back();
            // ready_ and far_ never hold more than every node.
            ready_.reserve(nodes_.capacity());
            far_.reserve(nodes_.capacity());
        } else {
            free_ = nodes_[n].next;
        }
        Node& node = nodes_[n];
        node.due = due;
        node.seq = seq_;
        node.payload = std::move(payload);
        return n;
    }

    // ready_ holds every entry of the turns up to current_, sorted; the
    // wheel those of the next kSlots - 1 turns; far_ everything beyond.
    void place(const Entry& e) {
        const std::int64_t turn = turn_of(e.due);
        if (turn <= current_) {
            ready_.insert(std::lower_bound(ready_.begin(), ready_.end(), e, later), e);
        } else if (turn < current_ + kSlots) {
            const std::size_t i = index_of(turn);
            nodes_[e.node].next = heads_[i];
            heads_[i] = e.node;
            occupied_[i / 64] |= std::uint64_t{1} << (i % 64);
        } else {
            far_.push_back(e);
            std::push_heap(far_.begin(), far_.end(), later);
        }
    }

    // Makes ready_ hold the earliest entries, turning the wheel to the next
    // occupied slot (or, with the wheel empty, to the earliest far entry).
    void settle() {
        if (!ready_.empty()) return;
        const std::int64_t next = next_occupied();
        current_ = next >= 0 ? next : turn_of(far_.front().due);
        const std::size_t i = index_of(current_);
        occupied_[i / 64] &= ~(std::uint64_t{1} << (i % 64));
        for (std::uint32_t n = std::exchange(heads_[i], kNone); n != kNone; n = nodes_[n].next)
            ready_.push_back(Entry{nodes_[n].due, nodes_[n].seq, n});
        while (!far_.empty() && turn_of(far_.front().due) < current_ + kSlots) {
            std::pop_heap(far_.begin(), far_.end(), later);
            const Entry e = far_.back();
            far_.pop_back();
            if (turn_of(e.due) == current_)
                ready_.push_back(e);
            else
                place(e);
        }
        std::sort(ready_.begin(), ready_.end(), later);
    }

    // The first occupied turn after current_, or -1.
    [[nodiscard]] std::int64_t next_occupied() const {
        const std::size_t start = index_of(current_ + 1);
        std::size_t word = start / 64;
        std::uint64_t bits = occupied_[word] & (~std::uint64_t{0} << (start % 64));
        for (std::size_t scanned = 0; scanned <= kWords; ++scanned) {
            if (bits != 0) {
                const auto i = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                const auto ahead = (i + static_cast<std::size_t>(kSlots) - start) % static_cast<std::size_t>(kSlots);
                return current_ + 1 + static_cast<std::int64_t>(ahead);
            }
            word = (word + 1) % kWords;
            bits = occupied_[word];
        }
        return -1;
    }

    std::vector<Node> nodes_;
    std::uint32_t free_ = kNone;
    std::vector<Entry> ready_;
    std::vector<std::uint32_t> heads_ = std::vector<std::uint32_t>(kSlots, kNone);
    std::uint64_t occupied_[kWords] = {};
    std::vector<Entry> far_;   // a heap
    std::int64_t current_ = 0; // the last turn ready_ reaches to
    std::uint64_t seq_ = 0;
    std::size_t size_ = 0;
};

} // namespace adrelay::sim
