#pragma once

#include <cstdint>

namespace adrelay::platform {

// UTC time is counted in ticks of 100 ns from 0001-01-01 00:00 UTC (proleptic
// Gregorian calendar).
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

// Tick count of a calendar instant in UTC.
constexpr std::int64_t ticks_of(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    // Days from 0001-01-01 to the given date (Howard Hinnant's days_from_civil,
    // shifted to year 1).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days_from_1970 = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
    constexpr std::int64_t kDays1To1970 = 719162;
    const std::int64_t days = days_from_1970 + kDays1To1970;
    return ((days * 24 + hour) * 60 + minute) * 60 * kTicksPerSecond +
           static_cast<std::int64_t>(second) * kTicksPerSecond;
}

inline constexpr std::int64_t kUnixEpochTicks = ticks_of(1970, 1, 1);
static_assert(kUnixEpochTicks == 621'355'968'000'000'000);

} // namespace adrelay::platform
