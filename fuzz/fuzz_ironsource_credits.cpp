// IronSource's offerwall credit dictionary: any keys and texts, and the
// amount paid is the "credits" text read as a decimal 32-bit integer, or
// nothing at all.
#include "adrelay/adapters/ironsource/ironsource.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The same reading, written the long way.
std::optional<std::int32_t> expected(const std::string& text) {
    const bool negative = text.starts_with('-');
    const std::string digits = text.substr(negative ? 1 : 0);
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    adrelay::platform::sdk::IronSource::Credits credits;
    while (in.remaining_bytes() > 0) {
        std::string key = in.ConsumeBool() ? "credits" : in.ConsumeRandomLengthString(16);
        credits[std::move(key)] = in.ConsumeRandomLengthString(24);
    }
    const std::optional<std::int32_t> paid = adrelay::credits_of(credits);
    const auto it = credits.find("credits");
    const std::optional<std::int32_t> want = it == credits.end() ? std::nullopt : expected(it->second);
    if (paid != want) {
        std::fprintf(stderr, "credits \"%s\" read wrongly\n", it == credits.end() ? "" : it->second.c_str());
        std::abort();
    }
    return 0;
}
