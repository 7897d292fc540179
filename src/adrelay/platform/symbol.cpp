#include "adrelay/platform/symbol.h"
#include "adrelay/platform/memory.h"

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace adrelay::platform {
namespace {

// Names are looked up far more often than they are added, and from every
// thread that runs a world: a lookup takes no lock. The table is open
// addressing over slots that are written once; a slot's id is published
// last (release), so a reader that sees it (acquire) sees its text and hash.
// A full table is copied into one twice its size and published whole; the
// old ones are kept, since readers may still be probing them.
struct Slot {
    std::atomic<std::uint32_t> id{0};
    std::size_t hash = 0;
    std::string_view text;
};

struct Table {
    explicit Table(std::size_t capacity) : mask(capacity - 1), slots(capacity) {}
    std::size_t mask;
    std::vector<Slot> slots;
};

// Texts by id, in chunks that never move, each published before any id in
// it is: a reader holding an id reads its text without a lock.
constexpr std::uint32_t kChunkBits = 10;
constexpr std::uint32_t kChunk = 1u << kChunkBits;
constexpr std::uint32_t kChunks = 1u << 12; // 4 M names

struct SymbolTable {
    std::mutex mutex;              // writers only
    std::deque<std::string> texts; // deque: stable addresses for the views
    std::vector<std::unique_ptr<Table>> tables;
    std::atomic<Table*> current{nullptr};
    std::atomic<std::uint32_t> count{0};
    std::array<std::atomic<std::string_view*>, kChunks> by_id{}; // null until the chunk is made
    std::vector<std::unique_ptr<std::string_view[]>> chunks;

    SymbolTable() {
        const ProcessWideMemory process_wide;
        tables.push_back(std::make_unique<Table>(1024));
        current.store(tables.back().get(), std::memory_order_release);
    }
};

// Inline: a name's text is read on most records, and the call would cost
// more than the guard's test.
[[gnu::always_inline]] inline SymbolTable& table() {
    static SymbolTable instance;
    return instance;
}

std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

// The slot holding `text`, or null.
const Slot* probe(const Table& t, std::string_view text, std::size_t hash) {
    for (std::size_t i = hash & t.mask;; i = (i + 1) & t.mask) {
        const Slot& s = t.slots[i];
        if (s.id.load(std::memory_order_acquire) == 0) return nullptr;
        if (s.hash == hash && s.text == text) return &s;
    }
}

void insert(Table& t, std::uint32_t id, std::string_view text, std::size_t hash) {
    for (std::size_t i = hash & t.mask;; i = (i + 1) & t.mask) {
        Slot& s = t.slots[i];
        if (s.id.load(std::memory_order_relaxed) != 0) continue;
        s.hash = hash;
        s.text = text;
        s.id.store(id, std::memory_order_release);
        return;
    }
}

} // namespace

Symbol Symbol::find(std::string_view text) {
    const Table& t = *table().current.load(std::memory_order_acquire);
    Symbol found;
    if (const Slot* s = probe(t, text, hash_of(text))) found.id_ = s->id.load(std::memory_order_relaxed);
    return found;
}

std::string_view Symbol::text() const {
    if (id_ == 0) return {};
    const std::string_view* chunk = table().by_id[id_ >> kChunkBits].load(std::memory_order_acquire);
    return chunk[id_ & (kChunk - 1)];
}

Symbol::Symbol(std::string_view text) {
    if (const Symbol known = find(text); !known.empty()) {
        *this = known;
        return;
    }
    auto& t = table();
    const std::lock_guard lock(t.mutex);
    // The table outlives the session that adds a name to it.
    const ProcessWideMemory process_wide;
    const std::size_t hash = hash_of(text);
    Table* current = t.current.load(std::memory_order_relaxed);
    if (const Slot* s = probe(*current, text, hash)) { // added meanwhile
        id_ = s->id.load(std::memory_order_relaxed);
        return;
    }
    const std::uint32_t id = t.count.load(std::memory_order_relaxed) + 1;
    if ((id >> kChunkBits) >= kChunks) throw std::length_error("too many interned names");
    if (2 * id > current->slots.size()) {
        auto bigger = std::make_unique<Table>(2 * current->slots.size());
        for (const Slot& s : current->slots)
            if (const std::uint32_t sid = s.id.load(std::memory_order_relaxed); sid != 0)
                insert(*bigger, sid, s.text, s.hash);
        current = bigger.get();
        t.tables.push_back(std::move(bigger));
        t.current.store(current, std::memory_order_release);
    }
    const std::string_view stored = t.texts.emplace_back(text);
    std::atomic<std::string_view*>& chunk = t.by_id[id >> kChunkBits];
    if (chunk.load(std::memory_order_relaxed) == nullptr) {
        t.chunks.push_back(std::make_unique<std::string_view[]>(kChunk));
        chunk.store(t.chunks.back().get(), std::memory_order_release);
    }
    chunk.load(std::memory_order_relaxed)[id & (kChunk - 1)] = stored;
    id_ = id;
    // Published last: whoever finds the id finds its text.
    insert(*current, id_, stored, hash);
    t.count.store(id, std::memory_order_release);
}

std::uint32_t symbol_count() { return table().count.load(std::memory_order_acquire); }

} // namespace adrelay::platform
