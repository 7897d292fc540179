#pragma once

#include "adrelay/platform/behaviour.h"

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace adrelay::platform {

// Behaviour classes known by name, so that scenes and templates can be
// described as data.
class ClassRegistry {
public:
    ClassRegistry() = default;
    // The index holds views of the map's own keys: a copy makes its own.
    ClassRegistry(const ClassRegistry& other) : classes_(other.classes_) { index(); }
    ClassRegistry& operator=(const ClassRegistry& other) {
        if (this != &other) {
            classes_ = other.classes_;
            index();
        }
        return *this;
    }
    ClassRegistry(ClassRegistry&&) = default; // a moved map keeps its nodes, and the views with them
    ClassRegistry& operator=(ClassRegistry&&) = default;
    ~ClassRegistry() = default;

    void add(const ClassInfo& info) {
        const auto placed = classes_.insert_or_assign(std::string(info.name()), &info).first;
        by_hash_[placed->first] = &info; // the map's keys stay where they are
    }
    template <class T> void add() { add(T::class_info()); }
    // Asked for every behaviour a world makes: hashed, where the map would
    // compare a name with several others sharing its first letters.
    [[nodiscard]] const ClassInfo* find(std::string_view name) const {
        auto it = by_hash_.find(name);
        return it == by_hash_.end() ? nullptr : it->second;
    }
    [[nodiscard]] const std::map<std::string, const ClassInfo*, std::less<>>& all() const { return classes_; }

private:
    void index() {
        by_hash_.clear();
        for (const auto& [name, info] : classes_)
            by_hash_[name] = info;
    }
    std::map<std::string, const ClassInfo*, std::less<>> classes_;
    std::unordered_map<std::string_view, const ClassInfo*> by_hash_;
};

} // namespace adrelay::platform
