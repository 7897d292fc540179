#pragma once

#include "adrelay/platform/memory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace adrelay::sim {

// A thread's memory for one session at a time: a monotonic buffer that a
// session fills with everything it makes and drops (objects, behaviours,
// names, trace texts, fake-SDK state, queue entries) and that is rewound
// when the session is over. Freeing into it costs nothing; rewinding frees
// it all at once.
//
// The layer and the simulator allocate as they always do: what routes their
// allocations here is the process's allocation functions (operator new),
// which a program that runs many sessions replaces to call
// session_allocate() and session_release() first. Without that, an arena
// is never used and costs nothing.
//
// Arenas are carved out of one reservation made on first use, so telling
// whether a pointer is arena memory is one comparison, whichever thread
// frees it. A session that outgrows its arena goes on with the heap.
class SessionArena {
public:
    SessionArena();
    ~SessionArena();
    SessionArena(const SessionArena&) = delete;
    SessionArena& operator=(const SessionArena&) = delete;

    // Between two sessions: everything allocated since the last rewind is
    // gone. Only with no scope of this arena open.
    void rewind();
    // Keeps what the arena holds for the rest of the process and stops using
    // it: what a failed session threw may still point into it.
    void abandon();
    // Bytes handed out since the last rewind.
    [[nodiscard]] std::size_t used() const { return used_; }
    [[nodiscard]] bool usable() const { return base_ != nullptr; }

private:
    friend class SessionScope;
    friend void* session_allocate(std::size_t size, std::size_t align) noexcept;
    char* base_ = nullptr; // null: no room was left in the reservation
    std::size_t used_ = 0;
    std::size_t slot_ = 0;
    bool kept_ = false;
};

// While one is open, the thread's allocations come from `arena` (unless a
// platform::ProcessWideMemory scope is open too). Not nested.
class SessionScope {
public:
    explicit SessionScope(SessionArena& arena) noexcept;
    ~SessionScope();
    SessionScope(const SessionScope&) = delete;
    SessionScope& operator=(const SessionScope&) = delete;
};

namespace arena_detail {
// A session of the default scenario uses well under a megabyte; a long one
// that keeps its trace may use more, and goes on with the heap past this.
inline constexpr std::size_t kArenaBytes = std::size_t{16} << 20;
// Arenas side by side: a thread each, as many as any machine here has cores.
inline constexpr std::size_t kArenas = 64;
// The reservation: taken from the heap on first use, never given back.
inline std::atomic<char*> g_base{nullptr};
inline thread_local SessionArena* t_open = nullptr;
// Under AddressSanitizer, memory handed out is marked usable again; without
// it, there is nothing to do, and the allocation makes no call.
#if defined(__SANITIZE_ADDRESS__)
#define ADRELAY_ARENA_POISONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADRELAY_ARENA_POISONS 1
#endif
#endif
#ifdef ADRELAY_ARENA_POISONS
void unpoison(const void* p, std::size_t n) noexcept;
#else
inline void unpoison(const void*, std::size_t) noexcept {}
#endif
} // namespace arena_detail

// For the replaced allocation functions. Room from the thread's open arena,
// or null when the heap is to serve (no scope open, a process-wide scope
// open, the arena full). Inline: every allocation of a session comes here.
inline void* session_allocate(std::size_t size, std::size_t align) noexcept {
    SessionArena* arena = arena_detail::t_open;
    if (arena == nullptr || platform::ProcessWideMemory::open()) return nullptr;
    const std::size_t at = (arena->used_ + align - 1) & ~(align - 1);
    if (at + size > arena_detail::kArenaBytes) return nullptr;
    arena->used_ = at + size;
    char* p = arena->base_ + at;
    arena_detail::unpoison(p, size);
    return p;
}
// Whether `p` is arena memory, which is given back by rewinding, not freed.
inline bool session_owned(const void* p) noexcept {
    // Arena memory was handed out after the reservation was published, so
    // a thread freeing it sees the reservation.
    const auto base = reinterpret_cast<std::uintptr_t>(arena_detail::g_base.load(std::memory_order_acquire));
    return base != 0 && reinterpret_cast<std::uintptr_t>(p) - base < arena_detail::kArenaBytes * arena_detail::kArenas;
}

// The allocation functions a program replaces to serve sessions from their
// arenas (the definitions are its own: tools/adrelay/allocation.cpp, the
// benchmarks' counting ones): the heap where no arena serves.
inline void* arena_or_heap(std::size_t size) noexcept {
    if (size == 0) size = 1;
    if (void* p = session_allocate(size, alignof(std::max_align_t))) return p;
    return std::malloc(size);
}
// The replaced `operator new` takes its memory from malloc, so free is the
// matching release; GCC cannot see through the replacement once inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
inline void give_back(void* p) noexcept {
    if (!session_owned(p)) std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace adrelay::sim
