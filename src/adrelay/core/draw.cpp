/*
 * Draws distinct random numbers by retrying repeats; a range with fewer values than the span would
 * keep it looping forever.
 */
#include "adrelay/core/draw.h"

#include <string>

namespace adrelay {

void draw_not_repeating(platform::Engine& engine, std::span<std::int32_t> a, std::int32_t min,
                        std::int32_t max_exclusive, bool log_each) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = engine.random_range(min, max_exclusive);
        std::size_t j = 0;
        while (j < i) {
            if (a[j] == a[i]) {
                a[i] = engine.random_range(min, max_exclusive);
                // With 3 and 5 settled, a 5 may be redrawn as 3, which only a fresh comparison
                // from the start catches.
                j = 0;
            } else {
                ++j;
            }
        }
        if (log_each) engine.log(std::to_string(a[i]));
    }
}

} // namespace adrelay
