#pragma once

#include "adrelay/platform/behaviour.h"

#include <atomic>
#include <cstdint>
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
            version_ = fresh_version();
        }
        return *this;
    }
    // A moved map keeps its nodes, and the views with them; what is left
    // behind is another registry.
    ClassRegistry(ClassRegistry&& other) noexcept
        : classes_(std::move(other.classes_)), by_hash_(std::move(other.by_hash_)), version_(other.version_) {
        other.forget();
    }
    ClassRegistry& operator=(ClassRegistry&& other) noexcept {
        if (this != &other) {
            classes_ = std::move(other.classes_);
            by_hash_ = std::move(other.by_hash_);
            version_ = other.version_;
            other.forget();
        }
        return *this;
    }
    ~ClassRegistry() = default;

    void add(const ClassInfo& info) {
        const auto placed = classes_.insert_or_assign(std::string(info.name()), &info).first;
        by_hash_[placed->first] = &info; // the map's keys stay where they are
        version_ = fresh_version();
    }
    template <class T> void add() { add(T::class_info()); }
    // Asked for every behaviour a world makes: hashed, where the map would
    // compare a name with several others sharing its first letters.
    [[nodiscard]] const ClassInfo* find(std::string_view name) const {
        auto it = by_hash_.find(name);
        return it == by_hash_.end() ? nullptr : it->second;
    }
    [[nodiscard]] const std::map<std::string, const ClassInfo*, std::less<>>& all() const { return classes_; }
    // Names this registry as it is now, unlike any other registry's, or its
    // own before or after a change: what was looked up in it ahead of time
    // holds while the version does.
    [[nodiscard]] std::uint64_t version() const { return version_; }

private:
    static std::uint64_t fresh_version() {
        static std::atomic<std::uint64_t> next{1};
        return next.fetch_add(1, std::memory_order_relaxed);
    }
    void forget() {
        classes_.clear();
        by_hash_.clear();
        version_ = fresh_version();
    }
    void index() {
        by_hash_.clear();
        for (const auto& [name, info] : classes_)
            by_hash_[name] = info;
    }
    std::map<std::string, const ClassInfo*, std::less<>> classes_;
    std::unordered_map<std::string_view, const ClassInfo*> by_hash_;
    std::uint64_t version_ = fresh_version();
};

} // namespace adrelay::platform
