#pragma once

#include "adrelay/platform/callback.h"

#include <cstdint>
#include <list>
#include <string_view>
#include <utility>
#include <vector>

namespace adrelay::platform {

namespace detail {
// What a connection needs of its event: to be released from it.
class Signal {
public:
    virtual void release(std::uint64_t id) = 0;

protected:
    ~Signal() = default;
};
} // namespace detail

// One subscription to one event. It knows its event, so it can never release
// another event's subscriber; releasing it a second time does nothing. The
// event (an SDK's) must outlive it, which holds because SDKs live as long as
// the process and behaviours do not.
class Connection {
public:
    Connection() = default;
    void release() {
        if (signal_ == nullptr) return;
        detail::Signal* s = std::exchange(signal_, nullptr);
        s->release(id_);
    }
    [[nodiscard]] bool connected() const { return signal_ != nullptr; }

private:
    template <class...> friend class Event;
    Connection(detail::Signal* signal, std::uint64_t id) : signal_(signal), id_(id) {}
    detail::Signal* signal_ = nullptr;
    std::uint64_t id_ = 0;
};

// A connection released when reset or destroyed: what a behaviour that
// listens only while enabled holds.
class ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(Connection c) : c_(c) {} // NOLINT: taking over a subscription is the point
    ScopedConnection(ScopedConnection&& o) noexcept : c_(std::exchange(o.c_, {})) {}
    ScopedConnection& operator=(ScopedConnection&& o) noexcept {
        if (this != &o) {
            reset();
            c_ = std::exchange(o.c_, {});
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ~ScopedConnection() { reset(); }
    void reset() { c_.release(); }
    [[nodiscard]] bool connected() const { return c_.connected(); }

private:
    Connection c_;
};

// The subscriptions a behaviour holds while enabled, all dropped together.
class ScopedConnections {
public:
    ScopedConnections& operator+=(Connection c) {
        held_.emplace_back(c);
        return *this;
    }
    void reset() { held_.clear(); }
    [[nodiscard]] std::size_t size() const { return held_.size(); }

private:
    std::vector<ScopedConnection> held_;
};

// An SDK callback that behaviours subscribe to. Subscribing twice gives two
// calls per delivery, as the SDKs do. Each subscriber is bound weakly, so a
// delivery to a destroyed behaviour is dropped instead of calling into it.
//
// Emitting allocates nothing: it walks the subscribers present at entry in
// place. A subscriber released during a delivery still receives that delivery
// (it was present when it began) but no later one; released entries are
// compacted once no delivery is running. Subscribers live in a list, each in
// a node that never moves, so that one added during a delivery never moves the
// callback being run; most events have none or one, and an empty list
// allocates nothing.
template <class... Args> class Event final : private detail::Signal {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Connection subscribe(Callback<Args...> callback) {
        subscribers_.push_back({++next_id_, 0, std::move(callback)});
        return Connection(this, next_id_);
    }
    // Subscribers still connected.
    [[nodiscard]] std::size_t size() const { return subscribers_.size() - released_; }

    // Calls every subscriber of the moment; `what` names the delivery in the
    // record of a dropped call. False when there was nobody to call.
    bool emit(std::string_view what, Args... args) {
        std::size_t n = subscribers_.size();
        if (n == 0) return false;
        const std::uint64_t began = ++clock_;
        bool called = false;
        ++emitting_;
        // Those added meanwhile go after the n present now, and nothing is
        // erased until the last delivery has returned.
        for (auto it = subscribers_.begin(); n != 0; ++it, --n) {
            const Subscriber& s = *it;
            if (s.released_at == 0 || s.released_at > began) called = s.callback(what, args...) || called;
        }
        if (--emitting_ == 0 && released_ != 0) compact();
        return called;
    }

private:
    struct Subscriber {
        std::uint64_t id;
        std::uint64_t released_at; // 0 while connected
        Callback<Args...> callback;
    };

    void release(std::uint64_t id) override {
        for (Subscriber& s : subscribers_)
            if (s.id == id && s.released_at == 0) {
                s.released_at = ++clock_;
                ++released_;
                break;
            }
        if (emitting_ == 0) compact();
    }
    void compact() {
        subscribers_.remove_if([](const Subscriber& s) { return s.released_at != 0; });
        released_ = 0;
    }

    std::list<Subscriber> subscribers_;
    std::uint64_t next_id_ = 0;
    std::uint64_t clock_ = 0; // orders deliveries and releases
    std::size_t released_ = 0;
    int emitting_ = 0;
};

} // namespace adrelay::platform
