// The simulator's own generator: its range mapping draws again above the
// last whole multiple of the range, and finds that multiple only when a
// draw is up there. The draws must be those of the plain rule, for small
// ranges (rejection almost never) and huge ones (rejection half the time).
#include "adrelay/sim/random.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace adrelay::sim {
namespace {

std::uint64_t plain_below(Random& r, std::uint64_t n) {
    if (n == 0) return 0;
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    std::uint64_t x = r.next();
    while (x >= limit)
        x = r.next();
    return x % n;
}

TEST(Random, DrawsInARangeAreThoseOfThePlainRejectionRule) {
    const std::uint64_t ranges[] = {0,
                                    1,
                                    2,
                                    3,
                                    7,
                                    1000,
                                    (std::uint64_t{1} << 32) + 1,
                                    (std::uint64_t{1} << 62) + 1,
                                    (std::uint64_t{1} << 63) + 1,
                                    UINT64_MAX - 1,
                                    UINT64_MAX};
    for (const std::uint64_t n : ranges) {
        Random fast(42);
        Random plain(42);
        for (int i = 0; i < 20000; ++i)
            ASSERT_EQ(fast.below(n), plain_below(plain, n)) << "range " << n << ", draw " << i;
        EXPECT_EQ(fast.next(), plain.next()) << "range " << n; // as many draws taken
    }
}

} // namespace
} // namespace adrelay::sim
