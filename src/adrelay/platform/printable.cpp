#include "adrelay/platform/printable.h"

namespace adrelay::platform {

std::string printable(std::string_view text, std::size_t limit, bool quoting) {
    std::string out;
    std::size_t characters = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool continuation = (byte & 0xC0) == 0x80; // inside a UTF-8 sequence: not a character of its own
        if (!continuation && characters++ == limit) return out + "...";
        if (byte < 0x20 || byte == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else if (quoting && (c == '"' || c == '\\')) {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

std::string in_quotes(std::string_view text) {
    std::string out = "\"";
    out += printable(text, kShownCharacters, true);
    out += '"';
    return out;
}

int utf8_sequence(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    int length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return -1;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<std::size_t>(i) >= text.size()) return -i;
        const auto c = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return -i;
    }
    return length;
}

} // namespace adrelay::platform
