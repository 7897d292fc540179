#pragma once

#include "adrelay/platform/sdk/facebook.h"
#include "adrelay/sim/fakes.h"

#include <cstdint>
#include <map>

namespace adrelay::sim {

// Banner views answer a load from the policy of the kind "banner": a fill
// reports loaded, no fill reports failed with the error "No fill"; a newer
// load of a view supersedes the answer of an older one. A loaded view that
// is shown logs an impression. A disposed view answers nothing more.
//
// Callbacks a script may deliver, to the latest view or the one in arg
// "view": "banner_loaded", "banner_failed" {error, default "No fill"},
// "banner_impression", "banner_clicked".
class FakeFacebook final : public FakeNetwork, public platform::sdk::Facebook {
public:
    explicit FakeFacebook(World& world);
    static const NetworkInfo& describe();

    platform::sdk::FacebookBannerView create_banner_view(std::string_view placement_id, BannerSize size) override;
    void set_banner_listener(platform::sdk::FacebookBannerView view, BannerListener listener) override;
    void register_banner_view(platform::sdk::FacebookBannerView view, platform::ObjectHandle object) override;
    void load_banner(platform::sdk::FacebookBannerView view) override;
    void show_banner(platform::sdk::FacebookBannerView view, BannerPosition position) override;
    void dispose_banner(platform::sdk::FacebookBannerView view) override;
    bool is_banner_alive(platform::sdk::FacebookBannerView view) override;

private:
    struct View {
        BannerListener listener;
        bool loaded = false;
        bool disposed = false;
    };
    void complete(std::string_view callback, CallbackArgs& args) const override;
    void notify(std::uint32_t id, std::string_view what);
    // The live view a callback names, or null.
    View* view(const CallbackArgs& args);
    // "view <n>", the name of a view in records and load keys.
    static std::string named(platform::sdk::FacebookBannerView view);

    std::map<std::uint32_t, View> views_;
    std::uint32_t next_ = 0;
};

} // namespace adrelay::sim
