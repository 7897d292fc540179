#pragma once

#include "adrelay/platform/behaviour.h"
#include "adrelay/platform/handle.h"
#include "adrelay/platform/small_function.h"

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

    template <class T, class F> static Callback bind(T& owner, F&& fn) {
        Callback cb;
        cb.engine_ = &owner.engine();
        cb.owner_ = owner.ref();
        cb.fn_ = [f = std::forward<F>(fn)](Behaviour* b, Args... args) { f(static_cast<T&>(*b), args...); };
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
        cb.fn_ = [f = std::forward<F>(fn)](Behaviour*, Args... args) { f(args...); };
        return cb;
    }

    // Binds a member function: Callback<int>::bind<&Loader::on_result>(*this).
    template <auto M, class T> static Callback bind(T& owner) {
        return bind(owner, [](T& self, Args... args) { (self.*M)(args...); });
    }

    // A callback moved from may be empty too (SmallFunction).
    [[nodiscard]] bool empty() const { return engine_ == nullptr || !fn_; }
    // Empty for a callback owned by the process.
    [[nodiscard]] BehaviourRef owner() const { return owner_; }

    // Runs the callback if its owner still lives; `what` names it in the
    // record written for a dropped call. False when the callback is empty:
    // nobody asked for it.
    bool operator()(std::string_view what, Args... args) const;

private:
    Engine* engine_ = nullptr;
    BehaviourRef owner_{};           // empty when the process owns it
    std::string_view process_owner_; // its name, then
    // Most capture a pointer or two: held in place, so that copying, moving
    // and dropping a callback calls nothing.
    SmallFunction<void(Behaviour*, Args...)> fn_;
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
    if (empty()) return false;
    auto call = [&](Behaviour* b) { fn_(b, args...); };
    if (owner_.empty())
        engine_->deliver_to_process(
            process_owner_, what, [](void* context) { (*static_cast<decltype(call)*>(context))(nullptr); }, &call);
    else
        engine_->deliver(
            owner_, what, [](void* context, Behaviour& b) { (*static_cast<decltype(call)*>(context))(&b); }, &call);
    return true;
}

} // namespace adrelay::platform
