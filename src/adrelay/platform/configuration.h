#pragma once

#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace adrelay::platform {

// Identifiers, addresses and keys given to the process from outside (never
// compiled in). Plain key/value text; the layer checks the forms. Each key
// may carry the place it was given at, for the messages about it.
class Configuration {
public:
    Configuration() = default;
    // The index points into the values' own keys: a copy makes its own.
    Configuration(const Configuration& other) : values_(other.values_), places_(other.places_) { reindex(); }
    Configuration& operator=(const Configuration& other) {
        if (this != &other) {
            values_ = other.values_;
            places_ = other.places_;
            reindex();
        }
        return *this;
    }
    // A move takes the nodes the index points into along.
    Configuration(Configuration&&) noexcept = default;
    Configuration& operator=(Configuration&&) noexcept = default;
    ~Configuration() = default;

    // `place` as a message about the key begins, "<file>:<line>:<column>: at
    // <object>"; empty for a value given by code.
    void set(std::string key, std::string value, std::string place = {}) {
        if (place.empty())
            places_.erase(key);
        else
            places_[key] = std::move(place);
        const auto [it, fresh] = values_.insert_or_assign(std::move(key), std::move(value));
        if (fresh) index_.emplace(std::string_view(it->first), &it->second);
    }
    // Each process start reads every identifier: by hash, not by a walk of
    // comparisons down the ordered map.
    [[nodiscard]] std::optional<std::string_view> get(std::string_view key) const {
        auto it = index_.find(key);
        if (it == index_.end()) return std::nullopt;
        return std::string_view(*it->second);
    }
    [[nodiscard]] const std::map<std::string, std::string, std::less<>>& values() const { return values_; }
    // Where `key` was given, or empty.
    [[nodiscard]] std::string_view place(std::string_view key) const {
        auto it = places_.find(key);
        return it == places_.end() ? std::string_view() : std::string_view(it->second);
    }

private:
    void reindex() {
        index_.clear();
        for (const auto& [k, v] : values_)
            index_.emplace(std::string_view(k), &v);
    }
    std::map<std::string, std::string, std::less<>> values_;
    std::map<std::string, std::string, std::less<>> places_;
    std::unordered_map<std::string_view, const std::string*> index_;
};

// The keys of the mediation policies begin so. They are the game team's
// settings, no secrets: a recording carries them in clear.
inline constexpr std::string_view kPolicyPrefix = "policies.";

// How an identifier or key may appear in a log or trace: its first two
// characters when it is long, and its length; never in full.
inline std::string mask_secret(std::string_view value) {
    // Asked at every SDK call that names an identifier: built in one string.
    char digits[24];
    const char* digits_end = std::to_chars(digits, digits + sizeof digits, value.size()).ptr;
    std::string out;
    out.reserve(40);
    if (value.size() >= 16) {
        out += '"';
        out.append(value.substr(0, 2));
        out += "...\" ";
    }
    out += '(';
    out.append(digits, static_cast<std::size_t>(digits_end - digits));
    out += " characters)";
    return out;
}

} // namespace adrelay::platform
