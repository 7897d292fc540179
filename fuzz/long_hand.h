#pragma once

// Readings written the long way, digit by digit, for the fuzzers to hold the
// layer's own readers against.

#include <cstdint>
#include <optional>
#include <string>

namespace adrelay::fuzzing {

// `digits` (no sign) as a 32-bit integer, negated when `negative`, or
// nothing when it is empty, holds anything but digits or is out of range.
inline std::optional<std::int32_t> decimal_int32(const std::string& digits, bool negative) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    std::int64_t v = 0;
    for (const char c : digits) {
        v = v * 10 + (c - '0');
        if (v > std::int64_t{INT32_MAX} + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(v);
}

} // namespace adrelay::fuzzing
