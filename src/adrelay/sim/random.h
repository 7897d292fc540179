#pragma once

#include <cstdint>

namespace adrelay::sim {

// xoshiro256** seeded through splitmix64. Our own generator and our own
// range mapping, so a seed gives the same draws with every compiler and
// standard library.
class Random {
public:
    explicit Random(std::uint64_t seed) {
        for (auto& s : state_) {
            seed += 0x9e3779b97f4a7c15ULL;
            s = mix(seed);
        }
    }

    // splitmix64's finaliser: spreads nearby inputs over the whole range.
    static std::uint64_t mix(std::uint64_t z) {
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    std::uint64_t next() {
        const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
        const std::uint64_t t = state_[1] << 17;
        state_[2] ^= state_[0];
        state_[3] ^= state_[1];
        state_[1] ^= state_[2];
        state_[0] ^= state_[3];
        state_[2] ^= t;
        state_[3] = rotl(state_[3], 45);
        return result;
    }

    // Uniform in [min, max_exclusive); min when the range is empty.
    int range(int min, int max_exclusive) {
        if (max_exclusive <= min) return min;
        const std::uint64_t n = static_cast<std::uint64_t>(static_cast<std::int64_t>(max_exclusive) - min);
        return static_cast<int>(static_cast<std::int64_t>(min) + static_cast<std::int64_t>(below(n)));
    }

    // Uniform in [0, n); 0 when n is 0.
    std::uint64_t below(std::uint64_t n) {
        if (n == 0) return 0;
        std::uint64_t x = next();
        // Draws at or past the last whole multiple of n are drawn again. That
        // multiple is above UINT64_MAX - n, so the division that finds it is
        // needed only for a draw up there, almost never.
        if (x > UINT64_MAX - n) [[unlikely]] {
            const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
            while (x >= limit)
                x = next();
        }
        return x % n;
    }
    // Uniform in [0, 1), on a grid of 2^-53: exact in a double.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t state_[4]{};
};

} // namespace adrelay::sim
