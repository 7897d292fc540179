#include "adrelay/sim/arena.h"

#include "adrelay/platform/memory.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define ADRELAY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADRELAY_ASAN 1
#endif
#endif
#ifdef ADRELAY_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace adrelay::sim {
namespace {

// A session of the default scenario uses well under a megabyte; a long one
// that keeps its trace may use more, and goes on with the heap past this.
constexpr std::size_t kArenaBytes = std::size_t{16} << 20;
// Arenas side by side: a thread each, as many as any machine here has cores.
constexpr std::size_t kArenas = 64;

// The reservation: taken from the heap on first use, never given back.
// Untouched pages cost nothing, so it is large.
std::atomic<char*> g_base{nullptr}; // written once, under g_mutex
std::mutex g_mutex;                 // guards the reservation's making and g_free
std::vector<std::size_t> g_free;

thread_local SessionArena* t_open = nullptr;

// Marks memory the arena does not hand out, under AddressSanitizer, so that
// a use after the rewind is caught as a use after free is.
void poison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#ifdef ADRELAY_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#endif
}
void unpoison([[maybe_unused]] const void* p, [[maybe_unused]] std::size_t n) {
#ifdef ADRELAY_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#endif
}

} // namespace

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

void* session_allocate(std::size_t size, std::size_t align) noexcept {
    SessionArena* arena = t_open;
    if (arena == nullptr || platform::ProcessWideMemory::open()) return nullptr;
    const std::size_t at = (arena->used_ + align - 1) & ~(align - 1);
    if (at + size > kArenaBytes) return nullptr;
    arena->used_ = at + size;
    char* p = arena->base_ + at;
    unpoison(p, size);
    return p;
}

bool session_owned(const void* p) noexcept {
    // Arena memory was handed out after the reservation was published, so
    // a thread freeing it sees the reservation.
    const auto base = reinterpret_cast<std::uintptr_t>(g_base.load(std::memory_order_acquire));
    return base != 0 && reinterpret_cast<std::uintptr_t>(p) - base < kArenaBytes * kArenas;
}

} // namespace adrelay::sim
