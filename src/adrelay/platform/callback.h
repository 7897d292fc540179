#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/handle.h"

#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

namespace adrelay::platform {

class Engine;

// An SDK callback bound weakly to the behaviour that asked for it. Calling it
// after the behaviour is gone does nothing except tell the engine, which
// counts and logs the drop; the SDK side never needs to know about lifetimes.
template <class... Args> class Callback {
public:
    Callback() = default;
    Callback(const Callback& o)
        : engine_(o.engine_), owner_(o.owner_), process_owner_(o.process_owner_), invoke_(o.invoke_),
          manage_(o.manage_) {
        if (manage_ == nullptr)
            held_ = o.held_;
        else
            manage_(held_, &o.held_);
    }
    Callback(Callback&& o) noexcept
        : engine_(o.engine_), owner_(o.owner_), process_owner_(o.process_owner_), invoke_(o.invoke_),
          manage_(o.manage_), held_(o.held_) {
        o.let_go();
    }
    Callback& operator=(const Callback& o) {
        if (this != &o) *this = Callback(o);
        return *this;
    }
    Callback& operator=(Callback&& o) noexcept {
        if (this != &o) {
            if (manage_ != nullptr) manage_(held_, nullptr);
            engine_ = o.engine_;
            owner_ = o.owner_;
            process_owner_ = o.process_owner_;
            invoke_ = o.invoke_;
            manage_ = o.manage_;
            held_ = o.held_;
            o.let_go();
        }
        return *this;
    }
    ~Callback() {
        if (manage_ != nullptr) manage_(held_, nullptr);
    }

    template <class T, class F> static Callback bind(T& owner, F&& fn) {
        Callback cb;
        cb.engine_ = &owner.engine();
        cb.owner_ = owner.ref();
        cb.hold([f = std::forward<F>(fn)](Behaviour* b, Args... args) { f(static_cast<T&>(*b), args...); });
        return cb;
    }

    // A callback owned by the process instead of a behaviour: it is never
    // dropped, so it may outlive whoever asked for it (a subscription that
    // must keep acting after its behaviour's scene is gone). `fn` may touch
    // only what lives as long as the process: process-wide fields, the SDKs,
    // the engine and values it captured, never a behaviour. `owner` (a class
    // name, a literal) names it in the trace.
    template <class F> static Callback process_wide(Engine& engine, std::string_view owner, F&& fn) {
        Callback cb;
        cb.engine_ = &engine;
        cb.process_owner_ = owner;
        cb.hold([f = std::forward<F>(fn)](Behaviour*, Args... args) { f(args...); });
        return cb;
    }

    // Binds a member function: Callback<int>::bind<&Loader::on_result>(*this).
    template <auto M, class T> static Callback bind(T& owner) {
        return bind(owner, [](T& self, Args... args) { (self.*M)(args...); });
    }

    [[nodiscard]] bool empty() const { return engine_ == nullptr; }
    // Empty for a callback owned by the process.
    [[nodiscard]] BehaviourRef owner() const { return owner_; }

    // Runs the callback if its owner still lives; `what` names it in the
    // record written for a dropped call. False when the callback is empty:
    // nobody asked for it.
    bool operator()(std::string_view what, Args... args) const;

private:
    // The bound function's captures. Most are a pointer or two, or nothing:
    // those are held here and copied as bytes, so copying, moving and
    // dropping a callback calls nothing. Larger ones, or ones with a copy or
    // destructor of their own, are held on the heap and `manage_` copies and
    // frees them.
    struct Held {
        alignas(void*) unsigned char bytes[16];
    };
    using Invoke = void (*)(const Held&, Behaviour*, Args...);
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
            invoke_ = [](const Held& h, Behaviour* b, Args... args) {
                (*std::launder(reinterpret_cast<const Fn*>(h.bytes)))(b, args...);
            };
        } else {
            const Fn* on_heap = new Fn(std::forward<F>(fn));
            std::memcpy(held_.bytes, &on_heap, sizeof on_heap);
            invoke_ = [](const Held& h, Behaviour* b, Args... args) { (*heap<Fn>(h))(b, args...); };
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
    // After a move: captures held in place were copied, and the source still
    // works; captures on the heap went with the move, and the source becomes
    // an empty callback, which calls nothing.
    void let_go() {
        if (manage_ == nullptr) return;
        manage_ = nullptr;
        engine_ = nullptr;
    }
    template <class Fn> static const Fn* heap(const Held& h) {
        const Fn* on_heap = nullptr;
        std::memcpy(&on_heap, h.bytes, sizeof on_heap);
        return on_heap;
    }

    Engine* engine_ = nullptr;
    BehaviourRef owner_{};           // empty when the process owns it
    std::string_view process_owner_; // its name, then
    Invoke invoke_ = nullptr;
    Manage manage_ = nullptr; // null for captures held in place
    Held held_{};
};

namespace detail {
template <class M> struct method_callback;
template <class C, class... A> struct method_callback<void (C::*)(A...)> { using type = Callback<A...>; };
} // namespace detail

// A member function bound weakly, its arguments taken from its signature:
// `bind<&Loader::on_loaded>(*this)`.
template <auto M, class T> auto bind(T& owner) {
    return detail::method_callback<decltype(M)>::type::template bind<M>(owner);
}

} // namespace adrelay::platform

#include "adrelay/platform/engine.h"

namespace adrelay::platform {

template <class... Args> bool Callback<Args...>::operator()(std::string_view what, Args... args) const {
    if (engine_ == nullptr) return false;
    auto call = [&](Behaviour* b) { invoke_(held_, b, args...); };
    if (owner_.empty())
        engine_->deliver_to_process(
            process_owner_, what, [](void* context) { (*static_cast<decltype(call)*>(context))(nullptr); }, &call);
    else
        engine_->deliver(
            owner_, what, [](void* context, Behaviour& b) { (*static_cast<decltype(call)*>(context))(&b); }, &call);
    return true;
}

} // namespace adrelay::platform
