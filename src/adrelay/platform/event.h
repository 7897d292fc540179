#pragma once

#include "adrelay/platform/callback.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace adrelay::platform {

// An SDK callback that behaviours subscribe to. Subscribing twice gives two
// calls per delivery, as the SDKs do. Each subscriber is bound weakly, so a
// delivery to a destroyed behaviour is dropped instead of calling into it.
template <class... Args> class Event {
public:
    using Token = std::uint64_t;

    Token subscribe(Callback<Args...> callback) {
        subscribers_.push_back({++next_, std::move(callback)});
        return next_;
    }
    void unsubscribe(Token token) {
        std::erase_if(subscribers_, [token](const Subscriber& s) { return s.token == token; });
    }
    [[nodiscard]] std::size_t size() const { return subscribers_.size(); }

    // Calls every subscriber of the moment; `what` names the delivery in the
    // record of a dropped call.
    void emit(std::string_view what, Args... args) const {
        const std::vector<Subscriber> now = subscribers_;
        for (const Subscriber& s : now)
            s.callback(what, args...);
    }

private:
    struct Subscriber {
        Token token;
        Callback<Args...> callback;
    };
    std::vector<Subscriber> subscribers_;
    Token next_ = 0;
};

} // namespace adrelay::platform
