// The command's allocation functions: a session's memory comes from its
// thread's arena while `adrelay sessions` runs one (sim/arena.h), the heap's
// otherwise. The array and sized forms come here through the defaults.
#include "adrelay/sim/arena.h"

#include <new>

void* operator new(std::size_t size) {
    if (void* p = adrelay::sim::arena_or_heap(size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { adrelay::sim::give_back(p); }
void operator delete(void* p, std::size_t) noexcept { adrelay::sim::give_back(p); }
