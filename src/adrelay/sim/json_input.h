#pragma once

// What every reader of outside input (scenario, configuration and
// stored-settings files) shares: reading a file, parsing its JSON without
// ever aborting, and naming the line and column of any of its values.

#include "adrelay/platform/printable.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace adrelay::sim {

// Bad outside input: the message names the file and, where the text has
// them, the line and column of the offending value, and what was expected.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The deepest nesting of arrays and objects a file may have. The root value
// is at level 1.
inline constexpr int kMaxNesting = 64;

// Reads a whole file into `out`; returns the reason the system gave when it
// cannot (no such file, a folder, a name too long, ...).
std::error_code read_whole_file(const std::string& path, std::string& out);

// A JSON text, parsed, that can tell where each of its values stands. It
// keeps no index: a position is looked up only when a message needs one, by
// reading the text again with one frame per open level, so memory stays
// linear in the size of the text.
class JsonText {
public:
    // Throws InputError for malformed JSON, a number outside the range of a
    // double and nesting deeper than kMaxNesting, with its position.
    JsonText(std::string text, std::string source);

    [[nodiscard]] const nlohmann::json& root() const { return root_; }

    // "<source>:<line>:<column>: at <pointer>: <what>", positioned at the
    // value `pointer` names, or at the nearest enclosing one the text has.
    [[nodiscard]] std::string message(std::string_view pointer, std::string_view what) const;
    // The same for the member `key` of the object at `object`: positioned at
    // the member's value, naming the object and quoting the key once.
    [[nodiscard]] std::string key_message(std::string_view object, std::string_view key, std::string_view what,
                                          std::string_view more = {}) const;

    // Where each member of the object at `object` stands, as key_message()
    // begins: "<source>:<line>:<column>: at <object>", found in one reading
    // of the text.
    [[nodiscard]] std::map<std::string, std::string, std::less<>> member_places(std::string_view object) const;

private:
    [[nodiscard]] std::string where(std::size_t offset) const;
    [[nodiscard]] std::string where(std::pair<std::size_t, std::size_t> line_column) const;

    std::string text_;
    std::string source_;
    nlohmann::json root_;
};

// The JSON pointer of the member `key` of the object at `pointer`.
std::string child(std::string_view pointer, std::string_view key);

// `text` between double quotes for a message (the layer quotes the same way).
using platform::in_quotes;

// The value when it is an integer from `low` to `high`.
std::optional<std::int64_t> integer_in(const nlohmann::json& value, std::int64_t low, std::int64_t high);
// "expected an integer from <low> to <high>"
std::string expected_integer(std::int64_t low, std::int64_t high);
// "expected one of: "a", "b""
std::string expected_one_of(std::span<const std::string_view> choices);

} // namespace adrelay::sim
