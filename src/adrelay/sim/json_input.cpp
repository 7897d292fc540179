#include "adrelay/sim/json_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace adrelay::sim {
namespace {

using json = nlohmann::json;

// Larger files are refused rather than read until memory runs out (a
// device or a pipe named by mistake never ends).
constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;

using platform::kShownCharacters;
using platform::printable;

// A pointer as a message shows it: each token printable and cut.
std::string shown_pointer(std::string_view pointer) {
    if (pointer.empty()) return "/";
    std::string out;
    std::size_t start = 1;
    while (start <= pointer.size()) {
        std::size_t end = pointer.find('/', start);
        if (end == std::string_view::npos) end = pointer.size();
        out += '/';
        out += printable(pointer.substr(start, end - start), kShownCharacters, false);
        start = end + 1;
    }
    return out;
}

// The unescaped tokens of a JSON pointer.
std::vector<std::string> pointer_tokens(std::string_view pointer) {
    std::vector<std::string> tokens;
    std::size_t start = 1;
    while (start <= pointer.size()) {
        std::size_t end = pointer.find('/', start);
        if (end == std::string_view::npos) end = pointer.size();
        std::string token;
        for (std::size_t i = start; i < end; ++i) {
            if (pointer[i] == '~' && i + 1 < end && (pointer[i + 1] == '0' || pointer[i + 1] == '1')) {
                token += pointer[++i] == '0' ? '~' : '/';
            } else {
                token += pointer[i];
            }
        }
        tokens.push_back(std::move(token));
        start = end + 1;
    }
    return tokens;
}

// Where the text first opens more than kMaxNesting arrays and objects. The
// parser never sees deeper text, so nothing that walks it can exhaust the
// stack; malformed text is left for the parser to refuse.
std::optional<std::size_t> too_deep(const std::string& text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) return i;
        } else if (c == ']' || c == '}') {
            if (--depth < 0) return std::nullopt; // the parser stops here
        }
    }
    return std::nullopt;
}

// Lines and columns of offsets asked for in increasing order, in one reading
// of the text.
class LineCounter {
public:
    explicit LineCounter(const std::string& text) : text_(text) {}

    std::pair<std::size_t, std::size_t> at(std::size_t offset) {
        for (; at_ < offset && at_ < text_.size(); ++at_) {
            if (text_[at_] == '\n') {
                ++line_;
                column_ = 1;
            } else {
                ++column_;
            }
        }
        return {line_, column_};
    }

private:
    const std::string& text_;
    std::size_t at_ = 0, line_ = 1, column_ = 1;
};

// Input iterator that tells how far the parser has read.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* p, const char* base, std::size_t* furthest)
        : p_(p), base_(base), furthest_(furthest) {}
    reference operator*() const { return *p_; }
    CountingIterator& operator++() {
        ++p_;
        *furthest_ = static_cast<std::size_t>(p_ - base_);
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
    bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

private:
    const char* p_;
    const char* base_;
    std::size_t* furthest_;
};

// Reads the text once to find where the value a pointer names starts (or
// the nearest enclosing value the text has), or where and why the text
// stops being JSON. The parser reports a token only after reading it, so
// each token is found by skipping separators from where the previous one
// ended. One frame per open level: memory does not grow with the text.
class Locator final : public nlohmann::json_sax<json> {
public:
    // With `members`, also collects where each member of the object at
    // `target` starts, in the order of the text.
    Locator(const std::string& text, std::string_view target,
            std::vector<std::pair<std::string, std::size_t>>* members = nullptr)
        : text_(text), target_(pointer_tokens(target)), members_(members) {
        const char* base = text_.data();
        json::sax_parse(CountingIterator(base, base, &read_), CountingIterator(base + text_.size(), base, &read_),
                        this);
    }

    std::size_t found = 0;
    std::optional<std::pair<std::size_t, std::string>> error;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(true); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override {
        (void)token_start();
        frames_.back().key = k;
        return true;
    }
    bool parse_error(std::size_t byte, const std::string& token, const nlohmann::detail::exception& e) override {
        constexpr int kNumberOverflow = 406;
        if (e.id == kNumberOverflow) {
            error.emplace(token_start(), "number out of range: " + printable(token, kShownCharacters, false));
        } else {
            // Drop the library's "[json.exception.parse_error.101] parse error at line 1, column 2: " prefix;
            // the position is given our way.
            std::string what = e.what();
            if (auto cut = what.find(": "); cut != std::string::npos) what = what.substr(cut + 2);
            error.emplace(byte == 0 ? 0 : byte - 1, "malformed JSON: " + printable(what, 200, false));
        }
        return false;
    }

private:
    struct Frame {
        bool array;
        bool matched; // the path to this container is a prefix of the target
        std::size_t index = 0;
        std::string key;
    };

    std::size_t token_start() {
        std::size_t p = last_end_;
        while (p < text_.size() && std::strchr(" \t\r\n,:", text_[p]) != nullptr)
            ++p;
        last_end_ = read_;
        return p;
    }
    // Records the value that starts here when the target passes through it.
    bool visit() {
        const std::size_t start = token_start();
        bool matched = true;
        if (!frames_.empty()) {
            Frame& f = frames_.back();
            const std::size_t depth = frames_.size();
            matched = f.matched && depth <= target_.size() &&
                      (f.array ? target_[depth - 1] == std::to_string(f.index) : target_[depth - 1] == f.key);
            if (f.array) ++f.index;
            if (members_ != nullptr && f.matched && !f.array && depth == target_.size() + 1)
                members_->emplace_back(f.key, start);
        }
        // A later duplicate key wins, as it does in the parsed value.
        if (matched) found = start;
        return matched;
    }
    bool value() {
        (void)visit();
        return true;
    }
    bool open(bool array) {
        const bool matched = visit();
        frames_.push_back({array, matched, 0, {}});
        return true;
    }
    bool close() {
        frames_.pop_back();
        last_end_ = read_;
        return true;
    }

    const std::string& text_;
    const std::vector<std::string> target_;
    std::vector<std::pair<std::string, std::size_t>>* members_;
    std::size_t read_ = 0;
    std::size_t last_end_ = 0;
    std::vector<Frame> frames_;
};

} // namespace

std::error_code read_whole_file(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {errno, std::generic_category()};
    std::error_code error;
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = {errno, std::generic_category()};
    } else if (S_ISDIR(st.st_mode)) {
        error = std::make_error_code(std::errc::is_a_directory);
    } else {
        char buffer[1 << 16];
        while (true) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = {errno, std::generic_category()};
                break;
            }
            if (n == 0) break;
            if (text.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
                error = std::make_error_code(std::errc::file_too_large);
                break;
            }
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (!error) out = std::move(text);
    return error;
}

JsonText::JsonText(std::string text, std::string source) : text_(std::move(text)), source_(std::move(source)) {
    if (const auto deep = too_deep(text_))
        throw InputError(where(*deep) + ": nesting deeper than " + std::to_string(kMaxNesting) +
                         " levels of arrays and objects");
    try {
        root_ = json::parse(text_);
    } catch (const json::exception& e) {
        const Locator locator(text_, "");
        if (locator.error) throw InputError(where(locator.error->first) + ": " + locator.error->second);
        throw InputError(where(0) + ": cannot read the JSON: " + e.what());
    }
}

std::string JsonText::where(std::size_t offset) const { return where(LineCounter(text_).at(offset)); }

std::string JsonText::where(std::pair<std::size_t, std::size_t> line_column) const {
    return source_ + ":" + std::to_string(line_column.first) + ":" + std::to_string(line_column.second);
}

std::string JsonText::message(std::string_view pointer, std::string_view what) const {
    return where(Locator(text_, pointer).found) + ": at " + shown_pointer(pointer) + ": " + std::string(what);
}

std::string JsonText::key_message(std::string_view object, std::string_view key, std::string_view what,
                                  std::string_view more) const {
    return where(Locator(text_, child(object, key)).found) + ": at " + shown_pointer(object) + ": " +
           std::string(what) + " " + in_quotes(key) + std::string(more);
}

std::map<std::string, std::string, std::less<>> JsonText::member_places(std::string_view object) const {
    std::vector<std::pair<std::string, std::size_t>> members;
    (void)Locator(text_, object, &members);
    const std::string at = ": at " + shown_pointer(object);
    LineCounter lines(text_);
    std::map<std::string, std::string, std::less<>> places;
    for (const auto& [key, offset] : members)
        places[key] = where(lines.at(offset)) + at; // a later duplicate wins, as in the parsed value
    return places;
}

std::string child(std::string_view pointer, std::string_view key) {
    std::string out(pointer);
    out += '/';
    for (const char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::optional<std::int64_t> integer_in(const nlohmann::json& value, std::int64_t low, std::int64_t high) {
    std::int64_t i = 0;
    if (value.is_number_unsigned()) {
        // Large positive integers parse as unsigned: 2^64 - 1 must not read as -1.
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        i = static_cast<std::int64_t>(u);
    } else if (value.is_number_integer()) {
        i = value.get<std::int64_t>();
    } else {
        return std::nullopt;
    }
    if (i < low || i > high) return std::nullopt;
    return i;
}

std::string expected_integer(std::int64_t low, std::int64_t high) {
    return "expected an integer from " + std::to_string(low) + " to " + std::to_string(high);
}

std::string expected_one_of(std::span<const std::string_view> choices) {
    std::string list;
    for (std::string_view c : choices)
        list += (list.empty() ? "\"" : ", \"") + std::string(c) + "\"";
    return "expected one of: " + list;
}

} // namespace adrelay::sim
