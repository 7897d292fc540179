/*
 * Draws and drives the Zanth Ads test panels. The base class lays out the rows and turns each
 * press into one of four virtual calls, which the derived panels answer through the plain
 * interface or the content interface. Starting a panel loads its image and initialises the SDK;
 * after that, per-frame polling and the banner callback raise the flags that the labels print.
 * Nothing here sets a flag back to false.
 */
#include "adrelay/testpanels/zanth_panels.h"

#include "adrelay/core/config.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/process.h"
#include "adrelay/platform/sdk/sdks.h"
#include "adrelay/testpanels/panel.h"

namespace adrelay {
namespace {

constexpr const char* kVideo = "video";
constexpr const char* kRewardedVideo = "rewardedVideo";
constexpr const char* kBanner = "banner";

platform::sdk::ZanthAds& sdk(const platform::Behaviour& b) { return b.engine().sdks().zanth_ads(); }
const HeldIdentifiers& ids(const platform::Behaviour& b) { return b.process().get<HeldIdentifiers>(); }

} // namespace

void ZanthPanel::load_head() { head_ = engine().gui().load_image("head"); }

void ZanthPanel::on_gui() {
    platform::Gui& gui = engine().gui();
    const float width = testpanels::begin_panel(engine());
    gui.label(head_, 316, 150);
    gui.label(text222);
    gui.space(5);
    gui.label(testpanels::flag_text("Interstitial Ad Ready: ", hasInterstitial));
    if (gui.button("Load Banner", width)) load_banner();
    if (gui.button("Show Banner", width)) show_banner();
    gui.space(5);
    gui.label(testpanels::flag_text("Rewarded Ad Ready: ", hasRewardedAd));
    if (gui.button("Show Video Ad", width)) show_video();
    if (gui.button("Show Rewarded Ad", width)) show_rewarded();
}

void ZanthPlainPanel::on_start() {
    load_head();
    // Consent is handed over before initialize, so the SDK already has it when it starts up.
    sdk(*this).set_metadata("gdpr", {{"consent", "true"}});
    sdk(*this).initialize(game_id(), false);
}

void ZanthPlainPanel::on_frame() {
    auto& zanth = sdk(*this);
    // In this mode the text is rewritten every frame, so a message from load_banner lasts only
    // until the next on_frame.
    if (state_in_status_) {
        const auto state = zanth.placement_state(kRewardedVideo);
        // The state's numeric value is the index into the table, so the names must stay in the
        // order of the enum.
        text222 = std::string(platform::sdk::ZanthAds::kPlacementStateNames.at(static_cast<std::size_t>(state)));
    }
    // Asked every frame, though nothing reads the answer.
    (void)zanth.is_ready(kVideo);
    if (zanth.is_ready(kRewardedVideo)) hasRewardedAd = true;
}

void ZanthPlainPanel::load_banner() {
    // On this panel a loaded banner is what raises the interstitial flag. The second callback puts
    // the SDK's message into the status text.
    sdk(*this).load_banner(kBanner,
                           platform::Callback<>::bind(*this, [](ZanthPlainPanel& p) { p.hasInterstitial = true; }),
                           platform::Callback<std::string_view>::bind(
                               *this, [](ZanthPlainPanel& p, std::string_view message) { p.text222 = message; }));
}

void ZanthPlainPanel::show_banner() { sdk(*this).show_banner(kBanner); }

void ZanthPlainPanel::show_video() { sdk(*this).show(kVideo, {}); }

void ZanthPlainPanel::show_rewarded() {
    using Result = platform::sdk::ZanthAds::ShowResult;
    // Unlike show_video, this passes a bound callback, so the SDK has a handler to call, though
    // the result is dropped.
    sdk(*this).show(kRewardedVideo, platform::Callback<Result>::bind(*this, [](ZanthPlainPanel&, Result) {}));
}

platform::ClassInfo zanth_ads_example::describe() {
    return platform::ClassBuilder<zanth_ads_example>("zanth_ads_example").build();
}
std::string_view zanth_ads_example::game_id() const { return ids(*this).zanth_ads_example_gameId; }

platform::ClassInfo zanth_ads_example3::describe() {
    return platform::ClassBuilder<zanth_ads_example3>("zanth_ads_example3").build();
}
std::string_view zanth_ads_example3::game_id() const { return ids(*this).zanth_ads_example3_gameId; }

platform::ClassInfo zanth_ads_example2::describe() {
    return platform::ClassBuilder<zanth_ads_example2>("zanth_ads_example2").build();
}

void zanth_ads_example2::on_start() {
    load_head();
    auto& content = sdk(*this).content_interface();
    content.set_metadata("gdpr", {{"consent", "true"}});
    content.initialize(ids(*this).zanth_ads_example2_gameId, false);
}

void zanth_ads_example2::on_frame() {
    auto& content = sdk(*this).content_interface();
    // Here the readiness of "video" raises the interstitial flag; the plain panels ask for it too
    // but raise that flag from the banner.
    if (content.is_ready(kVideo)) hasInterstitial = true;
    if (content.is_ready(kRewardedVideo)) hasRewardedAd = true;
}

// Looks the placement up afresh at each press. `with_callback` chooses between a bound handler
// that ignores the finish state, for the rewarded video, and an empty one, for the plain video.
void zanth_ads_example2::show_content(std::string_view placement, bool with_callback) {
    using Finish = platform::sdk::ZanthAdsContent::FinishState;
    auto& content = sdk(*this).content_interface();
    const platform::sdk::ZanthContent c = content.content(placement);
    // Without an ad to show in the content, the press ends here and show is not called.
    if (!c.showable_ad) return;
    content.show(c, with_callback ? platform::Callback<Finish>::bind(*this, [](zanth_ads_example2&, Finish) {})
                                  : platform::Callback<Finish>{});
}

void zanth_ads_example2::show_video() { show_content(kVideo, false); }
void zanth_ads_example2::show_rewarded() { show_content(kRewardedVideo, true); }

} // namespace adrelay
