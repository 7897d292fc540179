/*
 * Draws two immediate-mode test panels, one driving the Ogury SDK and one driving AppBrain. The
 * Ogury panel creates its two ad objects when it starts; SDK callbacks then write status texts and
 * ready flags into a record fetched from the process, and each draw reads them back. Its show
 * buttons ask the SDK itself whether an ad is loaded, so the flags feed nothing but labels. The
 * AppBrain panel keeps its flags in the object instead.
 */
#include "adrelay/testpanels/ogury2.h"

#include "adrelay/core/config.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/process.h"
#include "adrelay/platform/sdk/sdks.h"
#include "adrelay/testpanels/panel.h"

#include <string_view>

namespace adrelay {
namespace {

using Listener = platform::sdk::Ogury::AdListener;

platform::sdk::Ogury& sdk(const platform::Behaviour& b) { return b.engine().sdks().ogury(); }
shared::ogury2& fields(const platform::Behaviour& b) { return b.process().get<shared::ogury2>(); }

// The listener of one ad object: each callback writes its name into the
// status text `Text`, and `readiness` makes of it what the flag becomes.
struct Step {
    std::string_view name;
    platform::Callback<> Listener::*member;
};

// The status field is a template argument, so the captures carry only the name and the flag rule.
// With &shared::ogury2::test and interstitial_readiness, the available callback sets test to
// "OnAdAvailable" and hasInterstitial to true.
template <auto Text> Listener listener(ogury2& panel, void (*readiness)(shared::ogury2&, std::string_view)) {
    Listener l;
    for (const Step& s :
         {Step{"OnAdAvailable", &Listener::available}, Step{"OnAdNotAvailable", &Listener::not_available},
          Step{"OnAdLoaded", &Listener::loaded}, Step{"OnAdNotLoaded", &Listener::not_loaded},
          Step{"OnAdDisplayed", &Listener::displayed}, Step{"OnAdClosed", &Listener::closed}}) {
        // The name is copied into the capture because `s` is gone once the loop ends; the view
        // itself points at a string literal and stays valid.
        l.*s.member = platform::Callback<>::bind(panel, [name = s.name, readiness](ogury2& p) {
            auto& f = fields(p);
            f.*Text = std::string(name);
            readiness(f, name);
        });
    }
    // Kept out of the table because it carries a number: code 3 gives "OnAdError3". It does not
    // call readiness, so an error leaves the flag as it was.
    l.error = platform::Callback<int>::bind(
        panel, [](ogury2& p, int code) { fields(p).*Text = "OnAdError" + std::to_string(code); });
    return l;
}

// The interstitial's flag follows its availability both ways.
void interstitial_readiness(shared::ogury2& f, std::string_view name) {
    // Displayed and closed match neither line, so the flag keeps its value through a show.
    if (name == "OnAdAvailable" || name == "OnAdLoaded") f.hasInterstitial = true;
    if (name == "OnAdNotAvailable" || name == "OnAdNotLoaded") f.hasInterstitial = false;
}

// The video's flag is never cleared.
void video_readiness(shared::ogury2& f, std::string_view name) {
    if (name == "OnAdAvailable") f.hasRewardedAd = true;
}

} // namespace

platform::ClassInfo ogury2::describe() { return platform::ClassBuilder<ogury2>("ogury2").build(); }

void ogury2::on_start() {
    auto& ogury = sdk(*this);
    auto& f = fields(*this);
    const HeldIdentifiers& ids = process().get<HeldIdentifiers>();
    ogury.initialize(ids.ogury2_apiKey);
    // The handle goes into the process-wide record, so a panel started later replaces it, and
    // on_gui then works on the newer ad object.
    f.presageInterstitial = ogury.create_interstitial(ids.ogury2_interstitial);
    ogury.set_listener(f.presageInterstitial, listener<&shared::ogury2::test>(*this, interstitial_readiness));
    f.presageOptinVideo = ogury.create_optin_video(ids.ogury2_rewarded);
    // The video takes the common listener plus a reward callback, which starts empty here and is
    // bound below. That callback changes the status text alone and ignores the reward.
    platform::sdk::Ogury::OptinVideoListener video{listener<&shared::ogury2::test22>(*this, video_readiness), {}};
    video.rewarded = platform::Callback<platform::sdk::OguryReward>::bind(
        *this, [](ogury2& p, platform::sdk::OguryReward) { fields(p).test22 = "OnAdRewarded"; });
    ogury.set_listener(f.presageOptinVideo, std::move(video));
}

void ogury2::on_gui() {
    platform::Gui& gui = engine().gui();
    auto& ogury = sdk(*this);
    auto& f = fields(*this);
    const float width = testpanels::begin_panel(engine());
    gui.space(5);
    gui.label(testpanels::flag_text("Interstitial Ad Ready: ", f.hasInterstitial));
    if (gui.button("Cache Interstitial", width)) ogury.load(f.presageInterstitial);
    // is_loaded is asked only on a press; with no ad loaded the press does nothing.
    if (gui.button("Load Interstitial", width) && ogury.is_loaded(f.presageInterstitial))
        ogury.show(f.presageInterstitial);
    gui.space(5);
    gui.label(testpanels::flag_text("Rewarded Ad Ready: ", f.hasRewardedAd));
    if (gui.button("Cache Rewarded Ad", width)) ogury.load(f.presageOptinVideo);
    if (gui.button("Show Rewarded Ad", width) && ogury.is_loaded(f.presageOptinVideo)) ogury.show(f.presageOptinVideo);
    gui.space(5);
    gui.label(f.test.get());
    gui.space(5);
    gui.label(f.test22.get());
    gui.space(5);
    gui.label(f.test2.get());
    (void)gui.button("LaunchWithEula", width);
}

platform::ClassInfo appbraintest::describe() { return platform::ClassBuilder<appbraintest>("appbraintest").build(); }

void appbraintest::on_gui() {
    platform::Gui& gui = engine().gui();
    const float width = testpanels::begin_panel(engine());
    gui.space(5);
    gui.label(testpanels::flag_text("Interstitial Ad Ready: ", hasInterstitial));
    // The flag takes the call's return value, so the label keeps the result of the last press
    // until the next one.
    if (gui.button("Cache Interstitial", width)) hasInterstitial = engine().sdks().appbrain().show_interstitial();
    (void)gui.button("Load Interstitial", width);
    gui.space(5);
    gui.label(testpanels::flag_text("Rewarded Ad Ready: ", hasRewardedAd));
    (void)gui.button("Cache Rewarded Ad", width);
    (void)gui.button("Show Rewarded Ad", width);
}

} // namespace adrelay
