#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <vector>

namespace adrelay::platform {

class Engine;

namespace detail {
inline std::size_t next_process_slot() {
    static std::atomic<std::size_t> counter{0};
    return counter++;
}
template <class T> inline const std::size_t process_slot = next_process_slot();
} // namespace detail

// The fields a class shares across all its instances, for one simulated
// process. Each class keeps them in a struct of its own; the struct is made on
// first use (the class initialiser) and lives as long as the process. Nothing
// is static, so many processes can run side by side in one program.
class Process {
public:
    explicit Process(Engine& engine) : engine_(engine) {}
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        // Later-made structs may read earlier ones while going away.
        for (auto it = slots_.rbegin(); it != slots_.rend(); ++it)
            it->reset();
    }

    // The struct is built with `T(Process&)` when it has such a constructor,
    // so a class initialiser can read configuration or other classes' fields.
    template <class T> T& get() {
        const std::size_t slot = detail::process_slot<T>;
        if (slot < slots_.size() && slots_[slot]) return *static_cast<T*>(slots_[slot]->get());
        std::unique_ptr<Holder> made;
        if constexpr (std::is_constructible_v<T, Process&>)
            made = std::make_unique<Typed<T>>(*this);
        else
            made = std::make_unique<Typed<T>>();
        if (slots_.size() <= slot) slots_.resize(slot + 1);
        slots_[slot] = std::move(made);
        return *static_cast<T*>(slots_[slot]->get());
    }

    [[nodiscard]] Engine& engine() const { return engine_; }

private:
    struct Holder {
        virtual ~Holder() = default;
        virtual void* get() = 0;
    };
    template <class T> struct Typed final : Holder {
        template <class... A> explicit Typed(A&... a) : value(a...) {}
        void* get() override { return &value; }
        T value;
    };

    Engine& engine_;
    std::vector<std::unique_ptr<Holder>> slots_;
};

} // namespace adrelay::platform
