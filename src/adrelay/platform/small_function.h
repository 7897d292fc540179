#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace adrelay::platform {

template <class Signature> class SmallFunction;

// A function object, as std::function holds one, for the many that capture a
// pointer or two, or nothing: those are held in place and copied as bytes, so
// making, copying, moving and dropping one calls nothing. Larger captures, or
// ones with a copy or destructor of their own, are held on the heap, and a
// copy copies them. Called as const: the function may not change its own
// captures. A moved-from function that held its captures on the heap is
// empty; one that held them in place is a copy.
template <class R, class... Args> class SmallFunction<R(Args...)> {
public:
    SmallFunction() = default;
    SmallFunction(std::nullptr_t) {} // NOLINT: as std::function's
    template <class F>
    requires(!std::is_same_v<std::decay_t<F>, SmallFunction> &&
             std::is_invocable_r_v<R, const std::decay_t<F>&, Args...>)
        SmallFunction(F&& fn) { // NOLINT: taken from any callable, as std::function is
        hold(std::forward<F>(fn));
    }
    SmallFunction(const SmallFunction& o) : invoke_(o.invoke_), manage_(o.manage_) {
        if (manage_ == nullptr)
            held_ = o.held_;
        else
            manage_(held_, &o.held_);
    }
    SmallFunction(SmallFunction&& o) noexcept : invoke_(o.invoke_), manage_(o.manage_), held_(o.held_) { o.let_go(); }
    SmallFunction& operator=(const SmallFunction& o) {
        if (this != &o) *this = SmallFunction(o);
        return *this;
    }
    SmallFunction& operator=(SmallFunction&& o) noexcept {
        if (this != &o) {
            drop();
            invoke_ = o.invoke_;
            manage_ = o.manage_;
            held_ = o.held_;
            o.let_go();
        }
        return *this;
    }
    ~SmallFunction() { drop(); }

    explicit operator bool() const { return invoke_ != nullptr; }
    R operator()(Args... args) const { return invoke_(held_, std::forward<Args>(args)...); }

private:
    struct Held {
        alignas(void*) unsigned char bytes[16];
    };
    using Invoke = R (*)(const Held&, Args...);
    // Copies `*from` into `to`, or frees `to` when `from` is null.
    using Manage = void (*)(Held& to, const Held* from);

    template <class F>
    static constexpr bool
        kInPlace = sizeof(F) <= sizeof(Held) &&
                   alignof(F) <= alignof(Held) && std::is_trivially_copyable_v<F>&& std::is_trivially_destructible_v<F>;

    template <class F> void hold(F&& fn) {
        using Fn = std::decay_t<F>;
        if constexpr (kInPlace<Fn>) {
            ::new (static_cast<void*>(held_.bytes)) Fn(std::forward<F>(fn));
            invoke_ = [](const Held& h, Args... args) -> R {
                return (*std::launder(reinterpret_cast<const Fn*>(h.bytes)))(std::forward<Args>(args)...);
            };
        } else {
            const Fn* on_heap = new Fn(std::forward<F>(fn));
            std::memcpy(held_.bytes, &on_heap, sizeof on_heap);
            invoke_ = [](const Held& h, Args... args) -> R { return (*heap<Fn>(h))(std::forward<Args>(args)...); };
            manage_ = [](Held& to, const Held* from) {
                if (from == nullptr) {
                    delete heap<Fn>(to);
                    return;
                }
                const Fn* copy = new Fn(*heap<Fn>(*from));
                std::memcpy(to.bytes, &copy, sizeof copy);
            };
        }
    }
    template <class Fn> static const Fn* heap(const Held& h) {
        const Fn* on_heap = nullptr;
        std::memcpy(&on_heap, h.bytes, sizeof on_heap);
        return on_heap;
    }
    void drop() {
        if (manage_ != nullptr) manage_(held_, nullptr);
    }
    // Captures on the heap went with a move; captures in place were copied.
    void let_go() {
        if (manage_ == nullptr) return;
        manage_ = nullptr;
        invoke_ = nullptr;
    }

    Invoke invoke_ = nullptr;
    Manage manage_ = nullptr; // null for captures held in place
    Held held_{};
};

} // namespace adrelay::platform
