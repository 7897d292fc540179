#include "adrelay/platform/symbol.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace adrelay::platform {
namespace {

struct SymbolTable {
    std::mutex mutex;
    std::deque<std::string> texts; // deque: stable addresses for the views
    std::unordered_map<std::string_view, std::uint32_t> ids;
};

SymbolTable& table() {
    static SymbolTable instance;
    return instance;
}

} // namespace

Symbol::Symbol(std::string_view text) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    if (auto it = t.ids.find(text); it != t.ids.end()) {
        id_ = it->second;
        text_ = it->first;
        return;
    }
    const std::string& stored = t.texts.emplace_back(text);
    id_ = static_cast<std::uint32_t>(t.texts.size());
    text_ = stored;
    t.ids.emplace(text_, id_);
}

Symbol Symbol::find(std::string_view text) {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    Symbol found;
    if (auto it = t.ids.find(text); it != t.ids.end()) {
        found.id_ = it->second;
        found.text_ = it->first;
    }
    return found;
}

std::uint32_t symbol_count() {
    auto& t = table();
    std::lock_guard lock(t.mutex);
    return static_cast<std::uint32_t>(t.texts.size());
}

} // namespace adrelay::platform
