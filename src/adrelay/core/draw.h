#pragma once

#include "adrelay/platform/engine.h"

#include <cstdint>
#include <span>

namespace adrelay {

// Fills `a` with distinct uniform draws from [min, max_exclusive): each entry
// is drawn, compared with the earlier ones in turn, and drawn anew (the
// comparison starting again from the first) whenever it repeats one. The
// range must hold at least `a.size()` values. With `log_each`, every entry is
// logged once it is settled.
void draw_not_repeating(platform::Engine& engine, std::span<std::int32_t> a, std::int32_t min,
                        std::int32_t max_exclusive, bool log_each);

} // namespace adrelay
