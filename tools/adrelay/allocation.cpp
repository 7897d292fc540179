// The command's allocation functions: a session's memory comes from its
// thread's arena while `adrelay sessions` runs one (sim/arena.h), the heap's
// otherwise.
#include "adrelay/sim/arena.h"

#include <new>

void* operator new(std::size_t size) {
    if (void* p = adrelay::sim::arena_or_heap(size)) return p;
    throw std::bad_alloc();
}

#include "adrelay/sim/allocation_forms.h"
