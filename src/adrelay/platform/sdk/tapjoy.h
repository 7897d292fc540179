#pragma once

#include "adrelay/platform/event.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace adrelay::platform::sdk {

// A placement of the Tapjoy SDK, made by name once the SDK is connected;
// empty when none.
struct TapjoyPlacement {
    std::uint32_t id = 0;
    [[nodiscard]] constexpr bool empty() const { return id == 0; }
    friend constexpr bool operator==(TapjoyPlacement, TapjoyPlacement) = default;
};

// A purchase or reward that a placement's content asks the app for; the app
// answers by marking it completed.
struct TapjoyActionRequest {
    std::uint32_t id = 0;
    friend constexpr bool operator==(TapjoyActionRequest, TapjoyActionRequest) = default;
};

// The Tapjoy SDK: connected once with the SDK key, then content requested
// and shown through named placements. Every answer arrives through the
// process-wide events below; the callbacks of every placement come through
// the same events, each with the placement it is about.
class Tapjoy {
public:
    struct ConnectionEvents {
        Event<> succeeded;
        Event<> failed;
    };
    struct PlacementEvents {
        // Answered with or without content: the placement says which.
        Event<TapjoyPlacement> request_succeeded;
        Event<TapjoyPlacement, std::string_view> request_failed; // the error
        Event<TapjoyPlacement> content_ready;
        Event<TapjoyPlacement> content_shown;
        Event<TapjoyPlacement> content_dismissed;
        // The request and the product id.
        Event<TapjoyPlacement, TapjoyActionRequest, std::string_view> purchase_request;
        // The request, the item id and the quantity.
        Event<TapjoyPlacement, TapjoyActionRequest, std::string_view, int> reward_request;
        Event<TapjoyPlacement> video_started;
        Event<TapjoyPlacement, std::string_view> video_error; // the message
        Event<TapjoyPlacement> video_completed;
    };
    struct CurrencyEvents {
        // A currency's name and its balance.
        Event<std::string_view, int> award_response;
        Event<std::string_view> award_failed; // the error
        Event<std::string_view, int> spend_response;
        Event<std::string_view> spend_failed;
        Event<std::string_view, int> balance_response;
        Event<std::string_view> balance_failed;
        // A currency's name and the amount earned since it was last reported.
        Event<std::string_view, int> earned;
    };

    virtual ~Tapjoy() = default;
    virtual void set_user_consent(std::string_view consent) = 0;
    virtual void set_subject_to_gdpr(bool subject) = 0;
    [[nodiscard]] virtual bool is_connected() = 0;
    // Answered by `connection.succeeded` or `connection.failed`.
    virtual void connect(std::string_view sdk_key) = 0;

    virtual TapjoyPlacement create_placement(std::string_view name) = 0;
    // Answered by a request success or failure, and content ready when the
    // content has arrived.
    virtual void request_content(TapjoyPlacement placement) = 0;
    // No check that content is ready: without any, nothing is shown.
    virtual void show_content(TapjoyPlacement placement) = 0;
    [[nodiscard]] virtual bool is_content_available(TapjoyPlacement placement) = 0;
    [[nodiscard]] virtual bool is_content_ready(TapjoyPlacement placement) = 0;
    [[nodiscard]] virtual std::string placement_name(TapjoyPlacement placement) = 0;

    virtual void complete_action_request(TapjoyActionRequest request) = 0;
    // Answered through the currency events; currency earned since the last
    // report is reported as earned.
    virtual void get_currency_balance() = 0;
    virtual void show_default_earned_currency_alert() = 0;

    ConnectionEvents connection;
    PlacementEvents placements;
    CurrencyEvents currency;
};

} // namespace adrelay::platform::sdk
