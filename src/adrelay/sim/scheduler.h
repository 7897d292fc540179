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
// calls pending and almost all of them fall due within a minute. A slot
// spans 1.024 ms; a group is 2^16 slots (67 s). The wheel holds the whole
// of the group the queue has reached and of the next, 2^17 slots, so a call
// up to 67 s ahead goes straight into its slot and never moves again. Its
// slot heads (512 KB when all are in use) stay in a core's cache, where
// finer slots would spill out of it. Calls
// further out wait in a second level of 256 groups (4.8 hours), dealt into
// the wheel when it reaches the group before theirs, and beyond that in a
// heap that feeds the second level.
//
// A slot is a list of nodes, newest first, and nothing else orders them:
// every list holds its calls of one due time newest first (the second
// level's lists are turned round as they are dealt), so equal due times
// come out in scheduling order without a sequence number, and a node is 32
// bytes for the world's payload, two to a cache line. A slot of one or two
// calls is ordered without a branch on which; the first two nodes of the
// slots a little ahead are fetched into the cache as each slot is taken.
// The wheel's slots live in pages of 256, made when a call first lands in
// them and given back when their last call goes, so a queue of a few calls
// costs a few pages.
//
// A queue of few entries is none of that: up to kFew of them wait in a
// short array in order, the earliest at its end, where it is taken from. A
// new entry goes in before those due no later, which are moved up one: in a
// session those are the few due soon, while the calls and script actions
// further out stay where they are. The first push past kFew moves them all
// onto the wheel, in order, and the wheel stays in use until it is empty
// again. A session keeps a handful of calls pending; the wheel is for worlds
// that keep thousands.
//
// Payloads should be small and cheap to move, and default-constructible.
//
// Every buffer grows with the most entries ever pending at once and is then
// reused, so a queue that has held n entries schedules and fires up to n
// more without allocating.
template <class Payload> class Scheduler {
public:
    static constexpr int kSlotShift = 10; // a slot spans 1.024 ms
    static constexpr int kGroupShift = 16;
    // Slots of a group: the wheel reaches at least this far ahead (67 s).
    static constexpr std::int64_t kSlots = std::int64_t{1} << kGroupShift;
    // Entries kept in order without the wheel.
    static constexpr std::uint32_t kFew = 32;

    // `few`: how many entries wait off the wheel (at most kFew; 0: the wheel alone).
    explicit Scheduler(std::uint32_t few = kFew)
        : nodes_(1, Node{INT64_MAX, Payload{}, kNone}), pages_(1), blocks_(1), few_limit_(std::min(few, kFew)) {}

    void push(std::int64_t due, Payload payload) {
        if (!on_wheel_) [[likely]] {
            if (few_n_ < few_limit_) [[likely]] {
                ++size_;
                // Those due no later come out first: they move up one.
                std::uint32_t at = few_n_++;
                for (; at > 0 && few_[at - 1].due <= due; --at)
                    few_[at] = std::move(few_[at - 1]);
                few_[at].due = due;
                few_[at].payload = std::move(payload);
                return;
            }
            spill_few();
        }
        push_on_wheel(due, std::move(payload));
    }

    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] std::size_t size() const { return size_; }

    // The earliest due time; only on a non-empty queue. Not const: finding
    // it may turn the wheel.
    [[nodiscard]] std::int64_t next_due() {
        if (!on_wheel_) [[likely]]
            return few_[few_n_ - 1].due;
        if (ready_n_ == 0) [[unlikely]]
            refill();
        return nodes_[ready_[ready_n_ - 1]].due;
    }

    // Takes out the earliest entry; only on a non-empty queue.
    Payload pop() {
        --size_;
        if (!on_wheel_) [[likely]] {
            return std::move(few_[--few_n_].payload);
        }
        if (ready_n_ == 0) [[unlikely]]
            refill();
        const std::uint32_t n = ready_[--ready_n_];
        free_[free_n_++] = n;
        if (size_ == 0) on_wheel_ = false;
        return std::move(nodes_[n].payload);
    }

private:
    struct FewEntry {
        std::int64_t due = 0;
        Payload payload{};
    };

    // The array is full: its entries go onto the wheel, earliest first, so
    // that equal due times keep their order there.
    [[gnu::noinline]] void spill_few() {
        size_ -= few_n_;
        on_wheel_ = true;
        while (few_n_ > 0) {
            --few_n_;
            push_on_wheel(few_[few_n_].due, std::move(few_[few_n_].payload));
        }
    }

    void push_on_wheel(std::int64_t due, Payload&& payload) {
        if (++size_ > reserved_) [[unlikely]]
            grow();
        const std::int64_t turn = turn_of(due);
        // After the turn reached and before the end of the next group.
        if (static_cast<std::uint64_t>(turn - current_ - 1) < near_span_) [[likely]] {
            link_near(new_node(due, std::move(payload)), turn);
            return;
        }
        place_other(due, std::move(payload), turn);
    }

    // Node 0 is a sentinel that falls due last and ends every list; page 0
    // is a page with nothing in it, where every unmade page points.
    static constexpr std::uint32_t kNone = 0;
    static constexpr std::int64_t kRing = 2 * kSlots; // the wheel's slots
    static constexpr int kPageShift = 8;
    static constexpr std::uint32_t kPageSlots = 1u << kPageShift;
    static constexpr std::uint32_t kPages = static_cast<std::uint32_t>(kRing) >> kPageShift;
    static constexpr std::uint32_t kGroups = 256; // of the second level
    static constexpr std::size_t kSmall = 16;     // a slot sorted by insertion
    // How many slots ahead a slot's first node is fetched (16 ms), and its
    // second at half that.
    static constexpr std::uint32_t kAhead = 16;
    struct Node {
        std::int64_t due;
        Payload payload;
        std::uint32_t next;
    };
    struct Entry {
        std::int64_t due = 0;
        Payload payload{};
    };
    static constexpr std::uint32_t kPerBlock = 8;
    struct Block {
        Entry entries[kPerBlock];
        std::uint32_t count = 0;
        std::uint32_t next = kNone;
    };
    struct Page {
        std::uint64_t occupied[kPageSlots / 64] = {};
        std::uint32_t heads[kPageSlots] = {};
    };
    // Beyond the second level; the sequence number orders equal due times.
    struct FarEntry {
        std::int64_t due;
        std::uint64_t seq;
        Payload payload;
    };
    // A slot of three entries or more, sorted: by due time, then by place in
    // the list (newest first).
    struct Key {
        std::int64_t due;
        std::uint32_t rank;
        std::uint32_t node;
    };

    static std::int64_t turn_of(std::int64_t due) { return due >> kSlotShift; }
    static std::int64_t group_of(std::int64_t turn) { return turn >> kGroupShift; }
    // Strict order "falls due after": the far heap's top is its earliest.
    static bool later(const FarEntry& a, const FarEntry& b) { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }

    // The first set bit at or after `from`, or -1; no wrapping.
    template <std::size_t N> static std::int64_t first_from(const std::uint64_t (&bits)[N], std::uint32_t from) {
        if (from >= N * 64) return -1;
        std::size_t word = from / 64;
        std::uint64_t b = bits[word] & (~std::uint64_t{0} << (from % 64));
        while (true) {
            if (b != 0) return static_cast<std::int64_t>(word * 64) + std::countr_zero(b);
            if (++word == N) return -1;
            b = bits[word];
        }
    }
    // The same, wrapping round once.
    template <std::size_t N> static std::int64_t first_round(const std::uint64_t (&bits)[N], std::uint32_t from) {
        const std::int64_t i = first_from(bits, from);
        return i >= 0 ? i : first_from(bits, 0);
    }

    [[gnu::noinline]] void grow() {
        // Nodes, the ready list and the far heap never hold more than every
        // entry pending, nor the wheel more pages than entries.
        const std::size_t n = std::max<std::size_t>(std::bit_ceil(size_), 2);
        reserved_ = n;
        nodes_.reserve(n + 1);
        free_.resize(n);
        ready_.resize(n);
        keys_.reserve(n);
        far_.reserve(n);
        pages_.reserve(std::min<std::size_t>(n, kPages) + 1);
        // Full blocks, and one not full in each group.
        blocks_.reserve(n / kPerBlock + kGroups + 1);
    }

    std::uint32_t new_node(std::int64_t due, Payload&& payload) {
        if (free_n_ == 0) [[unlikely]] {
            nodes_.push_back(Node{due, std::move(payload), kNone});
            return static_cast<std::uint32_t>(nodes_.size() - 1);
        }
        const std::uint32_t n = free_[--free_n_];
        Node& node = nodes_[n];
        node.due = due;
        node.payload = std::move(payload);
        return n;
    }

    // current_ or near_end_ moved.
    void moved() { near_span_ = static_cast<std::uint64_t>(near_end_ - current_ - 1); }

    // An entry that does not go straight onto the wheel.
    [[gnu::noinline]] void place_other(std::int64_t due, Payload&& payload, std::int64_t turn) {
        if (turn <= current_) {
            // Into the ready list, after every entry there due at the same
            // time or earlier, which are nearer its back.
            std::size_t at = 0;
            while (at < ready_n_ && nodes_[ready_[at]].due > due)
                ++at;
            std::copy_backward(ready_.begin() + static_cast<std::ptrdiff_t>(at),
                               ready_.begin() + static_cast<std::ptrdiff_t>(ready_n_),
                               ready_.begin() + static_cast<std::ptrdiff_t>(ready_n_ + 1));
            ready_[at] = new_node(due, std::move(payload));
            ++ready_n_;
        } else if (group_of(turn) - group_of(current_) <= kGroups) {
            add_to_group(group_of(turn), due, std::move(payload));
        } else {
            far_.push_back(FarEntry{due, far_seq_++, std::move(payload)});
            std::push_heap(far_.begin(), far_.end(), later);
        }
    }

    void link_near(std::uint32_t n, std::int64_t turn) {
        const auto s = static_cast<std::uint32_t>(turn & (kRing - 1));
        const std::uint32_t p = s >> kPageShift;
        std::uint32_t pg = page_of_[p];
        if (pg == 0) [[unlikely]]
            pg = new_page(p);
        Page& page = pages_[pg];
        const std::uint32_t i = s & (kPageSlots - 1);
        nodes_[n].next = page.heads[i];
        page.heads[i] = n;
        page.occupied[i / 64] |= std::uint64_t{1} << (i % 64);
    }

    // Appends an entry to a group of the second level, in a block of its
    // chain: dealt oldest first, the chain is read block by block.
    void add_to_group(std::int64_t group, std::int64_t due, Payload&& payload) {
        const auto i = static_cast<std::uint32_t>(group & (kGroups - 1));
        std::uint32_t b = group_tails_[i];
        if (b == kNone || blocks_[b].count == kPerBlock) {
            std::uint32_t fresh = free_block_;
            if (fresh == kNone) {
                blocks_.emplace_back();
                fresh = static_cast<std::uint32_t>(blocks_.size() - 1);
            } else {
                free_block_ = blocks_[fresh].next;
            }
            blocks_[fresh].count = 0;
            blocks_[fresh].next = kNone;
            if (b == kNone) {
                group_heads_[i] = fresh;
                group_bits_[i / 64] |= std::uint64_t{1} << (i % 64);
            } else {
                blocks_[b].next = fresh;
            }
            group_tails_[i] = b = fresh;
        }
        Block& block = blocks_[b];
        block.entries[block.count].due = due;
        block.entries[block.count].payload = std::move(payload);
        ++block.count;
    }

    [[gnu::noinline]] std::uint32_t new_page(std::uint32_t p) {
        std::uint32_t pg = free_page_;
        if (pg == 0) {
            pages_.emplace_back();
            pg = static_cast<std::uint32_t>(pages_.size() - 1);
        } else {
            // A free page's heads are all empty but the first, its link.
            free_page_ = pages_[pg].heads[0];
            pages_[pg].heads[0] = kNone;
        }
        page_of_[p] = static_cast<std::uint16_t>(pg);
        page_bits_[p / 64] |= std::uint64_t{1} << (p % 64);
        return pg;
    }

    // The ready list is empty: fills it from the next occupied slot. The
    // common case, a slot further along the same word of the same group,
    // takes no loop.
    [[gnu::noinline]] void refill() {
        const auto s0 = static_cast<std::uint32_t>((current_ + 1) & (kRing - 1));
        const std::uint64_t bits = pages_[page_of_[s0 >> kPageShift]].occupied[(s0 / 64) % (kPageSlots / 64)] &
                                   (~std::uint64_t{0} << (s0 % 64));
        if (bits != 0) [[likely]] {
            const std::uint32_t s = (s0 & ~63U) + static_cast<std::uint32_t>(std::countr_zero(bits));
            const std::int64_t turn = current_ + 1 + (s - s0);
            if (group_of(turn) == group_of(current_)) [[likely]] {
                current_ = turn;
                moved();
                take_slot(s);
                return;
            }
        }
        refill_far();
    }

    // The first occupied slot of the wheel after current_, as a turn; -1 when
    // the wheel is empty.
    [[nodiscard]] std::int64_t next_on_wheel() const {
        const auto s0 = static_cast<std::uint32_t>((current_ + 1) & (kRing - 1));
        const std::uint32_t p0 = s0 >> kPageShift;
        if (const std::int64_t j = first_from(pages_[page_of_[p0]].occupied, s0 & (kPageSlots - 1)); j >= 0)
            return current_ + 1 + (static_cast<std::int64_t>(p0 << kPageShift) + j - s0);
        const std::int64_t p = first_round(page_bits_, (p0 + 1) & (kPages - 1));
        if (p < 0) return -1;
        const std::int64_t s = (p << kPageShift) + first_from(pages_[page_of_[p]].occupied, 0);
        return current_ + 1 + ((s - s0) & (kRing - 1));
    }

    // refill() when the next slot is in another word, page or group.
    [[gnu::noinline]] void refill_far() {
        while (true) {
            const std::int64_t g = group_of(current_);
            if (const std::int64_t turn = next_on_wheel(); turn >= 0) {
                if (group_of(turn) != g) enter_group(g + 1);
                current_ = turn;
                near_end_ = (group_of(turn) + 2) << kGroupShift;
                moved();
                take_slot(static_cast<std::uint32_t>(turn & (kRing - 1)));
                return;
            }
            // The wheel is empty: on to the group before the next one with
            // anything, which then comes onto the wheel.
            std::int64_t next = INT64_MAX;
            if (const std::int64_t i = first_round(group_bits_, static_cast<std::uint32_t>((g + 2) & (kGroups - 1)));
                i >= 0)
                next = g + 2 + ((i - (g + 2)) & (kGroups - 1));
            if (!far_.empty()) next = std::min(next, group_of(turn_of(far_.front().due)));
            current_ = (next << kGroupShift) - 1;
            near_end_ = (next + 1) << kGroupShift;
            moved();
            enter_group(next - 1);
        }
    }

    // current_ has moved into group g from an earlier one, and every group
    // between held nothing: the wheel takes group g + 1 from the second
    // level, which takes the groups it now reaches from the far heap. Both
    // are empty where they take them, so that each list stays newest first
    // among equal due times.
    void enter_group(std::int64_t g) {
        const auto i = static_cast<std::uint32_t>((g + 1) & (kGroups - 1));
        if (std::uint32_t b = std::exchange(group_heads_[i], kNone); b != kNone) {
            group_bits_[i / 64] &= ~(std::uint64_t{1} << (i % 64));
            group_tails_[i] = kNone;
            while (b != kNone) {
                Block& block = blocks_[b];
                for (std::uint32_t k = 0; k < block.count; ++k) {
                    Entry& e = block.entries[k];
                    link_near(new_node(e.due, std::move(e.payload)), turn_of(e.due));
                }
                const std::uint32_t next = block.next;
                block.next = free_block_;
                free_block_ = b;
                b = next;
            }
        }
        // In order of due time, then of scheduling.
        while (!far_.empty() && group_of(turn_of(far_.front().due)) <= g + kGroups) {
            std::pop_heap(far_.begin(), far_.end(), later);
            FarEntry& e = far_.back();
            const std::int64_t turn = turn_of(e.due);
            if (group_of(turn) <= g + 1)
                link_near(new_node(e.due, std::move(e.payload)), turn);
            else
                add_to_group(group_of(turn), e.due, std::move(e.payload));
            far_.pop_back();
        }
    }

    // Moves slot s's entries into the ready list, the earliest at its back.
    void take_slot(std::uint32_t s) {
        const std::uint32_t p = s >> kPageShift;
        const std::uint32_t pg = page_of_[p];
        Page& page = pages_[pg];
        const std::uint32_t i = s & (kPageSlots - 1);
        std::uint64_t& word = page.occupied[i / 64];
        word &= ~(std::uint64_t{1} << (i % 64));
        const std::uint32_t n1 = std::exchange(page.heads[i], kNone);
        const std::uint32_t n2 = nodes_[n1].next; // the sentinel when n1 is alone
        if (nodes_[n2].next != kNone) [[unlikely]] {
            take_many(n1);
        } else {
            // One entry or two. Of two due at once the older, n2, comes first.
            const std::uint32_t two = n2 != kNone;
            const std::uint32_t swap = two & static_cast<std::uint32_t>(nodes_[n2].due <= nodes_[n1].due);
            const std::uint32_t earlier = n1 ^ ((n1 ^ n2) & (0U - swap));
            ready_[0] = n1 ^ n2 ^ earlier; // the later one, or the sentinel, overwritten next when alone
            ready_[two] = earlier;
            ready_n_ = 1 + two;
        }
        prefetch_to<false>(prefetched_, current_ + kAhead);
        prefetch_to<true>(prefetched2_, current_ + kAhead / 2);
        if (word == 0 && (page.occupied[0] | page.occupied[1] | page.occupied[2] | page.occupied[3]) == 0)
            [[unlikely]] {
            page_of_[p] = 0;
            page_bits_[p / 64] &= ~(std::uint64_t{1} << (p % 64));
            page.heads[0] = free_page_;
            free_page_ = pg;
        }
    }

    // Fetches into the cache the first node of every occupied slot up to
    // turn `to` not fetched yet (`second`: the second node, the first being
    // in by then), so that by the time the wheel gets there they are in.
    template <bool second> void prefetch_to(std::int64_t& done, std::int64_t to) {
        std::int64_t from = std::max(done, current_) + 1;
        done = std::max(done, to);
        while (from <= to) {
            const auto s = static_cast<std::uint32_t>(from & (kRing - 1));
            const Page& page = pages_[page_of_[s >> kPageShift]];
            const std::int64_t last = std::min(to, from | 63); // the end of from's word
            std::uint64_t bits = page.occupied[(s / 64) % (kPageSlots / 64)] & (~std::uint64_t{0} << (s % 64)) &
                                 (~std::uint64_t{0} >> (63 - (last & 63)));
            for (; bits != 0; bits &= bits - 1) {
                const std::uint32_t n = page.heads[(s & (kPageSlots - 64)) + std::countr_zero(bits)];
                __builtin_prefetch(&nodes_[second ? nodes_[n].next : n]);
            }
            from = last + 1;
        }
    }

    [[gnu::noinline]] void take_many(std::uint32_t n) {
        keys_.clear();
        for (std::uint32_t rank = 0; n != kNone; n = nodes_[n].next)
            keys_.push_back(Key{nodes_[n].due, rank++, n});
        const auto before = [](const Key& a, const Key& b) { return a.due != b.due ? a.due > b.due : a.rank < b.rank; };
        if (keys_.size() <= kSmall) {
            for (std::size_t k = 1; k < keys_.size(); ++k)
                for (std::size_t j = k; j > 0 && before(keys_[j], keys_[j - 1]); --j)
                    std::swap(keys_[j], keys_[j - 1]);
        } else {
            std::sort(keys_.begin(), keys_.end(), before);
        }
        ready_n_ = keys_.size();
        for (std::size_t k = 0; k < keys_.size(); ++k)
            ready_[k] = keys_[k].node;
    }

    std::vector<Node> nodes_;
    // The free nodes, a stack: taking many at once (a group dealt onto the
    // wheel) follows no chain through cold nodes.
    std::vector<std::uint32_t> free_;
    std::size_t free_n_ = 0;
    // [0, ready_n_): the nodes of every entry of the turns up to current_,
    // the next at the back. Sized to hold every entry pending.
    std::vector<std::uint32_t> ready_;
    std::size_t ready_n_ = 0;
    std::vector<Key> keys_;
    std::vector<Page> pages_;
    std::uint32_t free_page_ = 0; // the free pages, a list through their first heads
    std::uint16_t page_of_[kPages] = {};
    std::uint64_t page_bits_[kPages / 64] = {}; // the pages in use
    // The second level: each group a chain of blocks, oldest first.
    std::vector<Block> blocks_;
    std::uint32_t free_block_ = kNone;
    std::uint32_t group_heads_[kGroups] = {};
    std::uint32_t group_tails_[kGroups] = {};
    std::uint64_t group_bits_[kGroups / 64] = {};
    std::vector<FarEntry> far_; // a heap
    std::uint64_t far_seq_ = 0;
    std::int64_t current_ = -1;        // the last turn the ready list reaches to
    std::int64_t prefetched_ = -1;     // the last turn whose slot's first node was fetched
    std::int64_t prefetched2_ = -1;    // and second
    std::int64_t near_end_ = kSlots;   // the first turn past the wheel: two groups on from current_'s
    std::uint64_t near_span_ = kSlots; // near_end_ - current_ - 1
    std::size_t size_ = 0;
    std::size_t reserved_ = 0;
    // [0, few_n_): the entries, the earliest last, while the wheel
    // is not in use.
    FewEntry few_[kFew];
    std::uint32_t few_limit_;
    std::uint32_t few_n_ = 0;
    bool on_wheel_ = false;
};

} // namespace adrelay::sim
