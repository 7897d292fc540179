#pragma once

#include "adrelay/platform/callback.h"
#include "adrelay/platform/handle.h"

#include <cstdint>
#include <string_view>

namespace adrelay::platform::sdk {

// A banner view of the Facebook SDK; empty when none.
struct FacebookBannerView {
    std::uint32_t id = 0;
    [[nodiscard]] constexpr bool empty() const { return id == 0; }
    friend constexpr bool operator==(FacebookBannerView, FacebookBannerView) = default;
};

// The Facebook Audience Network SDK. Each ad object (a banner view, for now)
// is made for one placement and answers through the listener it was given.
class Facebook {
public:
    enum class BannerSize { Height50 };
    enum class BannerPosition { Bottom, Top };

    // What the SDK calls back for one banner view.
    struct BannerListener {
        Callback<> loaded;
        Callback<std::string_view> failed; // the error text
        Callback<> impression_logged;
        Callback<> clicked;
    };

    virtual ~Facebook() = default;

    // --- banner views ---------------------------------------------------------
    virtual FacebookBannerView create_banner_view(std::string_view placement_id, BannerSize size) = 0;
    virtual void set_banner_listener(FacebookBannerView view, BannerListener listener) = 0;
    // The view belongs to that scene object's screen.
    virtual void register_banner_view(FacebookBannerView view, ObjectHandle object) = 0;
    // Answered through the listener: loaded or failed.
    virtual void load_banner(FacebookBannerView view) = 0;
    virtual void show_banner(FacebookBannerView view, BannerPosition position) = 0;
    // The view goes; nothing more is called back for it.
    virtual void dispose_banner(FacebookBannerView view) = 0;
    // False once disposed, and for a view the SDK never made.
    [[nodiscard]] virtual bool is_banner_alive(FacebookBannerView view) = 0;
};

} // namespace adrelay::platform::sdk
