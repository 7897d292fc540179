#pragma once

#include "adrelay/platform/process.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace adrelay::platform {
class Engine;
}

namespace adrelay::shared {

// Base of an owner's process-wide fields that the trace shows: every change of
// one of its `Reported` fields is reported as "state <owner> a=1 b=false ...",
// all of the owner's reported fields at once, so a reviewer never has to infer
// a flag from its side effects. Adding a field to the report is declaring it.
class Reporter {
public:
    Reporter(platform::Process& process, std::string_view owner) : engine_(process.engine()), owner_(owner) {}
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    void report() const;

private:
    template <class T> friend class Reported;
    struct Entry {
        std::string_view name;
        const void* value;
        void (*append)(std::string& out, const void* value);
    };
    platform::Engine& engine_;
    std::string_view owner_;
    std::vector<Entry> entries_;
};

// A process-wide field whose changes are reported by its owner. Reads convert
// to the value; an assignment that changes it reports.
template <class T> class Reported {
public:
    Reported(Reporter& owner, std::string_view name, T initial = T{}) : owner_(owner), value_(std::move(initial)) {
        owner.entries_.push_back({name, &value_, &append});
    }
    Reported(const Reported&) = delete;
    Reported& operator=(const Reported&) = delete;

    Reported& operator=(T v) {
        if (v == value_) return *this;
        value_ = std::move(v);
        owner_.report();
        return *this;
    }
    operator const T&() const { return value_; } // NOLINT: reads are plain reads
    [[nodiscard]] const T& get() const { return value_; }

private:
    static void append(std::string& out, const void* v) {
        const T& value = *static_cast<const T*>(v);
        if constexpr (std::is_same_v<T, bool>)
            out += value ? "true" : "false";
        else if constexpr (std::is_integral_v<T>)
            out += std::to_string(value);
        else
            out += value;
    }

    Reporter& owner_;
    T value_;
};

} // namespace adrelay::shared
