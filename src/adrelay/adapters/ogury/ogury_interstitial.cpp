/*
 * Runs one Ogury interstitial object, kept in the shared record, through a start-up in phases
 * steered by oguryFirst and oguryTwo. With both clear, a loaded ad is shown at once; closing it
 * sets oguryTwo and requests another, whose loading sets oguryFirst. From then on the shared form
 * decides what loaded and closed ads lead to. The SDK reaches the loader through static listener
 * handlers, which act mainly by sending messages to the handle published on creation. Failures go
 * to the form with a hand-over to AdMob or Facebook as the next step.
 */
#include "adrelay/adapters/ogury/ogury_interstitial.h"

#include "adrelay/adapters/ogury/ogury_rewarded.h"
#include "adrelay/core/forms.h"
#include "adrelay/core/messages.h"
#include "adrelay/core/shared.h"
#include "adrelay/core/show_policies.h"
#include "adrelay/platform/engine.h"
#include "adrelay/platform/sdk/sdks.h"

#include <string>

namespace adrelay {
namespace {

constexpr AdSource kCode = AdSource::Ogury;
constexpr kit::Load kLoad{"ogury", policies::AdKind::Interstitial};

shared::Ogury_Interstitial& fields(const platform::Behaviour& b) {
    return b.process().get<shared::Ogury_Interstitial>();
}

} // namespace

platform::ClassInfo Ogury_Interstitial::describe() {
    return platform::ClassBuilder<Ogury_Interstitial>("Ogury_Interstitial")
        .method<&Ogury_Interstitial::OguryLoadInterstitial>(msg::OguryLoadInterstitial)
        .method<&Ogury_Interstitial::OguryLoadInterstitial2>(msg::OguryLoadInterstitial2)
        .method<&Ogury_Interstitial::OguryShowInterstitial>(msg::OguryShowInterstitial)
        .method<&Ogury_Interstitial::CloseZ>(msg::CloseZ)
        .method<&Ogury_Interstitial::oguryhaveload>(msg::oguryhaveload)
        .method<&Ogury_Interstitial::AdMob_InterstitialLoad>(msg::AdMob_InterstitialLoad)
        .method<&Ogury_Interstitial::oguryFirst2>(msg::oguryFirst2)
        .method<&Ogury_Interstitial::oguryFirst3>(msg::oguryFirst3)
        .with(kit::times_out<Ogury_Interstitial>)
        .build();
}

void Ogury_Interstitial::on_create() {
    // The listener handlers and the delayed steps address the loader through OguryOB, so it is set
    // first and also in the authoring tool, where the SDK is not initialised.
    fields(*this).OguryOB = self();
    if (!engine().in_authoring_tool()) engine().sdks().ogury().initialize(fields(*this).Oginit);
}

void Ogury_Interstitial::on_start() {
    auto& f = fields(*this);
    // In desktop preview the chain starts at AdMob.
    if (engine().in_authoring_tool())
        send(process().get<shared::AdMobBannerInterstitial>().AdMobOB, msg::AdMobLoadInterstitial);
    platform::sdk::Ogury& sdk = engine().sdks().ogury();
    // The object goes into the shared record because loading and showing fetch it from there. Its
    // listener is attached before the delayed request, so no answer can come without a handler.
    f.presageInterstitial = sdk.create_interstitial(f.OgInterstitial);
    sdk.set_listener(f.presageInterstitial, PresageInterstitialImpl::bind(*this));
    invoke(msg::OguryLoadInterstitial, 2.0f);
}

void Ogury_Interstitial::OguryLoadInterstitial() {
    // A waterfall step can ask before this loader has started and made its
    // SDK object; its own delayed request follows anyway.
    const auto ad = fields(*this).presageInterstitial;
    if (ad.empty()) {
        engine().log("Ogury_Interstitial: no interstitial object yet; request skipped");
        return;
    }
    engine().sdks().ogury().load(ad);
    // No answer in time is treated like a refusal: the callback ends in onAdFailed, as the SDK's
    // own failure events do.
    kit::requested(*this, kLoad, [failed = platform::Callback<>::bind(*this, [](Ogury_Interstitial& l) {
                                      PresageInterstitialImpl::onAdFailed(l);
                                  })] { failed("ogury not_available after its time-out"); });
}

// Adds a delay of 1 and then takes the ordinary request path, with its check for an empty object.
void Ogury_Interstitial::OguryLoadInterstitial2() { invoke(msg::OguryLoadInterstitial, 1.0f); }

void Ogury_Interstitial::OguryShowInterstitial() {
    // No check that an ad is loaded: the SDK answers "not loaded" itself.
    engine().sdks().ogury().show(fields(*this).presageInterstitial);
}

// Runs the hook that follows an interstitial. aaa changes only when the hook returns a cover.
void Ogury_Interstitial::CloseZ() {
    if (const platform::ObjectHandle cover = forms::post_interstitial_hook(*this); !cover.empty()) aaa = cover;
}

void Ogury_Interstitial::oguryhaveload() {
    fsm = engine().find(names::Ogury_Interstitial);
    engine().state_machines().send_event(fsm, events::haveload);
}

void Ogury_Interstitial::AdMob_InterstitialLoad() {
    auto& f = fields(*this);
    // AdmobLoadone lets the hand-over happen once; later failures stop here until something else
    // clears the flag.
    if (f.AdmobLoadone) return;
    f.AdmobLoadone = true;
    platform::Settings& settings = engine().settings();
    // The count is kept in the settings and starts at 0 when absent. Counts 0 and 1 go to AdMob
    // and are stored as 1 and 2; at 2 the request goes to Facebook and the count stays 2.
    const int handed_to_admob = settings.get_int(keys::FBB, 0);
    if (handed_to_admob >= 2) {
        send(process().get<shared::FBload>().FBob, msg::LoadInterstitial);
        return;
    }
    settings.set_int(keys::FBB, handed_to_admob + 1);
    // Saved at once: a player whose app is killed before it quits still
    // moves on towards the Facebook hand-over.
    settings.save();
    send(process().get<shared::AdMobBannerInterstitial>().AdMobOB, msg::AdMobLoadInterstitial);
}

// Back to the first phase: with both flags clear, the next loaded ad is shown at once.
void Ogury_Interstitial::oguryFirst2() {
    fields(*this).oguryFirst = false;
    fields(*this).oguryTwo = false;
}

// Goes straight to the phase in which the form handles loaded and closed ads, skipping the first
// two.
void Ogury_Interstitial::oguryFirst3() {
    fields(*this).oguryFirst = true;
    fields(*this).oguryTwo = false;
}

// --- the listener --------------------------------------------------------------

platform::sdk::Ogury::InterstitialListener
Ogury_Interstitial::PresageInterstitialImpl::bind(Ogury_Interstitial& loader) {
    using platform::Callback;
    using L = Ogury_Interstitial;
    using kit::answer;
    // Entries that answer a load go through kit::answer with kLoad. Displayed and closed belong to
    // showing, so they are bound directly.
    return {
        .available = answer(loader, kLoad, "available", [](L& l) { onAdAvailable(l); }),
        .not_available = answer(loader, kLoad, "not_available", [](L& l) { onAdFailed(l); }),
        .loaded = answer(loader, kLoad, "loaded", [](L& l) { onAdLoaded(l); }),
        .displayed = Callback<>::bind(loader, [](L& l) { onAdDisplayed(l); }),
        .closed = Callback<>::bind(loader, [](L& l) { onAdClosed(l); }),
        .error = answer<int>(loader, kLoad, "error", [](L& l, int /*error code, ignored*/) { onAdFailed(l); }),
        .not_loaded = answer(loader, kLoad, "not_loaded", [](L& l) { onAdFailed(l); }),
    };
}

void Ogury_Interstitial::PresageInterstitialImpl::onAdAvailable(Ogury_Interstitial& loader) {
    auto& st = forms::interstitial(loader);
    // Only the second phase in state 0 qualifies. Moving to 1 before sending CloseZ means a
    // repeated event finds 1 and does not run the hook again.
    if (fields(loader).oguryTwo && st.fillfirst() == 0) {
        st.set_fillfirst(1);
        loader.send(fields(loader).OguryOB, msg::CloseZ);
    }
}

void Ogury_Interstitial::PresageInterstitialImpl::onAdLoaded(Ogury_Interstitial& loader) {
    auto& f = fields(loader);
    // oguryFirst is tested first and so outranks oguryTwo, which stays set after the second phase.
    // The flag set at the end therefore takes effect from the next loaded ad, not this one.
    if (f.oguryFirst)
        forms::loaded(loader, kCode);
    else if (!f.oguryTwo) {
        kit::interstitial_shown(loader);
        loader.send(f.OguryOB, msg::OguryShowInterstitial); // the first ad: at once
    }
    // In phase second the ad stays loaded, unshown.
    if (f.oguryTwo) f.oguryFirst = true;
}

void Ogury_Interstitial::PresageInterstitialImpl::onAdDisplayed(Ogury_Interstitial& loader) {
    // In the first two phases a displayed ad changes nothing here; CloseZ is sent only once the
    // form is in charge and still in state 0.
    if (fields(loader).oguryFirst && forms::interstitial(loader).fillfirst() == 0)
        loader.send(fields(loader).OguryOB, msg::CloseZ);
}

void Ogury_Interstitial::PresageInterstitialImpl::onAdClosed(Ogury_Interstitial& loader) {
    // The end is reported in every phase, before the flags decide what follows.
    kit::interstitial_ended(loader);
    auto& f = fields(loader);
    if (f.oguryFirst) {
        forms::closed(loader, [&] { loader.send(f.OguryOB, msg::CloseZ); });
    } else if (!f.oguryTwo) {
        // Must be set before the next ad loads, or onAdLoaded would take that ad for a first one
        // and show it at once. A close with only oguryTwo set matches neither branch.
        f.oguryTwo = true;
        loader.send(f.OguryOB, msg::OguryLoadInterstitial2);
        loader.send(f.OguryOB, msg::oguryhaveload);
    }
}

void Ogury_Interstitial::PresageInterstitialImpl::onAdFailed(Ogury_Interstitial& loader) {
    // Unavailable, not loaded, SDK error and time-out all meet here. The form is given the message
    // as its next step, and AdMob_InterstitialLoad then picks the network.
    forms::failed(loader, [&loader] { loader.send(fields(loader).OguryOB, msg::AdMob_InterstitialLoad); });
}

// --- OGInterstitial -----------------------------------------------------------

platform::ClassInfo OGInterstitial::describe() {
    // The handlers come from the LogLines base, so this class only writes log lines and never
    // touches the loader's flags.
    return platform::ClassBuilder<OGInterstitial>("OGInterstitial").with(operations).build();
}

// Registers the rewarded and logging classes together with the interstitial loader, so one call
// covers this network.
void register_ogury(platform::ClassRegistry& registry) {
    registry.add<Ogury_Interstitial>();
    registry.add<OGInterstitial>();
    registry.add<OguryLoadreward>();
    registry.add<OguryShowreward>();
    registry.add<OGOptinVideo>();
}

} // namespace adrelay
