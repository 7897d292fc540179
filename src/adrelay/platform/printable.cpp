/*
 * Makes outside text fit for a message by escaping, byte by byte, what does not print and cutting
 * after a number of characters.
 */
#include "adrelay/platform/printable.h"

namespace adrelay::platform {

std::string printable(std::string_view text, std::size_t limit, bool quoting) {
    std::string out;
    std::size_t characters = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool continuation = (byte & 0xC0) == 0x80; // inside a UTF-8 sequence: not a character of its own
        // The count rises only on a character's first byte, so the cut never splits a UTF-8
        // sequence. With a limit of 3, "abc" comes back whole and "abcd" gives "abc...".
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

} // namespace adrelay::platform
