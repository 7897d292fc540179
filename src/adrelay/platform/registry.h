#pragma once

#include "adrelay/platform/behaviour.h"

#include <map>
#include <string>
#include <string_view>

namespace adrelay::platform {

// Behaviour classes known by name, so that scenes and templates can be
// described as data.
class ClassRegistry {
public:
    void add(const ClassInfo& info) { classes_[std::string(info.name())] = &info; }
    template <class T> void add() { add(T::class_info()); }
    [[nodiscard]] const ClassInfo* find(std::string_view name) const {
        auto it = classes_.find(name);
        return it == classes_.end() ? nullptr : it->second;
    }
    [[nodiscard]] const std::map<std::string, const ClassInfo*, std::less<>>& all() const { return classes_; }

private:
    std::map<std::string, const ClassInfo*, std::less<>> classes_;
};

} // namespace adrelay::platform
