#include "adrelay/sim/arena.h"

#include "adrelay/platform/memory.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#ifdef ADRELAY_ARENA_POISONS
#include <sanitizer/asan_interface.h>
#endif

namespace adrelay::sim {
namespace {

// The reservation is written once, under g_mutex; untouched pages cost
// nothing, so it is large.
using arena_detail::g_base;
using arena_detail::kArenaBytes;
using arena_detail::kArenas;
using arena_detail::t_open;
std::mutex g_mutex; // guards the reservation's making and g_free
std::vector<std::size_t> g_free;

// Marks memory the arena does not hand out, under AddressSanitizer, so that
// a use after the rewind is caught as a use after free is.
void poison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#ifdef ADRELAY_ARENA_POISONS
    ASAN_POISON_MEMORY_REGION(p, n);
#endif
}
} // namespace

#ifdef ADRELAY_ARENA_POISONS
void arena_detail::unpoison(const void* p, std::size_t n) noexcept { ASAN_UNPOISON_MEMORY_REGION(p, n); }
#endif

SessionArena::SessionArena() {
    const platform::ProcessWideMemory process_wide;
    const std::lock_guard lock(g_mutex);
    char* base = g_base.load(std::memory_order_relaxed);
    if (base == nullptr) {
        base = static_cast<char*>(std::malloc(kArenaBytes * kArenas));
        if (base == nullptr) return;
        poison(base, kArenaBytes * kArenas);
        for (std::size_t i = kArenas; i-- > 0;)
            g_free.push_back(i);
        g_base.store(base, std::memory_order_release);
    }
    if (g_free.empty()) return;
    slot_ = g_free.back();
    g_free.pop_back();
    base_ = base + slot_ * kArenaBytes;
}

SessionArena::~SessionArena() {
    if (base_ == nullptr || kept_) return;
    rewind();
    const platform::ProcessWideMemory process_wide;
    const std::lock_guard lock(g_mutex);
    g_free.push_back(slot_);
}

void SessionArena::rewind() {
    poison(base_, used_);
    used_ = 0;
}

void SessionArena::abandon() {
    if (t_open == this) t_open = nullptr;
    kept_ = true;
}

SessionScope::SessionScope(SessionArena& arena) noexcept {
    if (arena.base_ != nullptr && !arena.kept_) t_open = &arena;
}

SessionScope::~SessionScope() { t_open = nullptr; }

} // namespace adrelay::sim
