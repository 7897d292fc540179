#pragma once

#include <cstdint>
#include <string_view>

namespace adrelay::platform {

// An interned name: message, delayed-call and method names are turned into
// dense ids once, so dispatch indexes flat per-class tables instead of hashing
// strings on every send. Interning is idempotent and the table only ever grows,
// so worlds that run side by side observe nothing of each other through it.
class Symbol {
public:
    constexpr Symbol() = default;
    explicit Symbol(std::string_view text);

    // Looks a name up without interning it; empty when it was never interned.
    static Symbol find(std::string_view text);

    [[nodiscard]] constexpr std::uint32_t id() const { return id_; }
    // The interned text, valid for the life of the process. A symbol is its
    // id alone, so that every message and delayed call passes it in a
    // register; the text is read from the table.
    [[nodiscard]] std::string_view text() const;
    [[nodiscard]] constexpr bool empty() const { return id_ == 0; }

    friend constexpr bool operator==(Symbol a, Symbol b) { return a.id_ == b.id_; }

private:
    std::uint32_t id_ = 0;
};

// Number of ids handed out so far (ids are 1..count).
std::uint32_t symbol_count();

} // namespace adrelay::platform
