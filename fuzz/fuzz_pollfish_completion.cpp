// Pollfish's survey completion text: any text, and what is paid is the sixth
// comma-separated field read as a decimal 32-bit integer (white space around
// it and one sign allowed), or nothing at all.
#include "adrelay/adapters/pollfish/pollfish.h"
#include "long_hand.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The same reading, written the long way.
std::optional<std::int32_t> expected(const std::string& text) {
    std::size_t at = 0;
    for (int i = 0; i < 5; ++i) {
        at = text.find(',', at);
        if (at == std::string::npos) return std::nullopt;
        ++at;
    }
    std::string field = text.substr(at, text.find(',', at) - at);
    const char* space = " \t\n\v\f\r";
    const std::size_t first = field.find_first_not_of(space);
    if (first == std::string::npos) return std::nullopt;
    field = field.substr(first, field.find_last_not_of(space) - first + 1);
    bool negative = false;
    if (field[0] == '+' || field[0] == '-') {
        negative = field[0] == '-';
        field.erase(0, 1);
    }
    return adrelay::fuzzing::decimal_int32(field, negative);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (adrelay::survey_reward(text) != expected(text)) {
        std::fprintf(stderr, "completion text \"%s\" read wrongly\n", text.c_str());
        std::abort();
    }
    return 0;
}
