#pragma once

// The rest of the replaceable allocation functions, for a program that
// replaces `operator new(std::size_t)` to serve sessions from their arenas
// (sim/arena.h): each form allocates through that one and frees through
// give_back(), so that whatever form allocated a block (a sanitizer brings
// its own of each) the same pair frees it. Included by exactly one source
// file of the program, the one that defines `operator new(std::size_t)`.
#include "adrelay/sim/arena.h"

#include <new>

void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* p) noexcept { adrelay::sim::give_back(p); }
void operator delete[](void* p) noexcept { adrelay::sim::give_back(p); }
void operator delete(void* p, std::size_t) noexcept { adrelay::sim::give_back(p); }
void operator delete[](void* p, std::size_t) noexcept { adrelay::sim::give_back(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { adrelay::sim::give_back(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { adrelay::sim::give_back(p); }
