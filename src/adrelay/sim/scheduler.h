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
// A timing wheel of three levels rather than a binary heap, because a
// session keeps many calls pending and almost all of them fall due within a
// minute. Level 0 has 256 slots of 1.024 ms, one window of 262 ms; level 1
// 256 slots of such a window (67 s); level 2 256 slots of 67 s (4.8 hours);
// calls beyond wait in a heap. A call goes into the slot of the lowest level
// whose window it shares with the wheel's position, in that slot's newest
// block. When the wheel reaches a higher slot, its calls are dealt into the
// levels below (each call moves at most twice), and only the level-0 slot
// that comes due is sorted. So the cost per call stays flat however many
// are pending, and what scheduling touches (the newest block of 768 slots)
// stays in cache: the blocks filled earlier are read only when their slot
// comes up, several calls to each cache miss.
//
// Payloads should be small and cheap to move: they are moved into and out of
// the blocks and when a slot is sorted.
//
// Every buffer grows with the most entries ever pending at once and is then
// reused, so a queue that has held n entries schedules and fires up to n
// more without allocating.
template <class Payload> class Scheduler {
public:
    static constexpr int kSlotShift = 10; // a level-0 slot spans 1.024 ms
    // Level-0 slots the first two levels reach from a window's start: 67 s.
    static constexpr std::int64_t kSlots = std::int64_t{1} << 16;

    void push(std::int64_t due, Payload payload) {
        if (++size_ > ready_.capacity()) [[unlikely]] {
            // The ready list and the far heap never hold more than every
            // entry pending: grown here, they never grow while filling.
            ready_.reserve(std::bit_ceil(size_));
            far_.reserve(std::bit_ceil(size_));
        }
        place(Entry{due, seq_++, std::move(payload)});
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
        Payload out = std::move(ready_.back().payload);
        ready_.pop_back();
        --size_;
        return out;
    }

private:
    static constexpr int kLevelShift = 8;
    static constexpr std::int64_t kPerLevel = std::int64_t{1} << kLevelShift; // slots of a level
    static constexpr std::size_t kWords = static_cast<std::size_t>(kPerLevel) / 64;
    static constexpr std::uint32_t kNone = UINT32_MAX;
    struct Entry {
        std::int64_t due;
        std::uint64_t seq;
        Payload payload;
    };
    // Entries of one slot; a slot's blocks are a list, the newest first.
    static constexpr std::uint32_t kPerBlock = 8;
    struct Block {
        Entry entries[kPerBlock];
        std::uint32_t count = 0;
        std::uint32_t next = kNone; // in its slot's list, or in the free list
    };
    struct Level {
        std::uint32_t heads[kPerLevel];
        std::uint64_t occupied[kWords] = {};
        Level() { std::fill(std::begin(heads), std::end(heads), kNone); }
        // The first occupied slot at or after `from`, or -1; no wrapping.
        [[nodiscard]] std::int64_t first_from(std::int64_t from) const {
            if (from >= kPerLevel) return -1;
            auto word = static_cast<std::size_t>(from) / 64;
            std::uint64_t bits = occupied[word] & (~std::uint64_t{0} << (from % 64));
            while (true) {
                if (bits != 0) return static_cast<std::int64_t>(word * 64) + std::countr_zero(bits);
                if (++word == kWords) return -1;
                bits = occupied[word];
            }
        }
    };

    // Strict order "falls due after": the ready list is kept in this order,
    // so the next entry is at its back; the far heap's top is its earliest.
    static bool later(const Entry& a, const Entry& b) { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }
    static std::int64_t turn_of(std::int64_t due) { return due >> kSlotShift; }
    static std::size_t index_of(std::int64_t n) { return static_cast<std::size_t>(n & (kPerLevel - 1)); }

    std::uint32_t new_block() {
        if (free_ == kNone) {
            blocks_.emplace_back();
            return static_cast<std::uint32_t>(blocks_.size() - 1);
        }
        const std::uint32_t b = free_;
        free_ = blocks_[b].next;
        blocks_[b].count = 0;
        return b;
    }

    void add(Level& level, std::size_t i, Entry&& e) {
        std::uint32_t b = level.heads[i];
        if (b == kNone || blocks_[b].count == kPerBlock) {
            const std::uint32_t fresh = new_block();
            blocks_[fresh].next = b;
            level.heads[i] = b = fresh;
            level.occupied[i / 64] |= std::uint64_t{1} << (i % 64);
        }
        Block& block = blocks_[b];
        block.entries[block.count++] = std::move(e);
    }

    // Empties a slot of `level`, handing each entry to `take`, oldest block
    // last (the order within a slot is restored by sorting or by placing).
    // `take` may add blocks, moving them all: each is found by its index,
    // and an entry is moved out of its block before it is handed on.
    template <class Take> void empty_slot(Level& level, std::size_t i, Take&& take) {
        level.occupied[i / 64] &= ~(std::uint64_t{1} << (i % 64));
        for (std::uint32_t b = std::exchange(level.heads[i], kNone); b != kNone;) {
            const std::uint32_t count = blocks_[b].count;
            for (std::uint32_t k = 0; k < count; ++k) {
                Entry e = std::move(blocks_[b].entries[k]);
                take(std::move(e));
            }
            const std::uint32_t next_block = blocks_[b].next;
            blocks_[b].next = free_;
            free_ = b;
            b = next_block;
        }
    }

    // The digit of `turn` at `level`: its slot there.
    static std::size_t digit(std::int64_t turn, int level) { return index_of(turn >> (kLevelShift * level)); }

    // ready_ holds every entry of the turns up to current_, sorted. Beyond,
    // an entry is at the lowest level whose window it shares with base_ (the
    // first turn of level 0's window), or in far_ when it shares none.
    void place(Entry&& e) {
        const std::int64_t turn = turn_of(e.due);
        if (turn <= current_) {
            const auto at = std::lower_bound(ready_.begin(), ready_.end(), e, later);
            ready_.insert(at, std::move(e));
            return;
        }
        for (int level = 0; level < kLevels; ++level) {
            if ((turn >> (kLevelShift * (level + 1))) == (base_ >> (kLevelShift * (level + 1)))) {
                add(levels_[level], digit(turn, level), std::move(e));
                return;
            }
        }
        far_.push_back(std::move(e));
        std::push_heap(far_.begin(), far_.end(), later);
    }

    // Makes ready_ hold the earliest entries: the next occupied slot of level
    // 0 in its window; else the window of the next occupied slot higher up
    // (or of the far heap's earliest), whose entries are dealt down first.
    void settle() {
        if (!ready_.empty()) return;
        while (true) {
            if (const std::int64_t i = levels_[0].first_from(current_ + 1 - base_); i >= 0) {
                current_ = base_ + i;
                empty_slot(levels_[0], static_cast<std::size_t>(i),
                           [this](Entry&& e) { ready_.push_back(std::move(e)); });
                std::sort(ready_.begin(), ready_.end(), later);
                return;
            }
            int level = 1;
            std::int64_t next = -1;
            for (; level < kLevels; ++level) {
                const int shift = kLevelShift * level;
                if (const std::int64_t j =
                        levels_[level].first_from(static_cast<std::int64_t>(digit(base_, level)) + 1);
                    j >= 0) {
                    next = ((base_ >> (shift + kLevelShift) << kLevelShift) + j) << shift;
                    break;
                }
            }
            if (next < 0) next = turn_of(far_.front().due) >> (kLevelShift * kLevels) << (kLevelShift * kLevels);
            base_ = next;
            current_ = next - 1;
            if (level < kLevels) {
                empty_slot(levels_[level], digit(next, level), [this](Entry&& e) { place(std::move(e)); });
            } else {
                while (!far_.empty() &&
                       turn_of(far_.front().due) >> (kLevelShift * kLevels) == next >> (kLevelShift * kLevels)) {
                    std::pop_heap(far_.begin(), far_.end(), later);
                    Entry e = std::move(far_.back());
                    far_.pop_back();
                    place(std::move(e));
                }
            }
        }
    }

    std::vector<Block> blocks_;
    std::uint32_t free_ = kNone; // the free blocks
    std::vector<Entry> ready_;
    static constexpr int kLevels = 3;
    Level levels_[kLevels];
    std::vector<Entry> far_;    // a heap
    std::int64_t current_ = -1; // the last turn ready_ reaches to
    std::int64_t base_ = 0;     // the first turn of level 0's window
    std::uint64_t seq_ = 0;
    std::size_t size_ = 0;
};

} // namespace adrelay::sim
