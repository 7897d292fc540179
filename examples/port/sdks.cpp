/*
 * Simulates eleven ad networks on the engine's clock, without any real SDK. A call typically
 * prints a line and queues a lambda, which later raises the event or callback that the layer is
 * waiting for. Policies decide whether a network fills and how long answers and viewings take.
 * Where a network keeps a loaded state, loading sets a flag and showing usually clears it, so one
 * load gives one show. One owner object holds all the networks; queued lambdas keep raw pointers
 * to them, so it must live until the engine has stopped running queued work.
 */
#include "sdks.h"

#include "adrelay/platform/symbol.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace port {
namespace {

namespace sdk = platform::sdk;

// What every stand-in shares: its line for each call, and answers run from the
// main loop after the network's latency (or, for the end of an ad, after the
// viewer has watched it).
class StandIn {
protected:
    // Looks up the policy by network name, for example "ogury", and keeps a copy. A network
    // missing from the map runs on the defaults of Policy, and changing the map afterwards has no
    // effect. The engine is held by reference and must outlive this object.
    StandIn(Engine& engine, std::string network, const Policies& policies)
        : engine_(engine), network_(std::move(network)) {
        if (const auto it = policies.find(network_); it != policies.end()) policy_ = it->second;
    }

    // Joins the network and the call into one line, such as "sdk admob initialize".
    void called(std::string_view what) const { engine_.show("sdk " + network_ + " " + std::string(what)); }
    // Even an immediate outcome goes through the queue, so a caller gets control back before its
    // handlers run and can finish its own bookkeeping first.
    void answer(std::function<void()> fn) const { engine_.after(policy_.latency, std::move(fn)); }
    // Usually called from inside an answer, so the two delays add up: the ad opens after the
    // latency and closes one viewing time later.
    void after_watching(std::function<void()> fn) const { engine_.after(policy_.watch, std::move(fn)); }
    // The answer to a request: `found` when the network has an ad to give,
    // `none` when it has not.
    template <class Found, class None> void answer_request(Found found, None none) const {
        // Both handlers are copied into the queued lambda, because the caller's temporaries are
        // gone by the time it runs. Exactly one of them is called, once.
        answer([this, found, none] {
            if (fills())
                found();
            else
                none();
        });
    }
    [[nodiscard]] bool fills() const { return policy_.fills; }

    Engine& engine_;

private:
    std::string network_;
    Policy policy_;
};

// Ads are values handed to the caller: a fill makes a new one, and show() works from the ad it is
// given instead of a stored one.
class AdColonyStandIn final : public sdk::AdColony, StandIn {
public:
    AdColonyStandIn(Engine& e, const Policies& p) : StandIn(e, "adcolony", p) {}
    void configure(std::string_view, const AppOptions&, const std::vector<std::string>& zones) override {
        called("configure");
        // Reports the zones just as they were passed in, whatever the fill policy says.
        answer([this, zones] { configured.emit("configured", zones); });
    }
    void request(std::string_view zone_id, const std::optional<AdOptions>&) override {
        called("request " + std::string(zone_id));
        // The view may point at text that is gone when the answer runs, so the queued lambdas
        // capture an owned copy.
        const std::string zone(zone_id);
        answer_request(
            [this, zone] {
                filled.emit("filled", sdk::AdColonyAd{++made_, zone});
            },
            [this, zone] { request_failed.emit("request failed", zone); });
    }
    void show(const sdk::AdColonyAd& ad) override {
        called("show " + ad.zone_id);
        // An empty ad gets its printed line but no events, so a caller must not wait for "closed"
        // after showing one.
        if (ad.empty()) return;
        answer([this, ad] {
            opened.emit("opened", ad);
            // Queued only once "opened" has been raised, which guarantees the order of the two
            // events.
            after_watching([this, ad] { closed.emit("closed", ad); });
        });
    }

private:
    // Incremented before use, so the first ad gets number 1. It counts across zones.
    std::uint64_t made_ = 0;
};

// The interstitial is a single slot guarded by a flag, while banners are numbered records that
// start loading as soon as they are created.
class AdMobStandIn final : public sdk::AdMob, StandIn {
public:
    AdMobStandIn(Engine& e, const Policies& p) : StandIn(e, "admob", p) {}
    void initialize() override { called("initialize"); }

    void request_interstitial() override {
        called("request_interstitial");
        answer_request(
            [this] {
                // Set before the event, so that a handler which shows the interstitial straight
                // away finds it loaded.
                interstitial_loaded_ = true;
                interstitial.loaded.emit("loaded");
            },
            [this] { interstitial.failed_to_load.emit("failed to load"); });
    }
    void show_interstitial() override {
        called("show_interstitial");
        // Reads and clears the flag in one step. A second show without a new load in between
        // prints its line and raises nothing.
        if (!std::exchange(interstitial_loaded_, false)) return;
        answer([this] {
            interstitial.opened.emit("opened");
            after_watching([this] { interstitial.closed.emit("closed"); });
        });
    }
    void request_rewarded_video() override {
        called("request_rewarded_video");
        answer_request([this] { rewarded_video.loaded.emit("loaded"); },
                       [this] { rewarded_video.failed_to_load.emit("failed to load", 3); });
    }

    sdk::AdMobBannerView create_banner(Anchor, BannerSize) override {
        // The id is one more than the record's index: the first banner is id 1 at index 0. Id 0 is
        // thus never given out.
        const sdk::AdMobBannerView view{static_cast<std::uint32_t>(banners_.size() + 1)};
        called("create_banner " + std::to_string(view.id));
        banners_.emplace_back();
        answer([this, view] {
            Banner& b = banners_[view.id - 1];
            // The banner may have been destroyed while the answer was queued; it then neither
            // loads nor reports a failure.
            if (b.destroyed) return;
            if (!fills()) {
                b.failed.emit("banner failed to load", view);
                return;
            }
            b.loaded = true;
            // A banner appears by itself on loading unless clear_show_on_load() was called before
            // this point, in which case it waits for show_banner().
            b.on_screen = b.show_on_load;
        });
        return view;
    }
    bool is_banner_loaded(sdk::AdMobBannerView view) override { return banner(view) && banner(view)->loaded; }
    bool is_banner_on_screen(sdk::AdMobBannerView view) override { return banner(view) && banner(view)->on_screen; }
    void show_banner(sdk::AdMobBannerView view) override {
        called("show_banner " + std::to_string(view.id));
        // Showing a banner that has not loaded leaves it off screen, and the request is not
        // remembered: when it does load, show_on_load alone decides.
        if (Banner* b = banner(view)) b->on_screen = b->loaded;
    }
    void hide_banner(sdk::AdMobBannerView view) override {
        called("hide_banner " + std::to_string(view.id));
        if (Banner* b = banner(view)) b->on_screen = false;
    }
    void clear_show_on_load(sdk::AdMobBannerView view) override {
        if (Banner* b = banner(view)) b->show_on_load = false;
    }
    std::string banner_id(sdk::AdMobBannerView view) override { return "admob-banner-" + std::to_string(view.id); }
    platform::Connection add_banner_failed_handler(sdk::AdMobBannerView view,
                                                   platform::Callback<sdk::AdMobBannerView> handler) override {
        Banner* b = banner(view);
        // A view that is unknown or already destroyed gives a default connection, with no handler
        // attached.
        return b != nullptr ? b->failed.subscribe(std::move(handler)) : platform::Connection{};
    }
    void destroy_banner(std::string_view id) override {
        called("destroy_banner " + std::string(id));
        // Finds the banner by rebuilding each id text, so "admob-banner-2" marks index 1. The
        // record is marked and not erased, because erasing would shift the index of later banners
        // and pull the record from under a queued answer.
        for (std::uint32_t i = 1; i <= banners_.size(); ++i)
            if (banner_id({i}) == id) banners_[i - 1].destroyed = true;
    }

private:
    struct Banner {
        bool loaded = false, on_screen = false, show_on_load = true, destroyed = false;
        platform::Event<sdk::AdMobBannerView> failed;
    };
    // The one check on a view: empty, out of range and destroyed all give null. Callers test the
    // result, which makes calls on a destroyed banner harmless no-ops.
    Banner* banner(sdk::AdMobBannerView view) {
        if (view.empty() || view.id > banners_.size() || banners_[view.id - 1].destroyed) return nullptr;
        return &banners_[view.id - 1];
    }
    bool interstitial_loaded_ = false;
    // Appending to a deque leaves references to its elements valid, so a failure handler may
    // create a replacement banner while its own record is still in use.
    std::deque<Banner> banners_; // a banner's handlers live as long as the SDK
};

// Answers from the policy at once and raises no events: the returned bool is all the caller
// learns.
class AppBrainStandIn final : public sdk::AppBrain, StandIn {
public:
    AppBrainStandIn(Engine& e, const Policies& p) : StandIn(e, "appbrain", p) {}
    void initialize() override { called("initialize"); }
    bool show_interstitial() override {
        called(fills() ? "show_interstitial -> true" : "show_interstitial -> false");
        return fills();
    }
};

// AppLovin speaks in event texts, sent to its receiver object by name as a
// named message.
class AppLovinStandIn final : public sdk::AppLovin, StandIn {
public:
    AppLovinStandIn(Engine& e, const Policies& p) : StandIn(e, "applovin", p) {}
    void set_sdk_key(std::string_view) override { called("set_sdk_key"); }
    void initialize() override { called("initialize"); }
    void set_user_consent(std::string_view consent) override { called("set_user_consent " + std::string(consent)); }
    void set_age_restricted_user(std::string_view) override { called("set_age_restricted_user"); }
    void register_event_receiver(std::string_view object_name) override {
        called("register_event_receiver " + std::string(object_name));
        // Only the name is kept, and event() looks the object up afresh each time, so the receiver
        // may be created or replaced after registering.
        receiver_ = object_name;
    }
    void request_rewarded() override { load("request_rewarded", "LOADEDREWARDED", "LOADREWARDEDFAILED"); }
    void show_rewarded() override {
        // The reward text goes out before the hidden text, so the receiver knows of the payout
        // when the ad closes.
        play("show_rewarded", "DISPLAYEDREWARDED", "HIDDENREWARDED", "REWARDAPPROVEDINFO|10|coins");
    }
    void preload_interstitial() override { load("preload_interstitial", "LOADEDINTER", "LOADINTERFAILED"); }
    void show_interstitial() override { play("show_interstitial", "DISPLAYEDINTER", "HIDDENINTER"); }
    void show_banner(BannerPosition) override { load("show_banner", "LOADEDBANNER", "LOADBANNERFAILED"); }
    void hide_banner() override { called("hide_banner"); }

private:
    // Shared by rewarded ads, interstitials and banners, which differ only in their texts. A
    // failure sends two messages, the general "LOADFAILED" and then the specific one, so a
    // receiver acting on both would react twice.
    void load(std::string_view call, std::string loaded, std::string failed) {
        called(call);
        answer_request([this, loaded] { event(loaded); },
                       [this, failed] {
                           event("LOADFAILED");
                           event(failed);
                       });
    }
    // Keeps no loaded state, so a show plays whether or not a load came first. Unlike load(), it
    // does not consult the fill policy.
    void play(std::string_view call, std::string shown, std::string hidden, std::string reward = {}) {
        called(call);
        answer([this, shown, hidden, reward] {
            event(shown);
            after_watching([this, hidden, reward] {
                // Interstitials leave the reward text out, and then only the shown and hidden
                // texts are sent.
                if (!reward.empty()) event(reward);
                event(hidden);
            });
        });
    }
    void event(const std::string& text) {
        // Prints the text before sending it, so the output has the event ahead of whatever the
        // receiver prints in reply.
        called("event " + text);
        engine_.send(engine_.find(receiver_), message_, text);
    }

    const platform::Symbol message_{event_message};
    std::string receiver_;
};

// Ads and banner views live in maps keyed by handle id. Queued work captures the handle and looks
// it up again when it runs, since disposal erases the entry.
class FacebookStandIn final : public sdk::Facebook, StandIn {
public:
    FacebookStandIn(Engine& e, const Policies& p) : StandIn(e, "facebook", p) {}
    void initialize() override { called("initialize"); }

    sdk::FacebookAd create_interstitial_ad(std::string_view placement) override { return make_ad(placement); }
    sdk::FacebookAd create_rewarded_ad(std::string_view placement) override { return make_ad(placement); }
    void register_ad(sdk::FacebookAd, platform::ObjectHandle) override {}
    void set_interstitial_listener(sdk::FacebookAd ad, InterstitialListener l) override {
        // Both listener kinds are stored in one common form, so loading and showing need not know
        // which kind of ad they handle. An interstitial leaves the reward callback empty.
        if (Ad* a = find(ad)) a->listener = {l.loaded, l.failed, l.closed, {}};
    }
    void set_rewarded_listener(sdk::FacebookAd ad, RewardedListener l) override {
        if (Ad* a = find(ad)) a->listener = {l.loaded, l.failed, l.closed, l.reward_succeeded};
    }
    void load_ad(sdk::FacebookAd ad) override {
        called("load_ad " + std::to_string(ad.id));
        // An ad disposed of meanwhile is called back nothing more.
        answer_request(
            [this, ad] {
                if (Ad* a = find(ad)) {
                    // Set before the listener runs, so that a listener calling show_ad() at once
                    // is not turned away.
                    a->loaded = true;
                    a->listener.loaded("loaded");
                }
            },
            [this, ad] {
                if (Ad* a = find(ad)) a->listener.failed("failed", "No fill");
            });
    }
    void show_ad(sdk::FacebookAd ad) override {
        called("show_ad " + std::to_string(ad.id));
        Ad* a = find(ad);
        // An unknown ad, or one without a fresh load, is ignored with no callback. Otherwise the
        // load is used up here, before the viewing starts.
        if (a == nullptr || !std::exchange(a->loaded, false)) return;
        // No latency step comes first and there is no opened callback: the listener hears nothing
        // until the viewing time is over.
        after_watching([this, ad] {
            if (Ad* shown = find(ad)) {
                shown->listener.rewarded("reward succeeded");
                shown->listener.closed("closed");
            }
        });
    }
    void dispose_ad(sdk::FacebookAd ad) override { ads_.erase(ad.id); }

    sdk::FacebookBannerView create_banner_view(std::string_view placement, BannerSize) override {
        called("create_banner_view " + std::string(placement));
        views_[++made_] = {};
        return {made_};
    }
    void set_banner_listener(sdk::FacebookBannerView view, BannerListener listener) override {
        // The contains() test matters because operator[] would create a missing entry, and a
        // disposed view would then count as alive again.
        if (views_.contains(view.id)) views_[view.id] = std::move(listener);
    }
    void register_banner_view(sdk::FacebookBannerView, platform::ObjectHandle) override {}
    void load_banner(sdk::FacebookBannerView view) override {
        called("load_banner " + std::to_string(view.id));
        answer_request(
            [this, view] {
                // Looked up when the answer runs, so a view disposed of in the meantime hears
                // nothing.
                if (views_.contains(view.id)) views_[view.id].loaded("banner loaded");
            },
            [this, view] {
                if (views_.contains(view.id)) views_[view.id].failed("banner failed", "No fill");
            });
    }
    void show_banner(sdk::FacebookBannerView view, BannerPosition) override {
        called("show_banner " + std::to_string(view.id));
    }
    void dispose_banner(sdk::FacebookBannerView view) override { views_.erase(view.id); }
    bool is_banner_alive(sdk::FacebookBannerView view) override { return views_.contains(view.id); }

private:
    // What the layer's interstitial and rewarded listeners have in common.
    struct Listener {
        platform::Callback<> loaded;
        platform::Callback<std::string_view> failed;
        platform::Callback<> closed;
        platform::Callback<> rewarded; // empty for an interstitial
    };
    struct Ad {
        Listener listener;
        bool loaded = false;
    };
    sdk::FacebookAd make_ad(std::string_view placement) {
        called("create_ad " + std::string(placement));
        ads_[++made_] = {};
        return {made_};
    }
    Ad* find(sdk::FacebookAd ad) {
        const auto it = ads_.find(ad.id);
        return it == ads_.end() ? nullptr : &it->second;
    }
    // Shared by ads and banner views and never turned back. Creating an ad, a banner and another
    // ad gives ids 1, 2 and 3, so a stale handle cannot reach a newer entry.
    std::uint32_t made_ = 0;
    std::map<std::uint32_t, Ad> ads_;
    std::map<std::uint32_t, BannerListener> views_;
};

// Rewarded video, interstitial and offerwall follow different readiness rules: the first depends
// on initialisation and policy, the second on a load, and the third is not checked at all.
class IronSourceStandIn final : public sdk::IronSource, StandIn {
public:
    IronSourceStandIn(Engine& e, const Policies& p) : StandIn(e, "ironsource", p) {}
    void set_client_side_callbacks(bool) override {}
    void set_consent(bool) override { called("set_consent"); }
    void initialize(std::string_view) override {
        called("initialize");
        answer([this] {
            initialised_ = true;
            // Sent for both outcomes, with false when the network has no fill. The flag is set
            // first, so a handler that asks is_rewarded_video_available() gets the value it was
            // just told.
            rewarded_video.availability_changed.emit("rewarded video availability", fills());
            // The offerwall is reported available even when the policy says the network does not
            // fill.
            offerwall.availability_changed.emit("offerwall availability", true);
        });
    }
    std::string advertiser_id() override { return "example-advertiser"; }
    void validate_integration() override {}
    void on_pause(bool paused) override { called(paused ? "on_pause true" : "on_pause false"); }

    bool is_rewarded_video_available() override { return initialised_ && fills(); }
    void show_rewarded_video() override {
        called("show_rewarded_video");
        // Refused without an event, unlike show_interstitial(), which reports a failure. Showing
        // does not use up the availability, so the video can be shown again.
        if (!is_rewarded_video_available()) return;
        answer([this] {
            rewarded_video.opened.emit("opened");
            after_watching([this] {
                // The reward precedes "closed", so handlers of the closing can already count on
                // it.
                rewarded_video.rewarded.emit("rewarded", "DefaultRewardedVideo");
                rewarded_video.closed.emit("closed");
            });
        });
    }
    void load_interstitial() override {
        called("load_interstitial");
        answer_request(
            [this] {
                interstitial_ready_ = true;
                interstitial.ready.emit("ready");
            },
            [this] { interstitial.load_failed.emit("load failed", "No fill"); });
    }
    void show_interstitial() override {
        called("show_interstitial");
        // Readiness is taken at the time of the call and carried into the answer. An interstitial
        // that becomes ready during the latency does not rescue this show, but remains for the
        // next one.
        const bool ready = std::exchange(interstitial_ready_, false);
        answer([this, ready] {
            if (!ready) {
                interstitial.show_failed.emit("show failed", "No ad loaded");
                return;
            }
            interstitial.opened.emit("opened");
            interstitial.show_succeeded.emit("show succeeded");
            after_watching([this] { interstitial.closed.emit("closed"); });
        });
    }
    void show_offerwall() override {
        called("show_offerwall");
        answer([this] {
            offerwall.opened.emit("opened");
            after_watching([this] {
                // The credit is raised before the close, and every viewing yields the same
                // amounts.
                offerwall.credited.emit("credited",
                                        {{"credits", "10"}, {"totalCredits", "10"}, {"totalCreditsFlag", "false"}});
                offerwall.closed.emit("closed");
            });
        });
    }
    void load_banner(BannerPosition) override {
        called("load_banner");
        answer_request([this] { banner.loaded.emit("banner loaded"); },
                       [this] { banner.load_failed.emit("banner failed", "No fill"); });
    }
    void destroy_banner() override { called("destroy_banner"); }

private:
    bool initialised_ = false;
    bool interstitial_ready_ = false;
};

// Interstitials and opt-in videos share one list of records and one id sequence, so load_ad() and
// show_ad() serve both kinds. Accessors index the list directly and rely on ids that came from
// make().
class OguryStandIn final : public sdk::Ogury, StandIn {
public:
    OguryStandIn(Engine& e, const Policies& p) : StandIn(e, "ogury", p) {}
    void initialize(std::string_view) override { called("initialize"); }

    sdk::OguryInterstitial create_interstitial(std::string_view) override { return {make()}; }
    void set_listener(sdk::OguryInterstitial ad, InterstitialListener listener) override {
        ads_[ad.id].listener = std::move(listener);
    }
    void load(sdk::OguryInterstitial ad) override { load_ad(ad.id); }
    bool is_loaded(sdk::OguryInterstitial ad) override { return ads_[ad.id].loaded; }
    void show(sdk::OguryInterstitial ad) override { show_ad(ad.id); }

    sdk::OguryOptinVideo create_optin_video(std::string_view) override { return {make()}; }
    void set_listener(sdk::OguryOptinVideo video, OptinVideoListener listener) override {
        // The video listener is split: its common part goes where an interstitial's would, and
        // only the reward callback is kept apart.
        ads_[video.id].listener = std::move(listener.ad);
        ads_[video.id].rewarded = std::move(listener.rewarded);
    }
    void load(sdk::OguryOptinVideo video) override { load_ad(video.id); }
    bool is_loaded(sdk::OguryOptinVideo video) override { return ads_[video.id].loaded; }
    void show(sdk::OguryOptinVideo video) override { show_ad(video.id); }

private:
    struct Ad {
        AdListener listener;
        platform::Callback<sdk::OguryReward> rewarded;
        bool loaded = false;
    };
    std::uint32_t make() {
        // The size before appending is the new id, which is also the index. The list starts with
        // one placeholder, so the first ad gets id 1.
        const auto id = static_cast<std::uint32_t>(ads_.size());
        ads_.emplace_back();
        called("create ad " + std::to_string(id));
        return id;
    }
    void load_ad(std::uint32_t id) {
        called("load ad " + std::to_string(id));
        answer_request(
            [this, id] {
                // Set before either callback, so a listener may check is_loaded() or show the ad
                // from within them.
                ads_[id].loaded = true;
                ads_[id].listener.available("available");
                ads_[id].listener.loaded("loaded");
            },
            [this, id] { ads_[id].listener.not_available("not available"); });
    }
    void show_ad(std::uint32_t id) {
        called("show ad " + std::to_string(id));
        // The load is used up at the call, not in the answer. Two quick shows after one load give
        // one display and one "not loaded".
        const bool loaded = std::exchange(ads_[id].loaded, false);
        answer([this, id, loaded] {
            if (!loaded) {
                ads_[id].listener.not_loaded("not loaded");
                return;
            }
            ads_[id].listener.displayed("displayed");
            after_watching([this, id] {
                // Paid out ahead of "closed", so the listener holds the reward when the ad ends.
                ads_[id].rewarded("rewarded", sdk::OguryReward{"coins", "10"});
                ads_[id].listener.closed("closed");
            });
        });
    }
    // A deque keeps its records in place when it grows, so a listener can create another ad while
    // its own record is being used.
    std::deque<Ad> ads_ = std::deque<Ad>(1); // by id; 0 is no ad
};

// Pollfish raises its events on the object named to it, and only while an
// active object has that name.
class PollfishStandIn final : public sdk::Pollfish, StandIn {
public:
    PollfishStandIn(Engine& e, const Policies& p) : StandIn(e, "pollfish", p) {}
    void set_event_object(std::string_view name) override {
        called("set_event_object " + std::string(name));
        object_ = name;
    }
    void init(std::string_view, const Params&) override {
        called("init");
        answer_request(
            [this] {
                // Kept even when nobody hears the event, so a later show() can still open the
                // survey.
                survey_ = true;
                if (heard()) events.survey_received.emit("survey received", "90,45,8,Pollfish ,Coins,900");
            },
            [this] {
                if (heard()) events.survey_not_available.emit("survey not available");
            });
    }
    void show() override {
        called("show");
        // One survey per init(): a show without one, or a second show, prints its line and raises
        // nothing.
        if (!std::exchange(survey_, false)) return;
        answer([this] {
            if (heard()) events.survey_opened.emit("survey opened");
            after_watching([this] {
                // Checked again because the object may have gone during the viewing. In that case
                // both the completion and the close are dropped.
                if (!heard()) return;
                events.survey_completed.emit("survey completed", "90,45,8,Pollfish ,Coins,900");
                events.survey_closed.emit("survey closed");
            });
        });
    }

private:
    // Evaluated each time an event is due, so the object may appear after init() and still hear
    // the answer.
    bool heard() { return !engine_.find(object_).empty(); }
    std::string object_;
    bool survey_ = false;
};

// Placements are numbered from 1 in order of creation, and every one of them raises its events
// through the same shared members, with the handle telling them apart.
class TapjoyStandIn final : public sdk::Tapjoy, StandIn {
public:
    TapjoyStandIn(Engine& e, const Policies& p) : StandIn(e, "tapjoy", p) {}
    void set_user_consent(std::string_view) override { called("set_user_consent"); }
    void set_subject_to_gdpr(bool) override {}
    bool is_connected() override { return connected_; }
    void connect(std::string_view) override {
        called("connect");
        answer([this] {
            connected_ = true;
            connection.succeeded.emit("connected");
        });
    }
    sdk::TapjoyPlacement create_placement(std::string_view name) override {
        called("create_placement " + std::string(name));
        placements_.push_back({std::string(name), false});
        // The size after appending is the id: the first placement is id 1, stored at index 0.
        return {static_cast<std::uint32_t>(placements_.size())};
    }
    void request_content(sdk::TapjoyPlacement p) override {
        called("request_content " + placement_name(p));
        answer([this, p] {
            // A request succeeds even with no fill; only "content ready" means there is something
            // to show. With no fill, a caller waiting for that event alone hears nothing further.
            placements.request_succeeded.emit("request succeeded", p);
            if (!fills()) return;
            placements_[p.id - 1].ready = true;
            placements.content_ready.emit("content ready", p);
        });
    }
    void show_content(sdk::TapjoyPlacement p) override {
        called("show_content " + placement_name(p));
        if (!is_content_ready(p)) return;
        // Cleared at the call, so a second show during the latency is ignored.
        placements_[p.id - 1].ready = false;
        answer([this, p] {
            placements.content_shown.emit("content shown", p);
            after_watching([this, p] { placements.content_dismissed.emit("content dismissed", p); });
        });
    }
    bool is_content_available(sdk::TapjoyPlacement p) override { return is_content_ready(p); }
    // known() is tested first, which keeps an id of 0 from being turned into an index.
    bool is_content_ready(sdk::TapjoyPlacement p) override { return known(p) && placements_[p.id - 1].ready; }
    std::string placement_name(sdk::TapjoyPlacement p) override { return known(p) ? placements_[p.id - 1].name : ""; }
    void complete_action_request(sdk::TapjoyActionRequest) override {}
    void get_currency_balance() override {
        called("get_currency_balance");
        answer([this] { currency.balance_response.emit("balance", "coins", 0); });
    }
    void show_default_earned_currency_alert() override {}

private:
    struct Placement {
        std::string name;
        bool ready;
    };
    // Id 0, the value below the first placement, is rejected along with ids beyond the last one.
    bool known(sdk::TapjoyPlacement p) const { return p.id >= 1 && p.id <= placements_.size(); }
    bool connected_ = false;
    // Growing a vector can move its elements, so queued lambdas capture the handle and index again
    // instead of holding a reference.
    std::vector<Placement> placements_;
};

// Vungle says a placement can no longer play just before it plays it.
class VungleStandIn final : public sdk::Vungle, StandIn {
public:
    VungleStandIn(Engine& e, const Policies& p) : StandIn(e, "vungle", p) {}
    void initialize(std::string_view) override {
        called("initialize");
        answer([this] { events.initialized.emit("initialized"); });
    }
    void update_consent(Consent, std::string_view) override { called("update_consent"); }
    void load_ad(std::string_view placement) override {
        called("load_ad " + std::string(placement));
        answer([this, p = std::string(placement)] {
            if (fills()) playable_.insert(p);
            // Raised for both outcomes: true after a fill and false without one, so there is no
            // separate failure event.
            events.playable_changed.emit("playable changed", p, fills());
        });
    }
    void play_ad(const Options&, std::string_view placement) override {
        called("play_ad " + std::string(placement));
        // The erase is both the check and the use: it returns 0 when the placement was not
        // playable, and then no event follows.
        if (playable_.erase(std::string(placement)) == 0) return;
        answer([this, p = std::string(placement)] {
            events.playable_changed.emit("playable changed", p, false);
            events.ad_started.emit("ad started", p);
            after_watching([this, p] { events.ad_finished.emit("ad finished", p, FinishDetails{true}); });
        });
    }

private:
    // Being a set, it counts a placement loaded twice as playable once, so a single play uses up
    // both loads.
    std::set<std::string, std::less<>> playable_;
};

// Zanth Ads fetches by itself once initialised; the app only asks whether a
// placement is ready.
class ZanthAdsStandIn final : public sdk::ZanthAds, sdk::ZanthAdsContent, StandIn {
public:
    ZanthAdsStandIn(Engine& e, const Policies& p) : StandIn(e, "zanth_ads", p) {}
    void set_metadata(std::string_view category, const std::map<std::string, std::string>&) override {
        called("set_metadata " + std::string(category));
    }
    void initialize(std::string_view, bool) override {
        called("initialize");
        answer([this] { ready_ = fills(); });
    }
    bool is_ready(std::string_view) override { return ready_; }
    void show(std::string_view placement, platform::Callback<ShowResult> on_result) override {
        called("show " + std::string(placement));
        // Taken at the call, so two shows in quick succession give one finished viewing and one
        // failure. The failure arrives through the callback after the latency, not by silence.
        const bool ready = std::exchange(ready_, false);
        answer([this, ready, on_result] {
            if (!ready) {
                on_result("show result", ShowResult::Failed);
                return;
            }
            after_watching([this, on_result] {
                on_result("show result", ShowResult::Finished);
                // The next ad is ready one latency after the result, so a show made from within
                // the result callback still fails.
                answer([this] { ready_ = fills(); }); // the next ad
            });
        });
    }
    PlacementState placement_state(std::string_view) override {
        return ready_ ? PlacementState::Ready : PlacementState::Waiting;
    }
    void load_banner(std::string_view placement, platform::Callback<> loaded,
                     platform::Callback<std::string_view> error) override {
        called("load_banner " + std::string(placement));
        answer_request([loaded] { loaded("banner loaded"); }, [error] { error("banner error", "No fill"); });
    }
    void show_banner(std::string_view placement) override { called("show_banner " + std::string(placement)); }
    // The content base is inherited privately, so callers cannot convert to it themselves; this
    // method hands out the same object through that interface.
    sdk::ZanthAdsContent& content_interface() override { return *this; }

    // The placement-content interface, on the same SDK.
    sdk::ZanthContent content(std::string_view) override { return {1, ready_}; }
    void show(sdk::ZanthContent content, platform::Callback<FinishState> on_finish) override {
        called("show content");
        // Both tests are needed: the snapshot says the content could be shown when it was fetched,
        // and the flag says no other show has used the ad since. A refused show never calls
        // on_finish.
        if (!content.showable_ad || !std::exchange(ready_, false)) return;
        after_watching([on_finish] { on_finish("finish", FinishState::Completed); });
    }

private:
    bool ready_ = false;
};

// Owns the networks by value, so the references it returns stay valid exactly as long as it does.
// Each network picks its own policy from the map passed to all of them.
class StandInSdks final : public platform::Sdks {
public:
    StandInSdks(Engine& e, const Policies& p)
        : adcolony_(e, p), admob_(e, p), appbrain_(e, p), applovin_(e, p), facebook_(e, p), ironsource_(e, p),
          ogury_(e, p), pollfish_(e, p), tapjoy_(e, p), vungle_(e, p), zanth_ads_(e, p) {}
    sdk::AdColony& adcolony() override { return adcolony_; }
    sdk::AdMob& admob() override { return admob_; }
    sdk::AppBrain& appbrain() override { return appbrain_; }
    sdk::AppLovin& applovin() override { return applovin_; }
    sdk::Facebook& facebook() override { return facebook_; }
    sdk::IronSource& ironsource() override { return ironsource_; }
    sdk::Ogury& ogury() override { return ogury_; }
    sdk::Pollfish& pollfish() override { return pollfish_; }
    sdk::Tapjoy& tapjoy() override { return tapjoy_; }
    sdk::Vungle& vungle() override { return vungle_; }
    sdk::ZanthAds& zanth_ads() override { return zanth_ads_; }

private:
    AdColonyStandIn adcolony_;
    AdMobStandIn admob_;
    AppBrainStandIn appbrain_;
    AppLovinStandIn applovin_;
    FacebookStandIn facebook_;
    IronSourceStandIn ironsource_;
    OguryStandIn ogury_;
    PollfishStandIn pollfish_;
    TapjoyStandIn tapjoy_;
    VungleStandIn vungle_;
    ZanthAdsStandIn zanth_ads_;
};

} // namespace

// The caller owns the result. The policies are only read during construction, but the engine is
// kept by reference and has to outlive the returned object.
std::unique_ptr<platform::Sdks> make_stand_in_sdks(Engine& engine, const Policies& policies) {
    return std::make_unique<StandInSdks>(engine, policies);
}

} // namespace port
