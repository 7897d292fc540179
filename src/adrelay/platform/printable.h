#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace adrelay::platform {

// How many characters of a name from outside (a key, a network, an action)
// a message shows before it cuts the rest.
inline constexpr std::size_t kShownCharacters = 40;

// `text` as a message may show it: the bytes that do not print (control
// bytes, DEL) escaped as "\xNN", and, when `quoting`, its quotes and
// backslashes escaped; cut after `limit` characters (UTF-8 sequences count
// as one) with "...". Nothing of it can move a terminal's cursor or ring it.
std::string printable(std::string_view text, std::size_t limit, bool quoting);

// `text` between double quotes for a message, printable and cut after
// kShownCharacters characters.
std::string in_quotes(std::string_view text);

} // namespace adrelay::platform
