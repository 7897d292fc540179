#include "adrelay/platform/symbol.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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

struct SymbolTable {
    std::mutex mutex;              // writers only
    std::deque<std::string> texts; // deque: stable addresses for the views
    std::vector<std::unique_ptr<Table>> tables;
    std::atomic<Table*> current{nullptr};
    std::atomic<std::uint32_t> count{0};

    SymbolTable() {
        tables.push_back(std::make_unique<Table>(1024));
        current.store(tables.back().get(), std::memory_order_release);
    }
};

SymbolTable& table() {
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
    if (const Slot* s = probe(t, text, hash_of(text))) {
        found.id_ = s->id.load(std::memory_order_relaxed);
        found.text_ = s->text;
    }
    return found;
}

Symbol::Symbol(std::string_view text) {
    if (const Symbol known = find(text); !known.empty()) {
        *this = known;
        return;
    }
    auto& t = table();
    const std::lock_guard lock(t.mutex);
    const std::size_t hash = hash_of(text);
    Table* current = t.current.load(std::memory_order_relaxed);
    if (const Slot* s = probe(*current, text, hash)) { // added meanwhile
        id_ = s->id.load(std::memory_order_relaxed);
        text_ = s->text;
        return;
    }
    const std::uint32_t id = t.count.load(std::memory_order_relaxed) + 1;
    if (2 * id > current->slots.size()) {
        auto bigger = std::make_unique<Table>(2 * current->slots.size());
        for (const Slot& s : current->slots)
            if (const std::uint32_t sid = s.id.load(std::memory_order_relaxed); sid != 0)
                insert(*bigger, sid, s.text, s.hash);
        current = bigger.get();
        t.tables.push_back(std::move(bigger));
        t.current.store(current, std::memory_order_release);
    }
    text_ = t.texts.emplace_back(text);
    id_ = id;
    insert(*current, id_, text_, hash);
    t.count.store(id, std::memory_order_release);
}

std::uint32_t symbol_count() { return table().count.load(std::memory_order_acquire); }

} // namespace adrelay::platform
