// IronSource's offerwall credit dictionary: any keys and texts, and the
// amount paid is the "credits" text read as a decimal 32-bit integer, or
// nothing at all.
#include "adrelay/adapters/ironsource/ironsource.h"
#include "long_hand.h"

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
    return adrelay::fuzzing::decimal_int32(text.substr(negative ? 1 : 0), negative);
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
